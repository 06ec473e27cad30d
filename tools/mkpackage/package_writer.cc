/*
 * Turns a package description into one block of bytes. BuildPackage checks the spec, has
 * StoreEntry compress and frame the fixed entries and the records, and then writes the header, the
 * entries, any zero padding and the ZIP directory. Compression has to come first, because the
 * header in front holds the stored sizes. Failures return false with a message in the caller's
 * string, and the output counts only after a true return. SetExpectedLength patches the finished
 * bytes without moving anything.
 */
#include "tools/mkpackage/package_writer.h"

#include <zlib.h>

namespace mkpackage {

using namespace layout;

namespace {

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// Shifting puts the low byte first whatever the byte order of the host: 0x1234 is stored as 34 12.
void PutU16(std::vector<uint8_t>* v, uint16_t x) {
  v->push_back(uint8_t(x));
  v->push_back(uint8_t(x >> 8));
}
void PutU32(std::vector<uint8_t>* v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v->push_back(uint8_t(x >> (8 * i)));
}
void PutText(std::vector<uint8_t>* v, const std::string& s) { v->insert(v->end(), s.begin(), s.end()); }

const char* const kFixedNames[kFixedEntryCount] = {
    "bitmap", "script", "engine", "patch helper", "register helper", "progress UI helper",
    "download helper", "disk-prompt set"};

}  // namespace

// The negative window size selects DEFLATE without the zlib header and checksum, which is the form
// ZIP method 8 expects. The stream therefore carries no check of its own, and StoreEntry adds a
// CRC.
bool DeflateRaw(const std::vector<uint8_t>& in, std::vector<uint8_t>* out, std::string* error) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return Fail(error, "deflate could not start");
  // deflateBound is the worst case for this stream, so a single Z_FINISH call can take all input
  // and reach Z_STREAM_END. A smaller buffer could stop deflate early, which counts as a failure
  // below.
  out->assign(deflateBound(&z, uLong(in.size())), 0);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out->data();
  z.avail_out = uInt(out->size());
  int rc = deflate(&z, Z_FINISH);
  out->resize(z.total_out);
  // Comes before the test of rc so that a failed run releases the zlib state too.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return Fail(error, "deflate failed");
  return true;
}

bool StoreEntry(const EntryInput& in, bool zipMode, StoredEntry* out, std::string* error) {
  *out = StoredEntry{};
  // Keeps the casts to uInt and uint32_t below lossless. Exactly 1 GB still passes.
  if (in.data.size() > kMaxEntryInput) return Fail(error, "entry larger than 1 GB");
  std::vector<uint8_t> data;
  if (!DeflateRaw(in.data, &data, error)) return false;
  out->name = in.name;
  out->crc = uint32_t(crc32(0, in.data.data(), uInt(in.data.size())));
  out->size = uint32_t(in.data.size());
  out->compressed = uint32_t(data.size());
  out->dosDate = in.dosDate;
  out->dosTime = in.dosTime;
  std::vector<uint8_t>& b = out->bytes;
  // For 100 compressed bytes and a 5-character name, ZIP mode stores 30 + 5 + 100 = 135 bytes, and
  // raw mode stores 100 + 4 = 104.
  if (zipMode) {
    if (out->name.size() > 0xFFFF) return Fail(error, "entry name too long");
    // Raw mode has no header for the name; the manifest still carries it.
    PutU32(&b, kLocalHeaderSignature);
    PutU16(&b, kZipVersion);
    PutU16(&b, kLocalFlags);
    PutU16(&b, kMethodDeflate);
    PutU16(&b, in.dosTime);
    PutU16(&b, in.dosDate);
    PutU32(&b, out->crc);
    PutU32(&b, out->compressed);
    PutU32(&b, out->size);
    PutU16(&b, uint16_t(out->name.size()));
    PutU16(&b, 0);  // never an extra field: readers would take it for data
    PutText(&b, out->name);
    b.insert(b.end(), data.begin(), data.end());
  } else {
    b = data;
    PutU32(&b, out->crc);
  }
  return true;
}

