// Puts the setup executable together: the launcher with a new resource
// section that holds the resources, the stub image (with its size patched
// in) and the package; or, without a launcher, the stub with the package
// behind it. Checks every rule the launcher's scan and copy depend on.
#ifndef TOOLS_MKPACKAGE_SETUP_BUILDER_H_
#define TOOLS_MKPACKAGE_SETUP_BUILDER_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/mkpackage/package_writer.h"
#include "tools/mkpackage/pe_resources.h"

namespace mkpackage {

struct SetupInputs {
  bool withLauncher = true;
  std::vector<uint8_t> launcher;  // unused without a launcher
  std::vector<uint8_t> stub;
  VersionInfo version;
  std::vector<IconImage> icons = DefaultIcons();
  PackageSpec package;
  bool setExpectedLength = false;
};

struct SetupResult {
  std::vector<uint8_t> file;
  uint32_t imageOffset = 0;
  uint32_t stubImageSize = 0;
  uint32_t packageStart = 0;
  BuiltPackage package;
};

// Patches the stub's size marker with the stub's own file size. False when
// the stub is no executable, is too big for the launcher's copy, or does not
// hold exactly one marker.
bool PatchStubSize(std::vector<uint8_t>* stub, std::string* error);

bool BuildSetup(const SetupInputs& in, SetupResult* out, std::string* error);

// Manifest text: comment lines with the file's figures, then the entries.
std::string ManifestText(const SetupResult* setup, const std::vector<layout::ManifestEntry>& entries);

}  // namespace mkpackage

#endif  // TOOLS_MKPACKAGE_SETUP_BUILDER_H_
