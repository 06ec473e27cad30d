// Setup files for the stub's Wine tests, made here: a package with the
// billboard bitmap, the script, the engine and one more entry, behind a
// patched copy of the stub (the stub-only form) or behind a prefix that
// stands for the launcher (the launcher form, run through a stub copy).
#ifndef STUB_TESTS_STUB_PACKAGE_FIXTURE_H_
#define STUB_TESTS_STUB_PACKAGE_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "stub/tests/raw_deflate.h"

using Bytes = std::vector<uint8_t>;

struct PackageSpec {
  uint32_t headerFlags;  // set by the constructor: ZIP mode, counting, mode 2
  int16_t gradient[6] = {128, 0, 255, -128, 0, -255};
  std::string face = "MS Sans Serif", title = "Zib Setup Test",
              status = "Initializing Kest Installation Wizard...";
  Bytes bitmap, script, engine, next;
  uint32_t expectedLength = 0;
  bool expectedLengthIsFileLength = false;
  // Damage: a wrong CRC in the entry's local header.
  bool badBitmapCrc = false, badScriptCrc = false, badEngineCrc = false;
  PackageSpec();
};

// Where the entries went, as absolute offsets in the setup file.
struct PackageGeometry {
  uint32_t packageStart = 0;
  uint32_t firstEntry = 0;     // behind the header
  uint32_t nextEntry = 0;      // the entry behind the engine
  uint32_t dataBytes = 0;      // DEFLATE bytes of bitmap, script and engine
  uint32_t nextStored = 0;
  uint32_t scriptCrc = 0, nextCrc = 0;
};

Bytes ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const Bytes& bytes);
uint32_t CrcOf(const Bytes& data);

// A bottom-up packed DIB: `bits` 8 (palette of `colours`) or 24; the upper
// half is `top`, the lower half `bottom` (RGB).
Bytes MakeBitmap(int width, int height, int bits, uint32_t top, uint32_t bottom);

// The stub image with its size patched in behind its one size tag; empty
// when the image has no tag or more than one.
Bytes PatchedStub(const Bytes& stub);

// The package of `spec` for a file in which it starts at `packageStart`.
Bytes BuildPackage(const PackageSpec& spec, uint32_t packageStart, PackageGeometry* g);

#endif  // STUB_TESTS_STUB_PACKAGE_FIXTURE_H_
