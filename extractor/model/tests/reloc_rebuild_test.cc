// Rebuilding relocation tables from pointer addresses and fix-ups.
#include <gtest/gtest.h>

#include "channel_reader.h"
#include "reloc_encoder.h"
#include "reloc_rebuild.h"

namespace qm::model {
namespace {

// Reads the word at a byte offset without a bounds check. A block has its page at offset 0, its
// size at 4 and 16-bit entries from 8.
uint32_t U32(const std::vector<uint8_t>& t, size_t at) { return LoadU32(t.data() + at); }

TEST(RelocationTable, EmptyDirectoryHoldsOneEmptyBlock) {
  const auto t = BuildRelocationTable({}, RelocFixups(), 8);
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(U32(t, 0), 0u);
  EXPECT_EQ(U32(t, 4), 8u);
}

TEST(RelocationTable, PaddingByFlagAndStretchOfTheLastBlock) {
  // Two pages; the first block's size is decided by the padding rule, the
  // last one stretches to the directory's size.
  const std::vector<uint32_t> rvas = {0x1004, 0x1008, 0x2010};
  struct Case {
    uint8_t flag;
    uint32_t firstBlock;
  } cases[] = {{1, 12}, {0, 16}};
  // Two entries make 8 + 2 * 2 = 12 bytes, a multiple of 4, so flag 1 leaves the first block at 12
  // and flag 0 makes it 16. The last block needs 8 + 2 = 10 and is stretched to 16.
  for (const Case& c : cases) {
    RelocFixups f;
    f.flag = c.flag;
    const uint32_t size = c.firstBlock + 16;
    const auto t = BuildRelocationTable(rvas, f, size);
    EXPECT_EQ(U32(t, 0), 0x1000u);
    EXPECT_EQ(U32(t, 4), c.firstBlock);
    // An entry has its type in the top four bits and the offset in the page below: 0x1004 gives
    // type 3 and 0x004.
    EXPECT_EQ(LoadU16(t.data() + 8), 0x3004);
    EXPECT_EQ(U32(t, c.firstBlock), 0x2000u);
    EXPECT_EQ(U32(t, c.firstBlock + 4), 16u);
    EXPECT_EQ(LoadU16(t.data() + c.firstBlock + 8), 0x3010);
  }
}

TEST(RelocationTable, InsertsAndMoves) {
  // Moves use the entries as they were before any move; inserts follow.
  RelocFixups f;
  f.inserts.push_back(RelocInsert{0x1000, 0});
  // If the second move read the result of the first, both entries would end up as 0x3004 instead
  // of swapped.
  f.moves.push_back(RelocMove{0x1000, 0, 1});
  f.moves.push_back(RelocMove{0x1000, 1, 0});
  const auto t = BuildRelocationTable({0x1004, 0x1008, 0x2004}, f, 28);
  // Three entries with the inserted one take 14 bytes, padded to 16. That leaves 28 - 16 = 12 for
  // the last block.
  EXPECT_EQ(U32(t, 4), 16u);
  EXPECT_EQ(LoadU16(t.data() + 8), 0);       // inserted
  EXPECT_EQ(LoadU16(t.data() + 10), 0x3008);  // swapped
  EXPECT_EQ(LoadU16(t.data() + 12), 0x3004);
  EXPECT_EQ(U32(t, 20), 12u);                 // the last block stretches to the end
}

// A single pointer gives a block of 10 bytes padded to 12, and two pages give 24. The fix-up and
// order cases use these fitting sizes, so that the size is not what gets refused.
TEST(RelocationTable, DamageIsRefused) {
  RelocFixups outside;
  outside.inserts.push_back(RelocInsert{0x1000, 5});
  RelocFixups moveOutside;
  moveOutside.moves.push_back(RelocMove{0x1000, 0, 9});
  RelocFixups leftOver;
  leftOver.inserts.push_back(RelocInsert{0x8000, 0});
  struct Case {
    const char* what;
    std::vector<uint32_t> rvas;
    RelocFixups fix;
    uint32_t size;
  } cases[] = {
      {"last block stretched past a page", {0x1004}, RelocFixups(), 5000},
      {"smaller than the blocks", {0x1004, 0x2004}, RelocFixups(), 12},
      {"out of order", {0x2004, 0x1004}, RelocFixups(), 24},
      {"insert outside its block", {0x1004}, outside, 12},
      {"move outside its block", {0x1004}, moveOutside, 12},
      {"fix-up for no block", {0x1004}, leftOver, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(BuildRelocationTable(c.rvas, c.fix, c.size), ModelError);
  }
}

TEST(PointerEdits, WrittenEditsGiveTheWantedPositions) {
  const std::vector<uint32_t> found = {10, 20, 30, 40, 50};
  const std::vector<std::vector<uint32_t>> wanted = {
      found, {}, {20, 40}, {5, 10, 35, 50, 60}, {50, 10}};
  // The wanted lists cover no change, nothing kept, a subset, new positions between kept ones, and
  // an order that is not ascending, so the result must not be sorted.
  for (const auto& w : wanted) {
    std::vector<uint8_t> edits;
    modelenc::WritePointerEdits(found, w, &edits);
    ChannelReader in(edits.data(), static_cast<uint32_t>(edits.size()));
    EXPECT_EQ(ApplyPointerEdits(found, in), w);
  }
  // The word 100 asks for that many positions to be copied, while found has five.
  const uint8_t bad[] = {100, 0, 0, 0};  // copies more than there are
  ChannelReader in(bad, 4);
  EXPECT_THROW(ApplyPointerEdits(found, in), ModelError);
}

TEST(RelocFixups, HeadRoundTripsAndBoundsItsCounts) {
  RelocFixups f;
  f.flag = 0;
  f.inserts.push_back(RelocInsert{0x3000, 2});
  f.moves.push_back(RelocMove{0x1000, 1, 2});
  std::vector<uint8_t> head;
  WriteRelocFixups(f, head);
  ChannelReader in(head.data(), static_cast<uint32_t>(head.size()));
  const RelocFixups back = ReadRelocFixups(in);
  EXPECT_EQ(back.flag, 0);
  ASSERT_EQ(back.inserts.size(), 1u);
  EXPECT_EQ(back.inserts[0].index, 2u);
  ASSERT_EQ(back.moves.size(), 1u);
  EXPECT_EQ(back.moves[0].target, 2);
  // The edit list starts right behind the head, so the reader must stop exactly at its end.
  EXPECT_EQ(in.remaining(), 0u);
  // Flag 1, no inserts, then the count of moves with no bytes behind it. Reserving memory for that
  // count could throw another exception, which would fail the expectation of ModelError.
  const uint8_t huge[] = {1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};  // 4 billion moves
  ChannelReader h(huge, sizeof huge);
  EXPECT_THROW(ReadRelocFixups(h), ModelError);
}

}  // namespace
}  // namespace qm::model
