// Compiled without the C++ library: the stub includes the layout this way.
#include "stub/layout/package_layout.h"

extern "C" uint32_t LayoutFreestandingCheck(const uint8_t* p) {
  layout::PackageHeader h;
  layout::ReadHeaderFixedPart(p, &h);
  uint32_t d = 0;
  layout::EntryDataLength((h.headerFlags & layout::HeaderFlags::kZipEntries) != 0,
                          h.entrySizes.scriptStored, 0, &d);
  layout::PackageEntry e;
  layout::ReadLocalHeader(p, &e);
  return d + e.nameLength + layout::SlotValue(h.entrySizes, layout::kBitmapSizeSlot);
}
