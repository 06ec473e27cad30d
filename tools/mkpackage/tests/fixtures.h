// Small stand-ins for the launcher and the stub, made in the test: the
// builder only reads the launcher's headers and the stub's marker.
#ifndef TOOLS_MKPACKAGE_TESTS_FIXTURES_H_
#define TOOLS_MKPACKAGE_TESTS_FIXTURES_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "stub/layout/package_layout.h"

namespace fixtures {

struct LauncherShape {
  uint32_t codeSize = 512;        // raw size of the one section, a multiple of 512
  std::string codeBytes;          // placed at the start of the section
  bool withResources = false;     // resource directory already set
  uint16_t fileAlignment = 512;
};

inline std::vector<uint8_t> MakeLauncher(const LauncherShape& s = LauncherShape()) {
  using layout::WriteU16;
  using layout::WriteU32;
  std::vector<uint8_t> f(512 + s.codeSize, 0);
  const uint8_t dos[] = {'M', 'Z', 0x90, 0x00, 0x03};
  std::copy(dos, dos + 5, f.begin());
  WriteU32(&f[0x3C], 0x80);
  uint8_t* pe = &f[0x80];
  std::copy("PE\0\0", "PE\0\0" + 4, pe);
  WriteU16(pe + 4, 0x14C);
  WriteU16(pe + 6, 1);
  WriteU16(pe + 20, 224);
  WriteU16(pe + 22, 0x0102);
  uint8_t* opt = pe + 24;
  WriteU16(opt, 0x10B);
  WriteU32(opt + 16, 0x1000);  // entry
  WriteU32(opt + 32, 4096);
  WriteU32(opt + 36, s.fileAlignment);
  WriteU32(opt + 56, 0x1000 + ((s.codeSize + 4095) / 4096) * 4096);
  WriteU32(opt + 60, 512);
  WriteU32(opt + 92, 16);
  if (s.withResources) WriteU32(opt + 96 + 16, 0x5000), WriteU32(opt + 96 + 20, 16);
  uint8_t* sec = opt + 224;
  std::copy(".text\0\0\0", ".text\0\0\0" + 8, sec);
  WriteU32(sec + 8, s.codeSize);
  WriteU32(sec + 12, 0x1000);
  WriteU32(sec + 16, s.codeSize);
  WriteU32(sec + 20, 512);
  WriteU32(sec + 36, 0x60000020);
  std::copy(s.codeBytes.begin(), s.codeBytes.end(), f.begin() + 512);
  return f;
}

// A stub image of `size` bytes with `markers` size markers.
inline std::vector<uint8_t> MakeStub(uint32_t size = 3000, int markers = 1) {
  std::vector<uint8_t> s(size, 0);
  const uint8_t sig[] = {'M', 'Z', 0x90, 0x00, 0x03};
  std::copy(sig, sig + 5, s.begin());
  for (uint32_t i = 64; i < size; ++i) s[i] = uint8_t(i * 7);
  for (int m = 0; m < markers; ++m) {
    uint32_t at = 200 + 100 * uint32_t(m);
    std::copy(layout::kStubSizeTag, layout::kStubSizeTag + layout::kStubSizeTagLength, s.begin() + at);
    layout::WriteU32(&s[at + layout::kStubSizeTagLength], 0);
  }
  return s;
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Compressible but not trivial.
inline std::vector<uint8_t> Sample(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = (i % 3) ? uint8_t('a' + (x >> 16) % 6) : uint8_t(x >> 24);
  }
  return v;
}

}  // namespace fixtures

#endif  // TOOLS_MKPACKAGE_TESTS_FIXTURES_H_
