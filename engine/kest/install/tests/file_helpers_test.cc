/*
 * Runs the file helpers on real files and checks their results, the contents left behind and the
 * engine state they touch. Each test gets a working folder from an InstallTestEnv, whose context
 * carries the progress, cancel and error figures. CopyOrBackupFile takes its source in a writable
 * 256-byte buffer, because a backup hands the chosen name back in it. Cancel, error and BACKUPDIR
 * are shared state, so a test that sets one sets it back.
 */
#include "engine/kest/install/file_helpers.h"

#include <gtest/gtest.h>

#include "engine/kest/dll/core_seam.h"
#include "install_test_env.h"

namespace kest {
namespace {

// Byte i is seed + 7 * i cut to eight bits: 'a' (97) is followed by 104 and 111. As 7 is odd, the
// pattern passes through 256 different bytes before it repeats.
std::string Filled(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(seed + i * 7);
  return s;
}

// The bar must advance by exactly the progress asked for, whether that is below, equal to or above
// the file's length; the empty file still advances it by 7.
TEST(CopyOrBackupFile, CopiesWithCrcSizeAndExactProgress) {
  InstallTestEnv env("copy");
  struct Case {
    size_t length;
    uint32_t progress;
  } cases[] = {{150, 100}, {150, 0}, {0x20000, 0x30000}, {0, 7}, {0xF000, 0xF000}};
  for (const Case& c : cases) {
    std::string data = Filled(c.length, 'a');
    WriteFileBytes(env.Path("src.bin"), data);
    char source[256];
    lstrcpyA(source, env.Path("src.bin").c_str());
    // Neither folder exists in the first round, so the copy has to make both. Later rounds write
    // over the last target, and the empty case shows that longer old contents are cut off.
    std::string target = env.Path("deep\\er\\dst.bin");
    env.ctx().progressBytes = 1000;
    // Both start at 1, so the zeros expected for the empty file must really have been written.
    uint32_t crc = 1, size = 1;
    ASSERT_EQ(CopyOrBackupFile(source, target.c_str(), false, c.progress, false, &crc, &size),
              kCopyDone);
    EXPECT_EQ(ReadFileBytes(target), data) << c.length;
    EXPECT_EQ(size, c.length);
    EXPECT_EQ(crc, c.length ? TestCrc(data) : 0u) << c.length;
    EXPECT_EQ(env.ctx().progressBytes, int32_t(1000 + c.progress)) << c.length;
    // The lesser of length and progress: 150 with 100 gives 100, 0x20000 with 0x30000 gives
    // 0x20000. No round resets the figure here, so a copy must begin it anew.
    EXPECT_EQ(uint32_t(env.ctx().bytesWritten), c.length < c.progress ? c.length : c.progress);
  }
}

// A DOS time counts seconds in steps of two (0x6B2D is 13:25:26). A source stamped on such a step
// loses nothing in the conversion, so the times can be compared for exact equality.
TEST(CopyOrBackupFile, KeepsTheSourceDateInDosSteps) {
  InstallTestEnv env("date");
  WriteFileBytes(env.Path("s"), "abc");
  HANDLE h = CreateFileA(env.Path("s").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  FILETIME local, utc;
  DosDateTimeToFileTime(0x3A21, 0x6B2D, &local);
  LocalFileTimeToFileTime(&local, &utc);
  SetFileTime(h, nullptr, nullptr, &utc);
  CloseHandle(h);
  char source[256];
  lstrcpyA(source, env.Path("s").c_str());
  ASSERT_EQ(CopyOrBackupFile(source, env.Path("t").c_str(), false, 0, false, nullptr, nullptr),
            kCopyDone);
  WIN32_FILE_ATTRIBUTE_DATA a;
  ASSERT_TRUE(GetFileAttributesExA(env.Path("t").c_str(), GetFileExInfoStandard, &a));
  EXPECT_EQ(CompareFileTime(&a.ftLastWriteTime, &utc), 0);
}

TEST(CopyOrBackupFile, BackupNumbers) {
  InstallTestEnv env("backup");
  seam::SetVariable("BACKUPDIR", env.Path("bak").c_str());
  WriteFileBytes(env.Path("a.txt"), "new");
  // The buffer is filled on each call, since the last one replaced the path in it; otherwise the
  // backup itself would be the next source.
  auto backup = [&]() {
    char source[256];
    lstrcpyA(source, env.Path("a.txt").c_str());
    EXPECT_EQ(CopyOrBackupFile(source, nullptr, true, 0, false, nullptr, nullptr), kCopyDone);
    return std::string(source);
  };
  EXPECT_EQ(backup(), env.Path("bak\\a.txt"));
  EXPECT_EQ(backup(), env.Path("bak\\a.001"));
  // With the plain name and 001 to 009 taken, the first free number is 10, written with three
  // digits.
  for (int n = 2; n <= 9; ++n) WriteFileBytes(env.Path("bak\\a.00" + std::to_string(n)), "x");
  EXPECT_EQ(backup(), env.Path("bak\\a.010"));
  // Every number taken: 999 is overwritten.
  for (int n = 11; n <= 999; ++n) {
    char name[16];
    wsprintfA(name, "a.%03d", n);
    WriteFileBytes(env.Path(std::string("bak\\") + name), "old");
  }
  EXPECT_EQ(backup(), env.Path("bak\\a.999"));
  EXPECT_EQ(ReadFileBytes(env.Path("bak\\a.999")), "new");
  // A dot in the backup folder's name only: the number is appended.
  seam::SetVariable("BACKUPDIR", env.Path("b.k").c_str());
  WriteFileBytes(env.Path("noext"), "n");
  char source[256];
  lstrcpyA(source, env.Path("noext").c_str());
  ASSERT_EQ(CopyOrBackupFile(source, nullptr, true, 0, false, nullptr, nullptr), kCopyDone);
  // The first backup took the plain name noext, so this one needs a number; the source path must
  // be put back first.
  lstrcpyA(source, env.Path("noext").c_str());
  ASSERT_EQ(CopyOrBackupFile(source, nullptr, true, 0, false, nullptr, nullptr), kCopyDone);
  EXPECT_STREQ(source, env.Path("b.k\\noext.001").c_str());
  seam::SetVariable("BACKUPDIR", "");
}

// A missing source and a target folder that cannot be made give the same result,
// kCopySourceFailed. An existing target that cannot be opened gives kCopyTargetLocked, in plain
// and append mode alike.
TEST(CopyOrBackupFile, FailureResults) {
  InstallTestEnv env("fail");
  char source[256];
  lstrcpyA(source, env.Path("missing").c_str());
  EXPECT_EQ(CopyOrBackupFile(source, env.Path("t").c_str(), false, 0, false, nullptr, nullptr),
            kCopySourceFailed);
  WriteFileBytes(env.Path("s"), "data");
  lstrcpyA(source, env.Path("s").c_str());
  // The target's folder cannot be made (a file stands in its place).
  WriteFileBytes(env.Path("file"), "f");
  EXPECT_EQ(CopyOrBackupFile(source, env.Path("file\\t").c_str(), false, 0, false, nullptr,
                             nullptr),
            kCopySourceFailed);
  // The target exists and is held without sharing.
  WriteFileBytes(env.Path("held"), "keep");
  HANDLE h = CreateFileA(env.Path("held").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CopyOrBackupFile(source, env.Path("held").c_str(), false, 0, false, nullptr,
                             nullptr),
            kCopyTargetLocked);
  EXPECT_EQ(CopyOrBackupFile(source, env.Path("held").c_str(), false, 0, true, nullptr, nullptr),
            kCopyTargetLocked);
  // Closed before the read, which the unshared handle would block.
  CloseHandle(h);
  EXPECT_EQ(ReadFileBytes(env.Path("held")), "keep");
}

// A cancelled copy still returns kCopyDone, so a caller must ask CopyStopped() before it uses the
// target. A plain copy does not preserve the older contents of a target it deletes.
TEST(CopyOrBackupFile, CancelDeletesTheTarget) {
  InstallTestEnv env("cancel");
  WriteFileBytes(env.Path("s"), Filled(0x30000, 'q'));
  WriteFileBytes(env.Path("t"), "old target");
  char source[256];
  lstrcpyA(source, env.Path("s").c_str());
  env.ctx().cancelRequested = kCancelUser;
  EXPECT_EQ(CopyOrBackupFile(source, env.Path("t").c_str(), false, 0, false, nullptr, nullptr),
            kCopyDone);
  EXPECT_TRUE(CopyStopped());
  EXPECT_FALSE(FileExists(env.Path("t")));
  env.ctx().cancelRequested = kCancelNone;
}

TEST(CopyOrBackupFile, AppendNeverLosesAnExistingFile) {
  InstallTestEnv env("append");
  WriteFileBytes(env.Path("run.log"), "second run\r\n");
  WriteFileBytes(env.Path("final.log"), "first run\r\n");
  char source[256];
  lstrcpyA(source, env.Path("run.log").c_str());
  ASSERT_EQ(CopyOrBackupFile(source, env.Path("final.log").c_str(), false, 0, true, nullptr,
                             nullptr),
            kCopyDone);
  EXPECT_EQ(ReadFileBytes(env.Path("final.log")), "first run\r\nsecond run\r\n");
  // A missing final file is created.
  ASSERT_EQ(CopyOrBackupFile(source, env.Path("new\\final.log").c_str(), false, 0, true, nullptr,
                             nullptr),
            kCopyDone);
  EXPECT_EQ(ReadFileBytes(env.Path("new\\final.log")), "second run\r\n");
  // Cut short: the existing file is left at its old length, and the caller
  // is told.
  env.ctx().errorCode = kErrorWrite;
  EXPECT_EQ(CopyOrBackupFile(source, env.Path("final.log").c_str(), false, 0, true, nullptr,
                             nullptr),
            kCopyTargetLocked);
  env.ctx().errorCode = kErrorNone;
  EXPECT_EQ(ReadFileBytes(env.Path("final.log")), "first run\r\nsecond run\r\n");
  // A read-only final log is not emptied either.
  SetFileAttributesA(env.Path("final.log").c_str(), FILE_ATTRIBUTE_READONLY);
  CopyOrBackupFile(source, env.Path("final.log").c_str(), false, 0, true, nullptr, nullptr);
  EXPECT_NE(ReadFileBytes(env.Path("final.log")).find("first run"), std::string::npos);
}

TEST(MakeTempName, NeverAnExistingFile) {
  InstallTestEnv env("tempname");
  std::string dest = env.Path("a.dll");
  char first[256];
  ASSERT_TRUE(MakeTempName(first, dest.c_str()));
  std::string name = first;
  ASSERT_EQ(name.substr(0, env.dir().size() + 5), env.dir() + "\\~QMH");
  ASSERT_EQ(name.substr(name.size() - 4), ".TMP");
  // The next names are taken already: they are passed over.
  unsigned n = std::stoul(name.substr(env.dir().size() + 5, 4), nullptr, 16);
  for (unsigned k = n + 1; k <= n + 5; ++k) {
    char taken[32];
    wsprintfA(taken, "~QMH%04x.TMP", k);
    WriteFileBytes(env.Path(taken), "t");
  }
  char next[256];
  ASSERT_TRUE(MakeTempName(next, dest.c_str()));
  EXPECT_FALSE(FileExists(next));
  char expected[32];
  wsprintfA(expected, "~QMH%04x.TMP", n + 6);
  EXPECT_EQ(std::string(next), env.Path(expected));
  // The temporary name would need 3 + 250 + 1 + 12 = 266 characters, over the 255 that fit. The
  // buffer is emptied, so the earlier name does not stay in it.
  std::string tooLong = "C:\\" + std::string(250, 'x') + "\\a.dll";
  EXPECT_FALSE(MakeTempName(next, tooLong.c_str()));
  EXPECT_STREQ(next, "");
}

// Builds an MZ header whose field at 0x3C says where the signature stands. A length below 0x40 has
// no room for that field, so offset is then dropped.
std::string Header(uint32_t offset, size_t length) {
  std::string s(length, '\0');
  if (length >= 2) s[0] = 'M', s[1] = 'Z';
  if (length >= 0x40) memcpy(&s[0x3C], &offset, 4);
  return s;
}

// Two letters decide: PE and LE count as Win32, NE does not. Adding a literal to a string stops at
// its first NUL, so the PE case appends two bytes, and two are enough. Files too short for their
// header or signature give 0.
TEST(IsWin32Executable, Table) {
  InstallTestEnv env("exe");
  struct Case {
    const char* what;
    std::string bytes;
    int32_t result;
  } cases[] = {
      {"PE", Header(0x40, 0x40) + "PE\0\0", 1},
      {"LE", Header(0x80, 0x80) + "LE", 1},
      {"NE", Header(0x40, 0x40) + "NE", 0},
      {"no MZ", std::string(0x50, 'x'), 0},
      {"shorter than the header", Header(0x40, 0x20), 0},
      {"offset past the end", Header(0x1000, 0x40) + "PE", 0},
      {"signature cut", Header(0x40, 0x40) + "P", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    WriteFileBytes(env.Path("f"), c.bytes);
    EXPECT_EQ(IsWin32Executable(env.Path("f").c_str()), c.result) << c.what;
  }
  EXPECT_EQ(IsWin32Executable(env.Path("missing").c_str()), 0);
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  EXPECT_EQ(IsWin32Executable(self), 1);
}

TEST(CreateDirectoryChain, CreatesEveryFolderBeforeTheLastBackslash) {
  InstallTestEnv env("chain");
  CreateDirectoryChain(env.Path("A\\B\\f.txt").c_str());
  EXPECT_TRUE(FileExists(env.Path("A\\B")));
  EXPECT_FALSE(FileExists(env.Path("A\\B\\f.txt")));
  CreateDirectoryChain(env.Path("C\\D\\").c_str());
  EXPECT_TRUE(FileExists(env.Path("C\\D")));
  CreateDirectoryWithParents(env.Path("E\\F").c_str());
  EXPECT_TRUE(FileExists(env.Path("E\\F")));
}

}  // namespace
}  // namespace kest
