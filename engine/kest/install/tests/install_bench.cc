// Figures, not checks: CopyOrBackupFile against the system's CopyFileA on
// 100 MB, and a wildcard record over 2,000 small files.
#include <gtest/gtest.h>

#include <stdio.h>

#include "engine/kest/dll/core_seam.h"
#include "engine/kest/install/file_helpers.h"
#include "install_test_env.h"
#include "record_builder.h"

namespace kest {
namespace {

// The counter runs in ticks, so the difference is divided by the ticks per second: 5,000,000 ticks
// at 10,000,000 a second are 0.5 s.
double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

// No time is asserted, so a slow machine cannot fail this. The first figure includes computing the
// CRC, which CopyFileA does not do.
TEST(InstallBench, CopyAgainstCopyFile) {
  InstallTestEnv env("bench_copy");
  std::string big(100u << 20, '\0');
  // One byte in each 4,096 gets the low byte of its block's number: 1 in block 1, and 1 again in
  // block 257.
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = char(i >> 12);
  WriteFileBytes(env.Path("big.bin"), big);
  big.clear();
  char source[256];
  lstrcpyA(source, env.Path("big.bin").c_str());
  LARGE_INTEGER t0, t1, t2;
  uint32_t crc = 0, size = 0;
  QueryPerformanceCounter(&t0);
  ASSERT_EQ(CopyOrBackupFile(source, env.Path("a.bin").c_str(), false, 100u << 20, false, &crc,
                             &size),
            kCopyDone);
  QueryPerformanceCounter(&t1);
  ASSERT_TRUE(CopyFileA(source, env.Path("b.bin").c_str(), FALSE));
  QueryPerformanceCounter(&t2);
  EXPECT_EQ(size, 100u << 20);
  printf("100 MB: CopyOrBackupFile with CRC %.2f s, CopyFileA %.2f s\n", Seconds(t0, t1),
         Seconds(t1, t2));
}

TEST(InstallBench, WildcardOfTwoThousandFiles) {
  InstallTestEnv env("bench_tree");
  seam::SetVariable("CMDLINE", "");
  CreateDirectoryA(env.Path("src").c_str(), nullptr);
  for (int i = 0; i < 2000; ++i) {
    char name[32];
    wsprintfA(name, "src\\f%04d.txt", i);
    // Sizes run from 200 to 499 bytes and start over at every 300th file.
    WriteFileBytes(env.Path(name), std::string(200 + i % 300, 'x'));
  }
  RecordSpec r;
  r.flags = 0x8000 | 0x0040 | 0x0020;
  r.destination = env.Path("dst");
  r.source = env.Path("src\\*.*");
  LARGE_INTEGER t0, t1;
  QueryPerformanceCounter(&t0);
  ASSERT_EQ(RunRecord(r), 0);
  QueryPerformanceCounter(&t1);
  EXPECT_TRUE(FileExists(env.Path("dst\\f1999.txt")));
  // Made after t1 is taken, so the folder's creation counts towards the plain copies.
  CreateDirectoryA(env.Path("plain").c_str(), nullptr);
  LARGE_INTEGER t2;
  for (int i = 0; i < 2000; ++i) {
    char from[32], to[32];
    wsprintfA(from, "src\\f%04d.txt", i);
    wsprintfA(to, "plain\\f%04d.txt", i);
    CopyFileA(env.Path(from).c_str(), env.Path(to).c_str(), FALSE);
  }
  QueryPerformanceCounter(&t2);
  printf("wildcard record over 2,000 small files: %.2f s (CopyFileA of each: %.2f s)\n",
         Seconds(t0, t1), Seconds(t1, t2));
  // InstallRecordTest does this in TearDown; a plain TEST has to do it itself.
  seam::ReleaseRecordResources();
}

}  // namespace
}  // namespace kest
