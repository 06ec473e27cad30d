/*
 * Reads the headers of a PE image into section and directory tables, makes one part per region,
 * and nests the parts in a tree by file range. The tree is then flattened into stretches in file
 * order, which the passes over the image walk. buildForDecoding holds the order of steps: headers
 * first, then regions from outer to inner, then fragments, then stretches. The address queries
 * search the section table, so they depend on the header parse having run.
 */
#include "exe_model.h"

#include <algorithm>
#include <cstring>

namespace qm::model {

ExecutableModel::ExecutableModel() : OtherPart(this, 0, 0, 0) {}
ExecutableModel::~ExecutableModel() = default;

template <class T, class... A>
T* ExecutableModel::make(A&&... args) {
  // parts_ owns the part; the pointer returned stays good when the vector grows, because only the
  // unique_ptr moves.
  parts_.push_back(std::make_unique<T>(this, std::forward<A>(args)...));
  return static_cast<T*>(parts_.back().get());
}

static void Report(ModelHooks* hooks, const char* line) {
  if (hooks && hooks->reportLine) hooks->reportLine(hooks->context, line);
}

void ExecutableModel::parseHeaders(const uint8_t* h, uint32_t n, ModelHooks* hooks) {
  const uint32_t length = description_.imageLength;
  // Everything the parse reads must lie in what was read of the image.
  if (n < 64) Unsupported("image shorter than a DOS header");
  const uint32_t lfanew = LoadU32(h + 60);
  // Each bound is checked before its subtraction, so no difference can wrap. The 24 bytes are the
  // signature (4) and the file header (20).
  if (lfanew > length || length - lfanew < 64 || lfanew > n || n - lfanew < 24)
    Unsupported("PE header outside the image");
  dosHeader_ = make<OtherPart>(0u, 64u, 2u, "dosHeader");
  if (lfanew != 64) dosStub_ = make<OtherPart>(64u, lfanew, 3u, "dosStubProgram");
  ntMagic_ = make<OtherPart>(lfanew, lfanew + 4, 13u, "");
  fileHeader_ = make<OtherPart>(lfanew + 4, lfanew + 24, 4u, "fileHeader");
  const uint8_t* fh = h + lfanew + 4;
  uint32_t optSize = LoadU16(fh + 16);
  const uint32_t declaredOptSize = optSize;
  // The sixteen directory entries read below end at byte 96 + 8 * 16 = 224 of the optional header.
  // Raising the size to that keeps them before the section table, whose end is checked against n.
  // The declared size is kept for the zero test further down.
  if (optSize <= 224) optSize = 224;
  const uint32_t opt = lfanew + 24;
  const uint32_t sectionCount = LoadU16(fh + 2);
  const uint32_t table = opt + optSize;
  const uint32_t tableEnd = table + 40 * sectionCount;
  if (tableEnd > n) Unsupported("section table beyond the header buffer");
  optHeader_ = make<OtherPart>(opt, table, 5u, "optHeader");
  sectionTable_ = make<OtherPart>(table, tableEnd, 6u, "sectionHdrs");
  header_ = make<OtherPart>(0u, tableEnd, 1u, "header");
  const uint8_t* oh = h + opt;
  imageBase_ = LoadU32(oh + 28);

  sections_.clear();
  uint32_t low = 0xFFFFFFFF, high = 0;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const uint8_t* s = h + table + 40 * i;
    SectionHeader sh;
    std::memcpy(sh.name, s, 8);
    sh.name[8] = 0;
    sh.virtualSize = LoadU32(s + 8);
    sh.virtualAddress = LoadU32(s + 12);
    sh.rawSize = LoadU32(s + 16);
    sh.rawPosition = LoadU32(s + 20);
    sh.characteristics = LoadU32(s + 36);
    sections_.push_back(sh);
    // A virtual size of zero means the raw size counts. Sections at 0x1000 (size 0x500) and 0x2000
    // (size 0x300) give low 0x1000 and high 0x2300.
    const uint32_t size = sh.virtualSize ? sh.virtualSize : sh.rawSize;
    low = std::min(low, sh.virtualAddress);
    high = std::max(high, sh.virtualAddress + size);
  }
  if (sections_.empty()) low = high = 0;
  rawRangesDisjoint_ = true;
  for (size_t i = 0; i < sections_.size(); ++i)
    for (size_t j = i + 1; j < sections_.size(); ++j) {
      // Sums are taken in 64 bits so that they cannot wrap. Ranges that only touch, such as
      // 0x400..0x600 and 0x600..0x800, count as disjoint, and sections without raw data are
      // ignored. fileToRvaIn skips its search on the strength of this flag.
      const SectionHeader &a = sections_[i], &b = sections_[j];
      if (a.rawSize && b.rawSize && uint64_t{a.rawPosition} < uint64_t{b.rawPosition} + b.rawSize &&
          uint64_t{b.rawPosition} < uint64_t{a.rawPosition} + a.rawSize)
        rawRangesDisjoint_ = false;
    }
  addressLow_ = imageBase_ + low;
  addressHigh_ = imageBase_ + high;
  if (addressHigh_ < addressLow_) addressHigh_ = 0xFFFFFFFF;  // range wraps: clip

