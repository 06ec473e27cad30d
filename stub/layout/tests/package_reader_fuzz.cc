// Any bytes as a setup file, in both forms, and as a manifest and label map.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "stub/layout/package_manifest.h"
#include "stub/layout/package_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  std::string error;
  for (layout::PackageForm form : {layout::PackageForm::kStub, layout::PackageForm::kLauncher}) {
    layout::Package pkg;
    if (!layout::ReadPackage(file, form, &pkg, &error)) continue;
    // Whatever lies behind entryBase, read as one record-addressed entry.
    layout::ReadEntry e;
    uint32_t rest = uint32_t(file.size() - pkg.entryBase);
    layout::ReadRecordEntry(file, pkg, 0, rest, -1, &e, &error);
  }
  std::string text(data, data + size);
  std::vector<layout::ManifestEntry> m;
  layout::ParseManifest(text, &m, &error);
  std::vector<layout::Label> l;
  layout::ParseLabelMap(text, &l, &error);
  return 0;
}
