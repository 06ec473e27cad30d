// Rebuilding a base relocation table from the relative addresses of the
// pointers of an image, with the fix-ups that make it equal the original.
#pragma once
#include <cstdint>
#include <vector>

namespace qm::model {

struct RelocInsert {
  uint32_t page, index;  // a zero entry at index of the block of page
};
struct RelocMove {
  uint32_t page;
  uint16_t source, target;  // entry target takes the value entry source had
};

struct RelocFixups {
  uint8_t flag = 1;  // 0: a block size that is a multiple of 4 grows by 4
  std::vector<RelocInsert> inserts;
  std::vector<RelocMove> moves;
};

// Blocks for the addresses in order, exactly `size` bytes in all; damage when
// the addresses, the fix-ups or the size cannot give such a table.
std::vector<uint8_t> BuildRelocationTable(const std::vector<uint32_t>& rvas,
                                          const RelocFixups& fixups, uint32_t size);

// The pointer stream's head: flag, inserts, moves (each with its repeat).
class ChannelReader;
RelocFixups ReadRelocFixups(ChannelReader& in);
void WriteRelocFixups(const RelocFixups& f, std::vector<uint8_t>& out);

// Applies the edit list that follows the head to the found positions.
std::vector<uint32_t> ApplyPointerEdits(const std::vector<uint32_t>& found, ChannelReader& edits);

}  // namespace qm::model
