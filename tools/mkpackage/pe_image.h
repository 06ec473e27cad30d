// The launcher executable as the builder changes it: one new resource
// section appended behind its last section, with the resource data
// directory, the image size and the section count set to match.
#ifndef TOOLS_MKPACKAGE_PE_IMAGE_H_
#define TOOLS_MKPACKAGE_PE_IMAGE_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace mkpackage {

struct LauncherImage {
  std::vector<uint8_t> bytes;
  uint32_t sectionTableEnd = 0;  // file offset behind the last section header
  uint32_t newSectionOffset = 0; // file offset of the section to append
  uint32_t newSectionRva = 0;
  uint32_t optionalHeader = 0;   // file offset
  uint16_t sectionCount = 0;
};

// Checks that `bytes` is a 32-bit PE executable with 512-byte file
// alignment, no resources, no certificate, nothing behind its last section
// and room for one more section header.
bool ParseLauncher(std::vector<uint8_t> bytes, LauncherImage* out, std::string* error);

// Appends `section` (its data starts at newSectionOffset) as ".rsrc", with
// the resource directory covering its first `resourceSize` bytes. The file
// is padded to the file alignment. Checksum 0.
std::vector<uint8_t> AppendResourceSection(const LauncherImage& image, const std::vector<uint8_t>& section,
                                           uint32_t resourceSize);

}  // namespace mkpackage

#endif  // TOOLS_MKPACKAGE_PE_IMAGE_H_