  if (std::memcmp(h + lfanew, "PE\0\0", 4) != 0) Unsupported("no PE signature");
  machine_ = LoadU16(fh);
  if (machine_ != 0x14C && machine_ != 0x166) {
    Report(hooks, "error: unsupported processor\n");
    Unsupported("unsupported processor");
  }
  if (hooks) hooks->machineIs386 = machine_ == 0x14C ? 1 : 0;
  if (!(LoadU16(fh + 18) & 2) || declaredOptSize == 0) {
    Report(hooks, "error: obj or lib files unsupported\n");
    Unsupported("object or library file");
  }

  for (unsigned i = 0; i < 16; ++i) {
    directory_[i].rva = LoadU32(oh + 96 + 8 * i);
    directory_[i].size = LoadU32(oh + 100 + 8 * i);
  }
  static const unsigned kDirs[5] = {0, 1, 5, 6, 12};
  for (unsigned k = 0; k < 5; ++k) {
    const DataDirectory& d = directory_[kDirs[k]];
    if (d.rva == 0) continue;
    uint32_t start = 0;
    const bool mapped = rvaToFile(d.rva, &start);
    // A relocation table outside every section could only be written over
    // the headers; such an image is not ours.
    if (kDirs[k] == 5 && !mapped) Unsupported("relocation directory in no section");
    // An end that wraps is clipped to the maximum, which insert drops for an image of any smaller
    // length.
    const uint32_t end = start + d.size < start ? 0xFFFFFFFF : start + d.size;
    // The switch is on the place in kDirs, not the directory number: relocation is directory 5 but
    // case 2.
    switch (k) {
      case 0: directoryParts_[k] = make<ExportTablePart>(start, end); break;
      case 1: directoryParts_[k] = make<ImportTablePart>(start, end, d.rva, d.size); break;
      case 2: directoryParts_[k] = make<RelocationTablePart>(start, end, d.rva, d.size); break;
      case 3: directoryParts_[k] = make<DebugDirectoryPart>(start, end, d.rva, d.size); break;
      default: directoryParts_[k] = make<ImportAddressTablePart>(start, end, d.rva, d.size); break;
    }
  }
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const SectionHeader& sh = sections_[i];
    if (sh.name[0] == '/') throw ModelError{ModelFailure::kLongSectionName, kLongSectionNameText};
    uint32_t start = sh.rawPosition, end = sh.rawPosition + sh.rawSize;
    if (end < start) end = 0xFFFFFFFF;
    // A section without a file position becomes an empty region, which takes up no bytes and
    // yields no stretch.
    if (sh.rawPosition == 0) start = end = 0;
    const uint32_t va = imageBase_ + sh.virtualAddress;
    RegionPart* p;
    // The code flag is tested before the name, so a .rsrc section that carries it is still a code
    // section.
    if (sh.characteristics & 0x20)
      p = make<CodeSectionPart>(start, end, std::string(sh.name), i, va);
    else if (std::strcmp(sh.name, ".rsrc") == 0)
      p = make<ResourcePart>(start, end, std::string(sh.name), i, va);
    else
      p = make<SectionPart>(start, end, std::string(sh.name), i, va);
    sectionParts_.push_back(p);
  }
}

// Walks down from the image node to the innermost node that holds the whole range and adds the
// part there. Children stay sorted and disjoint. With children 0..0x400 and 0x400..0x600, the
// range 0x500..0x580 passes the first and descends into the second. A range equal to an existing
// one goes beneath it, so the order of calls decides the nesting.
void ExecutableModel::insert(RegionPart* part) {
  const uint32_t s = part->fileStart, e = part->fileEnd;
  if (e < s || e > nodes_[0].end) return;  // outside the image: dropped
  int parent = 0;
  for (;;) {
    std::vector<int>& kids = nodes_[parent].children;
    size_t i = 0;
    bool descended = false;
    for (; i < kids.size(); ++i) {
      const Node& k = nodes_[kids[i]];
      if (e <= k.start) break;
      if (s >= k.end) continue;
      if (s >= k.start && e <= k.end) {
        parent = kids[i];
        descended = true;
        break;
      }
      // Reached when the ranges cross, but also when the new range encloses a child already there.
      // Outer regions must therefore be inserted before the ones inside them.
      Unsupported("overlapping regions");
    }
    if (descended) continue;
    nodes_.push_back(Node{part, s, e, {}});
    std::vector<int>& again = nodes_[parent].children;  // push_back may move nodes_
    again.insert(again.begin() + static_cast<std::ptrdiff_t>(i),
                 static_cast<int>(nodes_.size() - 1));
    return;
  }
}

