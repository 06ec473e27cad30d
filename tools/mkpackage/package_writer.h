// Writes the package: header, fixed entries, record-addressed entries and the
// ZIP central directory with its end record. Positions in the directory are
// absolute, so the writer is told where the package will start in its file.
#ifndef TOOLS_MKPACKAGE_PACKAGE_WRITER_H_
#define TOOLS_MKPACKAGE_PACKAGE_WRITER_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "stub/layout/package_layout.h"
#include "stub/layout/package_manifest.h"

namespace mkpackage {

struct EntryInput {
  bool present = false;
  std::string name;  // empty: no name in the local header, no directory record
  std::vector<uint8_t> data;
  uint16_t dosDate = 0, dosTime = 0;
};

struct PackageSpec {
  bool zipMode = true;
  uint32_t extraFlags = 0;  // HeaderFlags bits beyond the ones the entries imply
  int16_t gradient[6] = {0, 0, 255, 0, 0, -255};
  uint32_t exitEventOffset = 0, cancelEventOffset = 0;
  uint8_t fontCharset = 0, fontPointSize = 8;
  std::string fontFace = "MS Sans Serif", title = "Setup", statusText = "Initializing...";
  EntryInput fixed[layout::kFixedEntryCount];
  std::vector<EntryInput> records;
};

// Largest single input the builder takes.
constexpr size_t kMaxEntryInput = size_t(1) << 30;

// One entry compressed and framed as the package stores it.
struct StoredEntry {
  std::string name;             // in the local header in ZIP mode only
  std::vector<uint8_t> bytes;  // local header + name + data, or data + CRC
  uint32_t crc = 0, size = 0, compressed = 0;
  uint16_t dosDate = 0, dosTime = 0;
};

// Raw DEFLATE at level 9.
bool DeflateRaw(const std::vector<uint8_t>& in, std::vector<uint8_t>* out, std::string* error);
bool StoreEntry(const EntryInput& in, bool zipMode, StoredEntry* out, std::string* error);

// Manifest lines of the record-addressed entries: offsets from entryBase.
std::vector<layout::ManifestEntry> LayoutRecords(const std::vector<StoredEntry>& records);

struct BuiltPackage {
  std::vector<uint8_t> bytes;  // from packageStart to the end of the ZIP comment
  uint32_t headerFlags = 0;
  uint32_t entryBase = 0;      // absolute
  uint32_t centralDirectory = 0;  // absolute
  uint32_t padding = 0;        // zero bytes before the directory
  std::vector<layout::ManifestEntry> manifest;
};

// Builds the package for `packageStart`; pads with zero bytes in front of
// the central directory until the package ends at `minEnd` or later.
bool BuildPackage(const PackageSpec& spec, uint32_t packageStart, uint32_t minEnd, BuiltPackage* out,
                  std::string* error);

// Sets the header's expectedLength slot.
void SetExpectedLength(BuiltPackage* p, uint32_t length);

}  // namespace mkpackage

#endif  // TOOLS_MKPACKAGE_PACKAGE_WRITER_H_
