// The resources of the setup executable: an icon, its group, a version
// block and the raw-data resource 101, which is the first 32 bytes of the
// stub image that follows the resources. Nothing in the system reads them;
// the shell shows the icon and the version.
#ifndef TOOLS_MKPACKAGE_PE_RESOURCES_H_
#define TOOLS_MKPACKAGE_PE_RESOURCES_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace mkpackage {

struct VersionInfo {
  uint16_t version[4] = {1, 0, 0, 0};
  std::string companyName = "";
  std::string fileDescription = "Setup";
  std::string productName = "Setup";
  std::string originalFilename = "SETUP.EXE";
};

// "a.b.c.d" (1 to 4 parts, each 0..65535).
bool ParseVersion(const std::string& s, uint16_t out[4]);

// VS_VERSIONINFO with the fixed part, a US-English string table and the
// translation entry.
std::vector<uint8_t> BuildVersionBlock(const VersionInfo& v);

// One image of an icon, as an .ico file and the icon resource hold it.
struct IconImage {
  uint8_t width = 0, height = 0, colors = 0;
  uint16_t planes = 0, bitCount = 0;
  std::vector<uint8_t> data;
};

// The built-in icon: one 16 x 16, 16-colour image.
std::vector<IconImage> DefaultIcons();

// The images of an .ico file; false with a reason when it is not one or
// an image lies outside it.
bool ParseIcoFile(const std::vector<uint8_t>& file, std::vector<IconImage>* out, std::string* error);

// The group directory naming icon ids 1..n.
std::vector<uint8_t> BuildIconGroup(const std::vector<IconImage>& icons);

// Resource section contents from its start up to (not including) the stub
// image. `sectionRva` is the section's RVA; the stub image will start at
// section offset `*stubAt` (aligned), which resource 101 points at.
std::vector<uint8_t> BuildResourceArea(const VersionInfo& v, const std::vector<IconImage>& icons,
                                       uint32_t sectionRva, uint32_t* stubAt);

}  // namespace mkpackage

#endif  // TOOLS_MKPACKAGE_PE_RESOURCES_H_
