// Reader of a whole package, for tests and tools: finds the package in a
// setup executable (launcher form) or behind a stub (stub form), walks the
// header and the fixed entries in their order, computes entryBase, reads
// record-addressed entries by their offsets, inflates every entry and checks
// its CRC-32. A package it cannot read completely and exactly is refused
// with a reason; it never reads outside the given bytes.
#ifndef STUB_LAYOUT_PACKAGE_READER_H_
#define STUB_LAYOUT_PACKAGE_READER_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "stub/layout/package_layout.h"

namespace layout {

enum class PackageForm {
  kLauncher,  // setup executable: launcher, stub image, package
  kStub,      // stub with the package behind it; imageOffset 0
};

// Where the package lies in its file.
struct PackageLocation {
  uint32_t imageOffset = 0;
  uint32_t stubImageSize = 0;  // from the stub's size marker
  uint32_t packageStart = 0;   // imageOffset + stubImageSize
};

// One entry as read: its place, its framing and its inflated bytes.
struct ReadEntry {
  uint32_t offset = 0;  // absolute
  uint32_t stored = 0;
  std::string name;     // ZIP mode only; may be empty
  uint32_t crc = 0;
  uint16_t dosTime = 0, dosDate = 0;  // ZIP mode only
  std::vector<uint8_t> data;
};

struct FixedEntryRead {
  FixedEntry kind;
  ReadEntry entry;
};

struct Package {
  PackageLocation location;
  PackageHeader header;
  std::string fontFace, title, statusText;
  std::vector<FixedEntryRead> fixed;  // present fixed entries, in order
  uint32_t entryBase = 0;
  bool zipMode() const { return (header.headerFlags & HeaderFlags::kZipEntries) != 0; }
};

// Entries larger than this inflate to a refusal rather than exhausting memory.
constexpr uint32_t kMaxInflatedEntry = 256u << 20;

// Finds imageOffset, stubImageSize and packageStart. False with a reason when
// there is no stub image, no size marker or an unpatched one.
bool LocatePackage(const std::vector<uint8_t>& file, PackageForm form, PackageLocation* out,
                   std::string* error);

// Reads the header and every present fixed entry. False with a reason on any
// damage: truncation, a stored size below its framing, an extra field, a bad
// DEFLATE stream, a CRC or size mismatch, a text block without its three
// strings.
bool ReadPackage(const std::vector<uint8_t>& file, PackageForm form, Package* out,
                 std::string* error);

// Reads the entry stored at `offset` (absolute) in `stored` bytes. With
// `expectedSize` not -1 the inflated length must equal it.
bool ReadEntryAt(const std::vector<uint8_t>& file, bool zipMode, uint32_t offset, uint32_t stored,
                 int64_t expectedSize, ReadEntry* out, std::string* error);

// Reads a record-addressed entry: start and end relative to entryBase.
bool ReadRecordEntry(const std::vector<uint8_t>& file, const Package& package, uint32_t start,
                     uint32_t end, int64_t expectedSize, ReadEntry* out, std::string* error);

// Inflates raw DEFLATE `in` into `out`; the stream must end exactly at the
// end of the input.
bool InflateRaw(const uint8_t* in, size_t n, std::vector<uint8_t>* out, std::string* error);

}  // namespace layout

#endif  // STUB_LAYOUT_PACKAGE_READER_H_
