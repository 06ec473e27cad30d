/*
 * Describes the base relocation table by its difference from what can be derived without it.
 * EncodePointers reads the table block by block, finds the layout fix-ups with which
 * BuildRelocationTable gives the same bytes back, and then has WritePointerEdits code the
 * relocated positions as edits to those the model collects by itself. A table that can't be
 * reproduced exactly makes it return false with a reason.
 */
#include "reloc_encoder.h"

#include <algorithm>
#include <cstring>

#include "channel_reader.h"
#include "reloc_rebuild.h"

namespace qm::modelenc {

using namespace model;

namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct Block {
  uint32_t page;
  std::vector<uint16_t> entries;
};

// The block size after padding; a bare 8-byte header gets none. Size 10 becomes 12 under both
// flags, while 12 stays 12 under flag 1 and becomes 16 under flag 0.
uint32_t Padded(uint32_t size, uint8_t flag) {
  if (size <= 8) return size;
  if (flag == 0 && size % 4 == 0) return size + 4;
  return (size + 3) & ~3u;
}

// Zero entries that are not padding become inserts; the last block's zero
// tail is the stretch to the directory's size.
RelocFixups Fixups(const std::vector<Block>& blocks, uint8_t flag) {
  RelocFixups f;
  f.flag = flag;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const std::vector<uint16_t>& e = blocks[b].entries;
    const uint32_t n = static_cast<uint32_t>(e.size());
    uint32_t trailing = 0;
    while (trailing < n && e[n - 1 - trailing] == 0) ++trailing;
    // The most trailing zeros that padding explains; the rest are inserts.
    uint32_t pad = trailing;
    // With flag 1, four entries of which the last three are zero make a block of 16 bytes. Padding
    // explains one zero (14 becomes 16), so entries 1 and 2 become inserts.
    if (b + 1 < blocks.size()) {
      while (pad > 0 && Padded(8 + 2 * (n - pad), flag) != 8 + 2 * n) --pad;
    }
    for (uint32_t i = 0; i < n - pad; ++i)
      if (e[i] == 0) f.inserts.push_back(RelocInsert{blocks[b].page, i});
  }
  return f;
}

}  // namespace

// Merges the lists, with found in ascending order. A count n means copy n and drop one; -n - 1
// means copy n and insert the value that follows. Found {100, 200, 300} and wanted {100, 250, 300}
// give 1, -1, 250; the closing copy of 300 is not written.
void WritePointerEdits(const std::vector<uint32_t>& found, const std::vector<uint32_t>& wanted,
                       std::vector<uint8_t>* out) {
  size_t i = 0;
  uint32_t copies = 0;
  for (uint32_t t : wanted) {
    while (i < found.size() && found[i] < t) {
      Put32(out, copies);  // copy, then drop one
      copies = 0;
      ++i;
    }
    if (i < found.size() && found[i] == t) {
      ++copies;
      ++i;
    } else {
      Put32(out, static_cast<uint32_t>(-static_cast<int64_t>(copies) - 1));  // copy, then insert
      Put32(out, t);
      copies = 0;
    }
  }
  for (; i < found.size(); ++i) {
    Put32(out, copies);
    copies = 0;
  }
}

bool EncodePointers(const ExecutableModel& m, const uint8_t* image, uint32_t size,
                    std::vector<uint8_t>* out, std::string* why) {
  const DataDirectory& d = m.directory(5);
  // Without a relocation directory the sub-stream stays empty, which counts as success.
  if (d.rva == 0) return true;
  uint32_t at = 0;
  if (!m.rvaToFile(d.rva, &at) || at > size || size - at < d.size) {
    *why = "relocation table outside the image";
    return false;
  }
  // The body as the decoder rebuilds it: zero placeholders for the table.
  std::vector<uint8_t> body(image, image + size);
  for (const Stretch& s : m.stretches())
    if (s.part->kind() == PartKind::kRelocationTable)
      std::memset(body.data() + s.start, 0, s.end - s.start);
  const std::vector<uint32_t> found = m.collectPointerPositions(body);

  std::vector<Block> blocks;
  std::vector<uint32_t> rvas, wanted;
  for (uint32_t p = at, end = at + d.size; p < end;) {
    if (end - p < 8) {
      *why = "relocation table with a partial block";
      return false;
    }
    Block b;
    b.page = LoadU32(image + p);
    const uint32_t bsize = LoadU32(image + p + 4);
    // The size includes the 8-byte header, so the lower bound also guarantees that the loop
    // advances.
    if (bsize < 8 || bsize > end - p || bsize % 2) {
      *why = "relocation block of a bad size";
      return false;
    }
    for (uint32_t q = p + 8; q < p + bsize; q += 2) {
      const uint16_t e = LoadU16(image + q);
      if (e != 0 && (e >> 12) != 3) {
        *why = "relocation type other than 32-bit";
        return false;
      }
      b.entries.push_back(e == 0 ? 0 : e);
      if (e == 0) continue;
      // The low 12 bits are the offset in the page: page 0x1000 with entry 0x3010 gives 0x1010.
      const uint32_t rva = b.page + (e & 0xFFF);
      uint32_t x = 0;
      // The position must map back to the same RVA. Failing that, the RVA itself serves as the
      // file position if the model maps it to itself.
      if (!(m.rvaToFile(rva, &x) && m.fileToRva(x) == rva)) {
        if (m.fileToRva(rva) != rva) {
          *why = "relocation without a file position";
          return false;
        }
        x = rva;
      }
      rvas.push_back(rva);
      wanted.push_back(x);
    }
    blocks.push_back(std::move(b));
    p += bsize;
  }
  // The padding style isn't recorded in the table, so both are tried and the first that gives
  // identical bytes is used. Nothing is written to out before a match.
  for (uint8_t flag : {uint8_t{1}, uint8_t{0}}) {
    const RelocFixups fix = Fixups(blocks, flag);
    try {
      const std::vector<uint8_t> table = BuildRelocationTable(rvas, fix, d.size);
      // std::equal, not memcmp: an empty table has no data pointer.
      if (table.size() != d.size || !std::equal(table.begin(), table.end(), image + at)) continue;
    } catch (const ModelError&) {
      continue;
    }
    WriteRelocFixups(fix, *out);
    WritePointerEdits(found, wanted, out);
    return true;
  }
  *why = "relocation table layout not rebuilt";
  return false;
}

}  // namespace qm::modelenc
