/*
 * Rebuilds an image's base relocation table from the pointers found in its body. pointerPass reads
 * the fix-ups, collects the positions, corrects them with the edit list, converts them to RVAs and
 * copies the table made by BuildRelocationTable into the image. Fix-ups and edits share one
 * channel, so the fix-ups must be read first; the edits then run to the channel's end.
 */
#include "reloc_rebuild.h"

#include <cstring>

#include "channel_reader.h"
#include "exe_model.h"

namespace qm::model {

namespace {
constexpr uint32_t kPage = 4096;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
}  // namespace

std::vector<uint8_t> BuildRelocationTable(const std::vector<uint32_t>& rvas,
                                          const RelocFixups& fix, uint32_t size) {
  std::vector<uint8_t> out;
  uint8_t block[kPage];
  uint8_t before[kPage];
  size_t i = 0, nextInsert = 0, nextMove = 0;
  uint32_t page = 0;
  uint64_t written = 0;
  while (i < rvas.size()) {
    // Pages without pointers yield no block unless an insert names them.
    uint32_t target = rvas[i] & ~(kPage - 1);
    if (rvas[i] < page) Damaged("pointer positions out of order");
    if (nextInsert < fix.inserts.size()) {
      const uint32_t ip = fix.inserts[nextInsert].page;
      // With pointers on pages 0x2000 and 0x5000, an insert on 0x3000 gets a block of its own
      // between theirs.
      if (ip >= page && ip < target) target = ip;
    }
    page = target;
    std::memset(block, 0, sizeof block);
    block[0] = static_cast<uint8_t>(page);
    block[1] = static_cast<uint8_t>(page >> 8);
    block[2] = static_cast<uint8_t>(page >> 16);
    block[3] = static_cast<uint8_t>(page >> 24);
    uint32_t bsize = 8;
    while (i < rvas.size() && rvas[i] >= page && rvas[i] - page < kPage) {
      if (bsize + 2 > kPage) Damaged("relocation block too large");
      // The top four bits hold type 3, a full 32-bit fix-up in the PE format, and the rest the
      // offset in the page: RVA 0x2345 becomes 0x3345.
      Put16(block + bsize, static_cast<uint16_t>(0x3000 | (rvas[i] - page)));
      bsize += 2;
      ++i;
    }
    // Once the pointers run out, the block is stretched to the size still owed; the memset above
    // makes the added entries zero.
    if (i == rvas.size() && written + bsize < size) {
      if (size - written > kPage) Damaged("relocation block too large");
      bsize = static_cast<uint32_t>(size - written);
    }
    const uint32_t entries = (bsize - 8) / 2;
    // Moves read from this copy, so none sees another's result: entries 0 and 1 can be swapped by
    // two moves in either order.
    std::memcpy(before, block, bsize);
    while (nextMove < fix.moves.size() && fix.moves[nextMove].page == page) {
      const RelocMove& m = fix.moves[nextMove++];
      if (m.source >= entries || m.target >= entries) Damaged("relocation move outside its block");
      std::memcpy(block + 8 + 2 * m.target, before + 8 + 2 * m.source, 2);
    }
    // Inserts come after the moves, so move indices count entries without them, while each insert
    // index counts those already inserted in this block.
    while (nextInsert < fix.inserts.size() && fix.inserts[nextInsert].page == page) {
      const uint32_t at = fix.inserts[nextInsert++].index;
      if (at > (bsize - 8) / 2 || bsize + 2 > kPage) Damaged("relocation insert outside its block");
      uint8_t* p = block + 8 + 2 * at;
      std::memmove(p + 2, p, bsize - 8 - 2 * at);
      p[0] = p[1] = 0;
      bsize += 2;
    }
    if (bsize > 8 && written + bsize < size) {
      // Flag 0 adds two zero entries to a block that is already aligned, so 12 bytes become 16;
      // with another flag 12 stays 12. A 10-byte block becomes 12 either way.
      if (fix.flag == 0 && bsize % 4 == 0) bsize += 4;
      else bsize = (bsize + 3) & ~3u;
      if (bsize > kPage) Damaged("relocation block too large");
    }
    block[4] = static_cast<uint8_t>(bsize);
    block[5] = static_cast<uint8_t>(bsize >> 8);
    block[6] = block[7] = 0;
    if (bsize > 8) {
      out.insert(out.end(), block, block + bsize);
      written += bsize;
    }
    page += kPage;
  }
  // A table without pointers can still be a lone block header: page 0, block size 8.
  if (size == 8) {
    Put32(out, 0);
    Put32(out, 8);
  }
  if (nextInsert != fix.inserts.size() || nextMove != fix.moves.size())
    Damaged("relocation fix-ups left over");
  if (out.size() != size) Damaged("rebuilt relocation table has the wrong size");
  return out;
}

RelocFixups ReadRelocFixups(ChannelReader& in) {
  RelocFixups f;
  f.flag = in.byte();
  const uint32_t l = in.u32();
  if (l / 4 > in.remaining() / 8) Damaged("relocation inserts beyond the stream");
  for (uint32_t k = 0; k < l / 4; ++k) {
    RelocInsert r;
    r.page = in.u32();
    r.index = in.u32();
    f.inserts.push_back(r);
  }
  const uint32_t m = in.u32();
  // Every move lies in one block of at most 2,044 entries.
  if (m > (in.remaining() / 10) * 2048u || m > (1u << 22)) Damaged("relocation moves beyond the stream");
  while (f.moves.size() < m) {
    const uint32_t page = in.u32();
    uint16_t s = in.u16(), t = in.u16();
    const uint16_t repeat = in.u16();
    // A repeat of 0 would never bring the loop closer to m, so it is damage.
    if (repeat == 0 || repeat > m - f.moves.size() || s + repeat > 2048u || t + repeat > 2048u)
      Damaged("relocation moves beyond their count");
    // One record stands for a run of moves: source 5, target 7 and repeat 3 give 5 to 7, 6 to 8
    // and 7 to 9.
    for (uint16_t r = 0; r < repeat; ++r) f.moves.push_back(RelocMove{page, s++, t++});
  }
  return f;
}

void WriteRelocFixups(const RelocFixups& f, std::vector<uint8_t>& out) {
  out.push_back(f.flag);
  Put32(out, static_cast<uint32_t>(4 * f.inserts.size()));
  for (const RelocInsert& r : f.inserts) {
    Put32(out, r.page);
    Put32(out, r.index);
  }
  Put32(out, static_cast<uint32_t>(f.moves.size()));
  for (const RelocMove& m : f.moves) {
    Put32(out, m.page);
    Put16(out, m.source);
    Put16(out, m.target);
    Put16(out, 1);
  }
}

std::vector<uint32_t> ApplyPointerEdits(const std::vector<uint32_t>& found, ChannelReader& edits) {
  if (edits.remaining() == 0) return found;
  std::vector<uint32_t> out;
  out.reserve(found.size());
  size_t i = 0;
  while (edits.remaining() > 0) {
    const int32_t v = static_cast<int32_t>(edits.u32());
    // A value v >= 0 copies v positions and drops the next; a negative one copies -v - 1 and then
    // inserts the u32 that follows. Edits 1, -1, 25 turn 10, 20, 30 into 10, 25, 30.
    const uint64_t copy = v >= 0 ? static_cast<uint64_t>(v) : static_cast<uint64_t>(-(int64_t)v) - 1;
    if (copy > found.size() - i) Damaged("pointer edit beyond the positions");
    out.insert(out.end(), found.begin() + static_cast<std::ptrdiff_t>(i),
               found.begin() + static_cast<std::ptrdiff_t>(i + copy));
    i += copy;
    if (v >= 0) {
      if (i >= found.size()) Damaged("pointer edit drops past the positions");
      ++i;
    } else {
      out.push_back(edits.u32());
    }
  }
  out.insert(out.end(), found.begin() + static_cast<std::ptrdiff_t>(i), found.end());
  return out;
}

void ExecutableModel::pointerPass(ChannelReader& pointers, std::vector<uint8_t>& image,
                                  const ModelHooks* hooks) const {
  auto poll = [hooks] {
    if (hooks) hooks->callPoll();
  };
  const DataDirectory& dir = directory_[5];
  // Directory 5 is the PE base relocation table; without one the channel is left unread.
  if (dir.rva == 0) return;
  const RelocFixups fix = ReadRelocFixups(pointers);
  poll();
  const std::vector<uint32_t> found = collectPointerPositions(image);
  poll();
  std::vector<uint32_t> positions = ApplyPointerEdits(found, pointers);
  poll();
  // The edits work on file positions, so the conversion to RVAs has to wait until they are
  // applied.
  for (uint32_t& p : positions) p = fileToRva(p);
  uint32_t at = 0;
  if (!rvaToFile(dir.rva, &at)) Damaged("relocation directory in no section");
  if (at > image.size() || image.size() - at < dir.size) Damaged("relocation table beyond the image");
  // The table is exactly dir.size bytes: it takes the place of the bytes
  // that stood for it.
  const std::vector<uint8_t> table = BuildRelocationTable(positions, fix, dir.size);
  poll();
  if (!table.empty()) std::memcpy(image.data() + at, table.data(), table.size());
}

}  // namespace qm::model
