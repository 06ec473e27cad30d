/*
 * Checks a package strictly from the outside in and hands back its parts as plain structures.
 * ReadPackage first calls LocatePackage for the package start, then parses the header and its text
 * block, then steps through the fixed entries with a running position that ends up as entryBase.
 * ReadRecordEntry needs that entryBase, so it works on a Package that ReadPackage has filled. Both
 * entry paths meet in ReadEntryAt, which checks the framing, inflates through InflateRaw and
 * compares the CRC. Failures return false with a reason, and the output may then be partly filled.
 */
#include "stub/layout/package_reader.h"

#include <zlib.h>

#include <stdio.h>

#include <algorithm>

#include "launcher/stub_command_line.h"

namespace layout {

// LocatePackage compares the result of FindStubImage with kImageOffsetLimit to detect "not found",
// so a differing limit would let a failed search pass as an offset.
static_assert(kImageOffsetLimit == launcher::kScanLimit, "launcher and layout agree on the scan");
static_assert(kStubCopyLength == launcher::kStubCopyLength, "launcher and layout agree on the copy");

namespace {

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

std::string Hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// True when [offset, offset + n) lies inside the file.
bool Inside(const std::vector<uint8_t>& file, uint64_t offset, uint64_t n) {
  // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that could
  // overflow. With 100 bytes, offset 90 and n 10 fit, n 11 does not; offset 100 with n 0 is still
  // inside.
  return offset <= file.size() && n <= file.size() - offset;
}

}  // namespace

bool InflateRaw(const uint8_t* in, size_t n, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  z_stream z{};
  // Negative window bits select raw DEFLATE, without zlib header or trailer, with a window of 32
  // KB.
  if (inflateInit2(&z, -15) != Z_OK) return Fail(error, "inflate could not start");
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = uInt(n);
  uint8_t chunk[16384];
  int rc = Z_OK;
  // The loop runs while inflate reports progress. Input that runs out early makes a later call
  // return Z_BUF_ERROR, which ends the loop and is reported below as truncation.
  while (rc == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    size_t got = sizeof chunk - z.avail_out;
    // The limit is tested before the chunk is appended, so the output never grows past it. This
    // early return has to release the zlib state itself.
    if (out->size() + got > kMaxInflatedEntry) {
      inflateEnd(&z);
      return Fail(error, "entry inflates to more than " + std::to_string(kMaxInflatedEntry) + " bytes");
    }
    out->insert(out->end(), chunk, chunk + got);
  }
  uInt left = z.avail_in;
  inflateEnd(&z);
  if (rc != Z_STREAM_END) {
    if (rc == Z_DATA_ERROR) return Fail(error, "damaged DEFLATE data");
    return Fail(error, "DEFLATE data ends before its stream does (truncated)");
  }
  // Leftover input means that the stored size is too large for the stream, so the entry's end, and
  // with it the start of the next one, would be wrong.
  if (left != 0) return Fail(error, std::to_string(left) + " bytes behind the end of the DEFLATE stream");
  return true;
}

bool LocatePackage(const std::vector<uint8_t>& file, PackageForm form, PackageLocation* out,
                   std::string* error) {
  *out = PackageLocation{};
  if (form == PackageForm::kLauncher) {
    out->imageOffset = launcher::FindStubImage(file.data(), file.size());
    // The limit itself is the "not found" value, so a found offset lies below it.
    if (out->imageOffset == kImageOffsetLimit)
      return Fail(error, "no stub image below offset " + std::to_string(kImageOffsetLimit));
  } else if (file.size() < 5 || !launcher::IsStubSignature(file.data())) {
    return Fail(error, "the file does not start with a stub image");
  }
  // The tag is searched for within the stub image only: package bytes behind
  // it could hold the same bytes by chance.
  size_t from = out->imageOffset;
  // The search window is cut at the end of the file when the file is shorter than a full stub
  // copy.
  size_t to = std::min<size_t>(file.size(), from + kStubCopyLength);
  const uint8_t* begin = file.data() + from;
  const uint8_t* end = file.data() + to;
  const uint8_t* tag = std::search(begin, end, kStubSizeTag, kStubSizeTag + kStubSizeTagLength);
  // std::search returns end when the tag is missing. A tag too close to the end is refused too,
  // because the size behind it is read next.
  if (tag == end || end - tag < ptrdiff_t(sizeof(StubSizeMarker)))
    return Fail(error, "the stub image holds no size marker");
  out->stubImageSize = ReadU32(tag + kStubSizeTagLength);
  if (out->stubImageSize == 0) return Fail(error, "the stub's size marker was never set");
  if (out->stubImageSize > kStubCopyLength)
    return Fail(error, "stub size " + std::to_string(out->stubImageSize) + " exceeds " +
                           std::to_string(kStubCopyLength));
  // The marker is part of the image it measures. A tag at image offset 1000 naming a size of 1000
  // is refused, since the marker would end beyond that size.
  if (size_t(tag - begin) + sizeof(StubSizeMarker) > out->stubImageSize)
    return Fail(error, "the size marker lies outside the stub size it names");
  out->packageStart = out->imageOffset + out->stubImageSize;
  // A package start equal to the file size passes here; ReadPackage then fails on the missing
  // header.
  if (out->packageStart > file.size()) return Fail(error, "the file ends inside the stub image");
  return true;
}

// The stored bytes are framed in one of two ways: in ZIP mode a local header, the name and the
// data; in raw mode the data and then a four-byte CRC. The name, date and time are filled in ZIP
// mode after the CRC has matched.
bool ReadEntryAt(const std::vector<uint8_t>& file, bool zipMode, uint32_t offset, uint32_t stored,
                 int64_t expectedSize, ReadEntry* out, std::string* error) {
  *out = ReadEntry{};
  out->offset = offset;
  out->stored = stored;
  std::string where = "entry at " + std::to_string(offset) + ": ";
  if (!Inside(file, offset, stored))
    return Fail(error, where + "stored size " + std::to_string(stored) + " runs past the end of the file (truncated)");
  const uint8_t* p = file.data() + offset;
  PackageEntry h{};
  if (zipMode) {
    // The whole fixed header must lie within the stored bytes before ReadLocalHeader touches it.
    if (stored < kLocalHeaderSize)
      return Fail(error, where + "stored size " + std::to_string(stored) + " is below the 30-byte local header");
    ReadLocalHeader(p, &h);
    if (h.signature != kLocalHeaderSignature) return Fail(error, where + "no ZIP local header");
    // The data pointer below skips the header and the name but no extra field.
    if (h.extraLength != 0) return Fail(error, where + "nonzero extra field (it would be read as data)");
    if (h.method != kMethodDeflate) return Fail(error, where + "compression method is not DEFLATE");
  }
  uint32_t d = 0;
  // Yields the DEFLATE length without the framing: 100 stored bytes with a 12-byte name give 100 -
  // 30 - 12 = 58 in ZIP mode, and 4000 give 3996 in raw mode.
  if (!EntryDataLength(zipMode, stored, h.nameLength, &d))
    return Fail(error, where + "stored size " + std::to_string(stored) + " is below its header");
  const uint8_t* data = p + (zipMode ? kLocalHeaderSize + h.nameLength : 0);
  std::string why;
  if (!InflateRaw(data, d, &out->data, &why)) return Fail(error, where + why);
  // An empty entry has CRC 0, which is also what zlib returns for a null buffer.
  uint32_t crc = uint32_t(crc32(0, out->data.data(), uInt(out->data.size())));
  uint32_t want = zipMode ? h.crc32 : ReadU32(data + d);
  if (crc != want) return Fail(error, where + "bad CRC " + Hex(crc) + ", stored " + Hex(want));
  if (zipMode) {
    out->name.assign(reinterpret_cast<const char*>(p + kLocalHeaderSize), h.nameLength);
    out->dosTime = h.dosTime;
    out->dosDate = h.dosDate;
    if (h.compressedSize != d || h.uncompressedSize != out->data.size())
      return Fail(error, where + "local header sizes disagree with the data");
  }
  out->crc = crc;
  // A negative expected size turns this check off.
  if (expectedSize >= 0 && out->data.size() != uint64_t(expectedSize))
    return Fail(error, where + "inflates to " + std::to_string(out->data.size()) + " bytes, header says " +
                           std::to_string(expectedSize));
  return true;
}

bool ReadPackage(const std::vector<uint8_t>& file, PackageForm form, Package* out, std::string* error) {
  *out = Package{};
  if (!LocatePackage(file, form, &out->location, error)) return false;
  uint32_t pos = out->location.packageStart;
  if (!Inside(file, pos, kHeaderFixedSize)) return Fail(error, "the file ends inside the package header (truncated)");
  PackageHeader& h = out->header;
  ReadHeaderFixedPart(file.data() + pos, &h);
  if (!Inside(file, pos + kHeaderFixedSize, h.textLength))
    return Fail(error, "the file ends inside the header's text block (truncated)");
  const char* text = reinterpret_cast<const char*>(file.data() + pos + kHeaderTextBlockOffset);
  std::copy(text, text + h.textLength, h.textBlock);
  // The terminator goes behind the copied text; the search below runs on the file's bytes and is
  // bounded by textLength instead.
  h.textBlock[h.textLength] = 0;
  // Three NUL-terminated strings, all inside the block.
  std::string* parts[3] = {&out->fontFace, &out->title, &out->statusText};
  size_t at = 0;
  for (std::string* s : parts) {
    // A search without a hit yields textLength, which the next line refuses. For "A", "B", "C"
    // with their NULs (length 6) the hits are 1, 3 and 5; with just two strings (length 4) the
    // third search starts at 4 and fails. Bytes behind the third NUL are ignored.
    size_t nul = std::find(text + at, text + h.textLength, '\0') - text;
    if (nul >= h.textLength) return Fail(error, "the header's text block lacks its three strings");
    s->assign(text + at, nul - at);
    at = nul + 1;
  }
  pos += kHeaderFixedSize + h.textLength;

  for (uint32_t k = 0; k < kFixedEntryCount; ++k) {
    FixedEntry kind = FixedEntry(k);
    // An absent entry takes no space, so the position stays where it is.
    if (!FixedEntryPresent(kind, h.headerFlags, h.entrySizes)) continue;
    const FixedEntryInfo& info = kFixedEntries[k];
    uint32_t stored = SlotValue(h.entrySizes, info.storedSlot);
    if (kind == kDiskPromptEntry && stored == 0) continue;  // read, and gives nothing
    // kEntrySlotCount in the table marks an entry without a size slot; -1 then skips the size
    // check.
    int64_t size = info.sizeSlot == kEntrySlotCount ? int64_t(-1) : int64_t(SlotValue(h.entrySizes, info.sizeSlot));
    FixedEntryRead r{kind, {}};
    if (!ReadEntryAt(file, out->zipMode(), pos, stored, size, &r.entry, error)) return false;
    // Checked before the addition, because the 32-bit position would wrap.
    if (uint64_t(pos) + stored > 0xFFFFFFFFu) return Fail(error, "package beyond 4 GB");
    pos += stored;
    out->fixed.push_back(std::move(r));
  }
  // Record offsets count from the end of the last fixed entry.
  out->entryBase = pos;
  // An expected length of zero skips the comparison.
  if (h.entrySizes.expectedLength != 0 && h.entrySizes.expectedLength != file.size())
    return Fail(error, "file length " + std::to_string(file.size()) + " differs from the expected " +
                           std::to_string(h.entrySizes.expectedLength));
  return true;
}

bool ReadRecordEntry(const std::vector<uint8_t>& file, const Package& package, uint32_t start,
                     uint32_t end, int64_t expectedSize, ReadEntry* out, std::string* error) {
  // Without this test, end - start would wrap to a huge stored size.
  if (end < start) return Fail(error, "record entry ends before it starts");
  // The sum is formed in 64 bits: a base of 4294967000 plus a start of 1000 would wrap to 704 in
  // 32 bits and address the wrong bytes.
  uint64_t offset = uint64_t(package.entryBase) + start;
  if (offset > 0xFFFFFFFFu) return Fail(error, "record entry beyond 4 GB");
  return ReadEntryAt(file, package.zipMode(), uint32_t(offset), end - start, expectedSize, out, error);
}

}  // namespace layout
