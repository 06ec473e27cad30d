#include "engine/kest/system/free_space.h"

#include <gtest/gtest.h>

#include <string>

namespace kest {
namespace {

constexpr uint64_t kTiB = uint64_t(1) << 40;

TEST(FreeSpace, BytesSaturateInsteadOfWrapping) {
  struct Case {
    uint64_t bytes;
    uint32_t kb;
  } cases[] = {
      {0, 0},
      {1023, 0},
      {1024, 1},
      {uint64_t(3) << 30, 3u << 20},           // 3 GiB: above 2^31 bytes, plain
      {(uint64_t(2) << 40) - 1024, kMaxFreeKb},  // just below 2 TiB
      {2 * kTiB, kMaxFreeKb},                  // gave a negative figure
      {3 * kTiB, kMaxFreeKb},
      {4 * kTiB, kMaxFreeKb},                  // the 32-bit form gave 0
      {6 * kTiB, kMaxFreeKb},
      {~uint64_t(0), kMaxFreeKb},
  };
  for (const Case& c : cases) EXPECT_EQ(FreeKbFromBytes(c.bytes), c.kb) << c.bytes;
}

TEST(FreeSpace, ClusterForms) {
  struct Case {
    uint32_t spc, bps, freeClusters, kb;
  } cases[] = {
      {8, 512, 1000, 4000},                 // 4 KB clusters
      {1, 512, 3, 1},                       // half-kilobyte clusters round down
      {1, 256, 10, 2},                      // clusters below 512 bytes: 2560 bytes
      {3, 100, 7, 2},                       // not a multiple of 512: 2100 bytes
      {64, 512, 0xFFFFFFFFu, kMaxFreeKb},   // 32 KB x 4G clusters: 128 TiB
      {128, 4096, 8388608, kMaxFreeKb},     // 512 KB x 8M = 4 TiB, 0 before
      {128, 4096, 12582912, kMaxFreeKb},    // 6 TiB
      {128, 4096, 4095, 2096640},           // small count of large clusters
      {0, 512, 100, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FreeKbFromClusters(c.spc, c.bps, c.freeClusters), c.kb)
        << c.spc << " x " << c.bps << " x " << c.freeClusters;
}

TEST(FreeSpace, RootOfPath) {
  struct Case {
    const char* path;
    const char* root;  // nullptr: refused
  } cases[] = {
      {"C:", "C:\\"},
      {"C:\\", "C:\\"},
      {"C:\\Program Files\\Kest", "C:\\"},
      {"d:\\x", "d:\\"},
      {"\\\\server\\share\\one\\two", "\\\\server\\share\\"},
      {"\\\\server\\share", "\\\\server\\share\\"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"\\\\server", nullptr},
      {"\\\\server\\", nullptr},
      {"C", nullptr},
      {"", nullptr},
      {"ab\\cd", "ab\\"},
  };
  for (const Case& c : cases) {
    char root[260];
    bool ok = FreeSpaceRoot(c.path, root, sizeof root);
    EXPECT_EQ(ok, c.root != nullptr) << c.path;
    if (ok && c.root) {
      EXPECT_STREQ(root, c.root) << c.path;
    }
  }
  char small[4];
  EXPECT_FALSE(FreeSpaceRoot("C:\\x", small, 3));
  EXPECT_TRUE(FreeSpaceRoot("C:\\x", small, 4));
}

}  // namespace
}  // namespace kest