void ExecutableModel::buildRegions() {
  nodes_.clear();
  nodes_.push_back(Node{this, 0, description_.imageLength, {}});
  fileStart = 0;
  fileEnd = description_.imageLength;
  for (RegionPart* p : sectionParts_) insert(p);
  insert(header_);
  if (!sectionParts_.empty()) {
    // The gap between the headers and the first section of the table becomes a region of its own:
    // headers ending at 0x2A0 and a section at 0x400 give a pad of 0x2A0..0x400.
    const uint32_t first = sectionParts_[0]->fileStart;
    if (first > header_->fileEnd) {
      pad_ = make<PadPart>(header_->fileEnd, first, header_);
      insert(pad_);
    }
  }
  // These lie within header_, so they can only follow it.
  for (RegionPart* p : {dosHeader_, ntMagic_, fileHeader_, optHeader_, sectionTable_}) insert(p);
  if (dosStub_) insert(dosStub_);
  for (RegionPart* p : directoryParts_)
    if (p) insert(p);
}

// Bytes that no child covers belong to the node itself. A node 0..100 with one child 20..50 yields
// 0..20 for the node, 20..50 for the child and 50..100 for the node again. Recursing between the
// gaps keeps the list in file order.
void ExecutableModel::collectStretches(int node) {
  const Node& n = nodes_[node];
  uint32_t cursor = n.start;
  for (int k : n.children) {
    if (nodes_[k].start > cursor) stretches_.push_back(Stretch{n.part, cursor, nodes_[k].start});
    collectStretches(k);
    cursor = std::max(cursor, nodes_[k].end);
  }
  if (n.end > cursor) stretches_.push_back(Stretch{n.part, cursor, n.end});
}

void ExecutableModel::buildForDecoding(const uint8_t* header, uint32_t headerLength,
                                       const FileDescription& description, ModelHooks* hooks) {
  // Stored first because parseHeaders and buildRegions take the image length from it.
  description_ = description;
  parseHeaders(header, std::min(headerLength, kHeaderBufferSize), hooks);
  buildRegions();
  // Fragments go in last, so each lands in the innermost region that holds it; the stretches must
  // be collected after them.
  for (const Fragment& f : description_.fragments) {
    fragmentParts_.push_back(make<DebugDataPart>(f.start, f.end));
    insert(fragmentParts_.back());
  }
  stretches_.clear();
  collectStretches(0);
}

void ExecutableModel::buildFromImage(const uint8_t* image, uint32_t length,
                                     FileDescription* description, ModelHooks* hooks) {
  description->imageLength = length;
  buildForDecoding(image, std::min(length, kHeaderBufferSize), *description, hooks);
}

uint32_t ExecutableModel::fileToRva(uint32_t pos) const {
  // The first matching section in table order wins. With raw position 0x400 and virtual address
  // 0x1000, position 0x450 gives 0x1050.
  for (const SectionHeader& s : sections_)
    if (pos >= s.rawPosition && pos - s.rawPosition < s.rawSize)
      return pos - s.rawPosition + s.virtualAddress;
  return pos;
}

bool ExecutableModel::rvaToFile(uint32_t rva, uint32_t* pos) const {
  for (const SectionHeader& s : sections_) {
    // The virtual size bounds the match, so an address in a section's uninitialised tail also
    // succeeds, with a position past that section's raw data.
    const uint32_t size = s.virtualSize ? s.virtualSize : s.rawSize;
    if (rva >= s.virtualAddress && rva - s.virtualAddress < size) {
      *pos = rva - s.virtualAddress + s.rawPosition;
      return true;
    }
  }
  *pos = 0;
  return false;
}

void ExecutableModel::uninitialisedExtent(uint32_t* extent, uint32_t* rawEnd) const {
  uint32_t best = 0;
  *rawEnd = 0x7FFFFFFF;
  for (const SectionHeader& s : sections_) {
    if (s.virtualSize > s.rawSize) {
      // A virtual size of 0x3000 over a raw size of 0x1000 gives 0x2000, reported as 0x2001. The
      // strict comparison keeps the first of equal sections, and once one reaches the cap no later
      // one can replace it.
      const uint32_t d = std::min<uint32_t>(s.virtualSize - s.rawSize, 1000000);
      if (d > best) {
        best = d;
        *rawEnd = s.rawPosition + s.rawSize - (s.rawSize ? 1 : 0);
      }
    }
  }
  *extent = best + 1;
}

std::vector<uint32_t> ExecutableModel::collectPointerPositions(
    const std::vector<uint8_t>& body) const {
  std::vector<uint32_t> positions;
  for (const Stretch& s : stretches_) {
    // The parts get a bare pointer without a length, so the bound is checked here. Stretches are
    // in file order, so positions are gathered in that order too.
    if (s.end > body.size()) Damaged("body shorter than its regions");
    s.part->collectPointers(body.data(), s.start, s.end, positions);
  }
  return positions;
}

}  // namespace qm::model