// Each record starts where the one before it ends, so the order must be the one in which
// BuildPackage appends them. The ranges cover the stored bytes with their framing, while `size` is
// the unpacked length. Stored lengths 135 and 104 give the ranges 0 to 135 and 135 to 239.
std::vector<ManifestEntry> LayoutRecords(const std::vector<StoredEntry>& records) {
  std::vector<ManifestEntry> m;
  uint32_t at = 0;
  for (const StoredEntry& r : records) {
    ManifestEntry e;
    e.name = r.name;
    e.start = at;
    e.end = at + uint32_t(r.bytes.size());
    e.size = r.size;
    e.crc = r.crc;
    e.date = r.dosDate;
    e.time = r.dosTime;
    at = e.end;
    m.push_back(e);
  }
  return m;
}

// The result has to be placed at exactly `packageStart`, since the directory offsets are computed
// from it.
bool BuildPackage(const PackageSpec& spec, uint32_t packageStart, uint32_t minEnd, BuiltPackage* out,
                  std::string* error) {
  *out = BuiltPackage{};
  for (uint32_t k : {uint32_t(kBitmapEntry), uint32_t(kScriptEntry), uint32_t(kEngineEntry)})
    if (!spec.fixed[k].present) return Fail(error, std::string("a package needs its ") + kFixedNames[k]);

  // The mode and presence bits follow from the entries. Giving one by hand
  // is fine when it agrees; a bit without its entry would make every reader
  // take the next entry for the missing one.
  const struct {
    uint32_t bit;
    bool wanted;
    const char* why;
  } implied[] = {
      {HeaderFlags::kZipEntries, spec.zipMode, "flag 0x100 (ZIP mode) given for a raw-mode package"},
      {HeaderFlags::kHasPatchHelper, spec.fixed[kPatchHelperEntry].present, "flag 0x8000 given without a patch helper"},
      {HeaderFlags::kHasRegisterHelper, spec.fixed[kRegisterHelperEntry].present,
       "flag 0x20000 given without a register helper"},
  };
  uint32_t flags = spec.extraFlags;
  for (const auto& f : implied) {
    // With extraFlags 0x100, a ZIP-mode spec passes and a raw-mode one is refused. Bits outside
    // this table go into the header unchecked.
    if ((flags & f.bit) && !f.wanted) return Fail(error, f.why);
    if (f.wanted) flags |= f.bit;
  }
  out->headerFlags = flags;

  // Adds the NUL as a character, because adding the literal "\0" would append nothing. The default
  // texts take 13 + 5 + 15 characters and 3 NULs, 36 bytes in all.
  std::string text = spec.fontFace + '\0' + spec.title + '\0' + spec.statusText + '\0';
  if (text.size() > kMaxTextBlock)
    return Fail(error, "font face, title and status text take " + std::to_string(text.size()) +
                           " bytes with their NULs; at most 255 fit");

  StoredEntry fixed[kFixedEntryCount];
  EntrySizeTable sizes{};
  for (uint32_t k = 0; k < kFixedEntryCount; ++k) {
    if (!spec.fixed[k].present) continue;
    if (!StoreEntry(spec.fixed[k], spec.zipMode, &fixed[k], error)) return false;
    const FixedEntryInfo& info = kFixedEntries[k];
    // The stored slot gets the framed length, which is what a reader must skip to reach the next
    // entry. kEntrySlotCount as sizeSlot means that the entry has no slot for its unpacked size.
    // Absent entries leave their slots at zero.
    SlotRef(sizes, info.storedSlot) = uint32_t(fixed[k].bytes.size());
    if (info.sizeSlot != kEntrySlotCount) SlotRef(sizes, info.sizeSlot) = fixed[k].size;
  }
  // Gets its full size here and must not grow later: `named` holds pointers to these elements
  // until the directory is written.
  std::vector<StoredEntry> records(spec.records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    if (!IsPlainEntryName(spec.records[i].name))
      return Fail(error, "bad entry name '" + spec.records[i].name + "': 1-255 printable characters, no blank or path");
    if (!StoreEntry(spec.records[i], spec.zipMode, &records[i], error)) return false;
  }

  std::vector<uint8_t>& b = out->bytes;
  // This byte, the flags, six gradient values and two event offsets take 1 + 4 + 12 + 4 + 4 = 25
  // bytes, so the size table starts at offset 25. SetExpectedLength relies on that position.
  b.push_back(0);
  PutU32(&b, flags);
  for (int16_t g : spec.gradient) PutU16(&b, uint16_t(g));
  PutU32(&b, spec.exitEventOffset);
  PutU32(&b, spec.cancelEventOffset);
  for (uint32_t i = 0; i < kEntrySlotCount; ++i) PutU32(&b, SlotValue(sizes, EntrySlot(i)));
  b.push_back(spec.fontCharset);
  b.push_back(spec.fontPointSize);
  b.push_back(uint8_t(text.size()));
  PutText(&b, text);

  // Local header offsets of the named entries, for the directory.
  std::vector<std::pair<const StoredEntry*, uint64_t>> named;
  auto append = [&](const StoredEntry& e) {
    // Has to run before the insert, while b.size() is still the offset of this entry's local
    // header.
    if (spec.zipMode && !e.name.empty()) named.push_back({&e, uint64_t(packageStart) + b.size()});
    b.insert(b.end(), e.bytes.begin(), e.bytes.end());
  };
  for (uint32_t k = 0; k < kFixedEntryCount; ++k)
    if (spec.fixed[k].present) append(fixed[k]);
  // Taken between the fixed entries and the records, so that a record lies at entryBase plus its
  // manifest start.
  out->entryBase = packageStart + uint32_t(b.size());
  for (const StoredEntry& r : records) append(r);
  out->manifest = LayoutRecords(records);

  std::vector<uint8_t> dir;
  for (const auto& n : named) {
    const StoredEntry& e = *n.first;
    PutU32(&dir, kCentralSignature);
    PutU16(&dir, kCentralVersionMadeBy);
    PutU16(&dir, kZipVersion);
    PutU16(&dir, 0);
    PutU16(&dir, kMethodDeflate);
    PutU16(&dir, e.dosTime);
    PutU16(&dir, e.dosDate);
    PutU32(&dir, e.crc);
    PutU32(&dir, e.compressed);
    PutU32(&dir, e.size);
    PutU16(&dir, uint16_t(e.name.size()));
    PutU16(&dir, 0);  // extra
    PutU16(&dir, 0);  // comment
    PutU16(&dir, 0);  // disk
    PutU16(&dir, 0);  // internal attributes
    PutU32(&dir, kCentralExternalAttributes);
    PutU32(&dir, uint32_t(n.second));
    PutText(&dir, e.name);
  }
  if (named.size() > 0xFFFF) return Fail(error, "more than 65,535 named entries");

  // Zero bytes go in front of the directory: ZIP tools find the end record
  // from the end of the file, so nothing may stand behind it.
  uint64_t tail = dir.size() + kEndRecordSize + kZipCommentLength;
  uint64_t end = uint64_t(packageStart) + b.size() + tail;
  // If the package would end at 1600 and minEnd is 2048, 448 zero bytes are added. A package that
  // is already long enough gets none.
  if (end < minEnd) {
    out->padding = uint32_t(minEnd - end);
    b.resize(b.size() + out->padding, 0);
  }
  uint64_t dirOffset = uint64_t(packageStart) + b.size();
  // Also covers the narrower casts above: entryBase, the manifest offsets and the local header
  // offsets all lie at or before dirOffset, so they fit in 32 bits once this passes.
  if (dirOffset + tail > 0xFFFFFFFFu) return Fail(error, "the setup file would exceed 4 GB");
  out->centralDirectory = uint32_t(dirOffset);
  b.insert(b.end(), dir.begin(), dir.end());
  PutU32(&b, kEndSignature);
  PutU16(&b, 0);
  PutU16(&b, 0);
  // The first count is for this disk, the second for the whole archive; with one disk they are
  // equal.
  PutU16(&b, uint16_t(named.size()));
  PutU16(&b, uint16_t(named.size()));
  PutU32(&b, uint32_t(dir.size()));
  PutU32(&b, out->centralDirectory);
  PutU16(&b, kZipCommentLength);
  PutText(&b, kZipComment);
  return true;
}

// Needs the bytes of a successful BuildPackage. Four bytes are overwritten in place, so no offset
// or length changes.
void SetExpectedLength(BuiltPackage* p, uint32_t length) {
  WriteU32(&p->bytes[kHeaderEntrySizesOffset + 4 * kExpectedLengthSlot], length);
}

}  // namespace mkpackage
