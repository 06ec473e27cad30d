// Copies onto a drive that fills up (a 64 KB tmpfs that tiny_drive.sh
// mounts in a private mount namespace): a failed write never leaves a cut
// file behind, never replaces a file unbacked and never shortens a log.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "engine/kest/dll/core_seam.h"
#include "engine/kest/install/file_helpers.h"
#include "install_test_env.h"
#include "record_builder.h"

namespace kest {
namespace {

// Sources and scratch files lie in env_'s folder; only paths built on drive_ meet the full drive.
// Each test therefore chooses which part of the copy fails by what it places there.
class TinyDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* drive = getenv("QM_TINY_DRIVE");
    if (!drive) GTEST_SKIP() << "run by tiny_drive.sh";
    drive_ = drive;
    // The test's own name is the tag, which gives each test a separate scratch folder.
    env_.reset(new InstallTestEnv(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    seam::SetVariable("CMDLINE", "");
    seam::SetVariable("BACKUPDIR", "");
  }
  void TearDown() override {
    // After a skip there is no environment, and ctx() below would go through a null pointer.
    if (!env_) return;
    env_->ctx().errorCode = 0;
    env_.reset();
    seam::ReleaseRecordResources();
  }
  std::string drive_;
  std::unique_ptr<InstallTestEnv> env_;
};

TEST_F(TinyDrive, FailedCopyLeavesNoCutFile) {
  // 200 KB cannot fit on the 64 KB drive, so the copy must fail whatever the block size.
  std::string big(200 * 1024, 'b');
  WriteFileBytes(env_->Path("big.bin"), big);
  RecordSpec r;
  r.flags = 0x0040 | 0x0020;
  r.source = env_->Path("big.bin");
  r.destination = drive_ + "\\copy.bin";
  EXPECT_EQ(RunRecord(r), 0);  // the run ends through the error byte
  EXPECT_EQ(env_->ctx().errorCode, kErrorWrite);
  EXPECT_FALSE(FileExists(drive_ + "\\copy.bin"));
  WIN32_FIND_DATAA fd;
  // The new data may have been written under a temporary name first, so that name is searched for
  // as well.
  HANDLE h = FindFirstFileA((drive_ + "\\~QMH*.TMP").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << fd.cFileName;
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

TEST_F(TinyDrive, BackupCutShortLeavesTheDestination) {
  // Only the backup goes to the tiny drive. The 3 new bytes would fit at the destination, so the
  // failure comes from backing up the 200 KB of old ones.
  seam::SetVariable("BACKUPDIR", (drive_ + "\\bak").c_str());
  std::string old(200 * 1024, 'o');
  WriteFileBytes(env_->Path("dst.bin"), old);
  WriteFileBytes(env_->Path("src.bin"), "new");
  RecordSpec r;
  r.flags = 0x0040 | 0x0020;
  r.source = env_->Path("src.bin");
  r.destination = env_->Path("dst.bin");
  EXPECT_EQ(RunRecord(r), 0);
  EXPECT_EQ(env_->ctx().errorCode, kErrorWrite);
  // Without a complete backup this is the only copy of the old data, so it must be untouched.
  EXPECT_EQ(ReadFileBytes(env_->Path("dst.bin")), old);
  EXPECT_FALSE(FileExists(drive_ + "\\bak\\dst.bin"));
}

TEST_F(TinyDrive, FailedAppendKeepsTheLogWhole) {
  // 20 KB are on the drive already and 100 KB are to be added, so at most 44 KB fit and the append
  // breaks off part-way.
  std::string first(20 * 1024, 'f');
  WriteFileBytes(drive_ + "\\final.log", first);
  WriteFileBytes(env_->Path("run.log"), std::string(100 * 1024, 'r'));
  char source[256];
  lstrcpyA(source, env_->Path("run.log").c_str());
  // These are the flags that CloseInstallLog passes for its append, so the test covers the way a
  // finished log is stored.
  EXPECT_EQ(CopyOrBackupFile(source, (drive_ + "\\final.log").c_str(), false, 0, true, nullptr,
                             nullptr),
            kCopyTargetLocked);
  EXPECT_EQ(ReadFileBytes(drive_ + "\\final.log"), first);
}

}  // namespace
}  // namespace kest
