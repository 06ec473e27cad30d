// The package manifest and the script label map: the two text files that
// pass offsets between the package builder and the script compiler.
//
// Manifest, one line per record-addressed entry, in package order:
//   entry NAME start=U32 end=U32 size=U32 crc=0xXXXXXXXX date=U16 time=U16
// start/end relative to entryBase (stored size = end - start), size the
// uncompressed size, date/time DOS values; decimal except crc. Lines that
// start with '#' are comments.
//
// Label map, written by the script compiler:
//   label NAME OFFSET        (decimal script offset)
#ifndef STUB_LAYOUT_PACKAGE_MANIFEST_H_
#define STUB_LAYOUT_PACKAGE_MANIFEST_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace layout {

struct ManifestEntry {
  std::string name;
  uint32_t start = 0, end = 0, size = 0, crc = 0;
  uint16_t date = 0, time = 0;
};

struct Label {
  std::string name;
  uint32_t offset = 0;
};

// A name fit for both files and ZIP tools: 1..255 printable characters, no
// blank, no path separator or drive colon.
bool IsPlainEntryName(const std::string& name);

std::string FormatManifestLine(const ManifestEntry& e);

// Parse a whole text; false with "line N: reason" on the first bad line.
bool ParseManifest(const std::string& text, std::vector<ManifestEntry>* out, std::string* error);
bool ParseLabelMap(const std::string& text, std::vector<Label>* out, std::string* error);

}  // namespace layout

#endif  // STUB_LAYOUT_PACKAGE_MANIFEST_H_
