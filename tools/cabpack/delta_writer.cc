/*
 * Collects file entries and turns them into one delta stream. The Add methods only store entries;
 * Build checks them, derives the flags, and writes the header, the per-file tables, the action
 * table and the stream groups in that order. Portion lengths and portion bytes are both laid out
 * in the order of ProcessingOrder, not in the order of adding, so a reader that walks the passes
 * can cut each group with the lengths alone.
 */
#include "tools/cabpack/delta_writer.h"

#include <stdexcept>

#include "extractor/delta/delta_format.h"

namespace cabpack {

namespace d = pel::delta;

namespace {

void PutU16(Bytes* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutSubStream(Bytes* out, const Bytes& data) {
  // Checked before the length is narrowed to the 32-bit prefix. An empty stream still writes its
  // prefix, a zero.
  if (data.size() > d::kMaxSubStreamLength) throw std::runtime_error("sub-stream over 16 MB");
  PutU32(out, static_cast<uint32_t>(data.size()));
  out->insert(out->end(), data.begin(), data.end());
}

void PutLine(Bytes* out, const std::string& line) {
  out->insert(out->end(), line.begin(), line.end());
  // The extractor's own writer ends lines with LF CR.
  out->push_back('\n');
  out->push_back('\r');
}

}  // namespace

std::vector<uint32_t> ProcessingOrder(const std::vector<int32_t>& kinds) {
  std::vector<uint32_t> order;
  // Both kinds of a pass are tested together, so a pass naming one kind twice still lists a file
  // once. A kind that is in no pass does not appear in the result.
  for (const auto& pass : d::kPassKinds)
    for (uint32_t i = 0; i < kinds.size(); ++i)
      if (kinds[i] == pass[0] || kinds[i] == pass[1]) order.push_back(i);
  return order;
}

void DeltaWriter::AddStored(const std::string& folder, const std::string& name,
                            const Bytes& content) {
  DeltaEntry e;
  e.folder = folder;
  e.name = name;
  e.kind = d::kStored;
  e.portions = {content};
  e.size = static_cast<uint32_t>(content.size());
  Add(std::move(e));
}

void DeltaWriter::AddCopyOfNew(const std::string& folder, const std::string& name,
                               int32_t sourceIndex) {
  // The entry has no portions, and its size stays 0 so that Build takes the size from the source
  // entry. The source is looked up only in Build, so it may be added after this entry.
  DeltaEntry e;
  e.folder = folder;
  e.name = name;
  e.kind = d::kCopyNew;
  e.source = sourceIndex;
  Add(std::move(e));
}

void DeltaWriter::AddModelCoded(const std::string& folder, const std::string& name,
                                std::vector<Bytes> portions, uint32_t imageSize) {
  DeltaEntry e;
  e.folder = folder;
  e.name = name;
  e.kind = d::kModelCoded;
  e.portions = std::move(portions);
  e.size = imageSize;
  Add(std::move(e));
}

uint32_t DeltaWriter::Add(DeltaEntry entry) {
  // Growing the vector can move the entries, so a reference obtained from Entry must not be used
  // after another Add.
  entries_.push_back(std::move(entry));
  return static_cast<uint32_t>(entries_.size() - 1);
}

Bytes DeltaWriter::Build() const {
  uint32_t n = static_cast<uint32_t>(entries_.size());
  std::vector<int32_t> kinds;
  uint8_t flags = 0;
  // All entries are checked before anything is written. The loops below index arrays by kind and
  // by portion and depend on these two checks.
  for (const DeltaEntry& e : entries_) {
    if (e.kind < 0 || e.kind >= d::kKindCount) throw std::runtime_error("bad file kind");
    if (e.portions.size() != d::kStreamsPerKind[e.kind])
      throw std::runtime_error("portions do not match the file kind");
    // One flag bit per group kind, set as soon as one file uses it: kind 0 sets kFlagGroup0
    // itself, kind 1 the next higher bit.
    if (e.kind < static_cast<int32_t>(d::kGroupKinds)) flags |= d::kFlagGroup0 << e.kind;
    kinds.push_back(e.kind);
  }
  if (options_.saveSizes) flags |= d::kFlagSizes;
  if (options_.saveAttributes) flags |= d::kFlagAttributes;

  Bytes out;
  if (options_.header.size() > 0xFFFF) throw std::runtime_error("header text too long");
  PutU16(&out, static_cast<uint16_t>(options_.header.size()));
  out.insert(out.end(), options_.header.begin(), options_.header.end());
  PutU32(&out, options_.version);
  PutU32(&out, n);
  out.push_back(flags);

  Bytes names, paths, sizes, attrib;
  for (const DeltaEntry& e : entries_) {
    PutLine(&names, e.name);
    PutLine(&paths, e.folder);
    uint32_t size = e.size;
    // A copy of a new file has that file's size.
    if (e.kind == d::kCopyNew && size == 0 && e.source >= 0 && static_cast<uint32_t>(e.source) < n)
      size = entries_[e.source].size;
    PutU32(&sizes, size);
  }
  // Seven columns, each for all files.
  for (uint32_t c = 0; c < d::kAttribColumns; ++c) {
    for (const DeltaEntry& e : entries_) {
      // Column 0 holds the attributes; 1 and 2 are the high and low halves of the creation time, 3
      // and 4 of the access time, 5 and 6 of the write time. Odd columns are the high halves.
      uint64_t t = c == 1 || c == 2 ? e.created : c == 3 || c == 4 ? e.accessed : e.written;
      uint32_t v = c == 0 ? e.attributes
                   : (c % 2) ? static_cast<uint32_t>(t >> 32)
                             : static_cast<uint32_t>(t);
      PutU32(&attrib, v);
    }
  }
  PutSubStream(&out, names);
  PutSubStream(&out, paths);
  if (options_.saveSizes) PutSubStream(&out, sizes);
  if (options_.saveAttributes) PutSubStream(&out, attrib);

  Bytes files;
  // The actions come first, in file order, because the kinds they carry determine both the pass
  // order and how many lengths follow for each file.
  for (const DeltaEntry& e : entries_) PutU32(&files, d::MakeAction(e.kind, e.source));
  std::vector<uint32_t> order = ProcessingOrder(kinds);
  std::vector<Bytes> groups[d::kGroupKinds];
  for (uint32_t k = 0; k < d::kGroupKinds; ++k) groups[k].resize(d::kStreamsPerKind[k]);
  for (uint32_t i : order) {
    const DeltaEntry& e = entries_[i];
    for (uint32_t s = 0; s < e.portions.size(); ++s) {
      PutU32(&files, static_cast<uint32_t>(e.portions[s].size()));
      // Only kinds below kGroupKinds have a group, so a kind above them must have no portions or
      // this index would leave the array.
      Bytes& g = groups[e.kind][s];
      g.insert(g.end(), e.portions[s].begin(), e.portions[s].end());
    }
  }
  PutSubStream(&out, files);
  // The same flag bits decide which groups are written, so a kind that no file uses takes no
  // space, not even empty length prefixes.
  for (uint32_t k = 0; k < d::kGroupKinds; ++k)
    if (flags & (d::kFlagGroup0 << k))
      for (const Bytes& g : groups[k]) PutSubStream(&out, g);
  return out;
}

}  // namespace cabpack
