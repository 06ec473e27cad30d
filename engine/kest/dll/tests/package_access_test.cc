// The Abort/Retry wrapper around the stub's decompressor, and the disk
// prompt of a package of one file.
#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "engine/kest/dll/package_access.h"
#include "test_context.h"

namespace {

// Checks what ExtractPackageEntry leaves behind after failed attempts, and how the package file is
// read, prompted for and positioned. The stub's decompressor is replaced by a list of attempts
// that ScriptInflate takes in order, while a DialogDriver answers the Abort/Retry box from its own
// thread. The junk has 5000 bytes and the good entry 25, so remains of a failed attempt would show
// behind the good text.
const std::string kJunk(5000, 'J');  // the failed attempt, longer than the entry
const std::string kGood = "the whole entry, inflated";

// Writes its bytes before it sets the error, so the wrapper has a partly written target to undo.
TestContext::Attempt Damaged() {
  return [](StubContext& c, int32_t out) {
    EmitBytes(c, out, kJunk);
    c.errorCode = kErrorDamaged;
  };
}
// Does not touch errorCode: the 0 expected after a retry has to come from the wrapper clearing the
// earlier error.
TestContext::Attempt Whole() {
  return [](StubContext& c, int32_t out) { EmitBytes(c, out, kGood); };
}

TEST(ExtractPackageEntry, RetryRewritesTheFileFromItsStart) {
  TestContext t;
  t.ctx().headerFlags = 1u << 16;
  t.ctx().readOffset = 1234;
  std::string path = TempPath("kest_retry_file.bin");
  int32_t out = kest::CreateOutputFile(path.c_str());
  ASSERT_NE(out, -1);
  TestContext::ScriptInflate({Damaged(), Whole()});
  DialogDriver driver({{"Install", 3}});  // Retry
  kest::ExtractPackageEntry(-1, out, 100, nullptr);
  driver.Join();
  kest::CloseOutputFile(out);
  EXPECT_EQ(TestContext::Calls(), 2);
  EXPECT_EQ(t.ctx().errorCode, 0);
  EXPECT_EQ(ReadWholeFile(path), kGood);  // nothing of the failed attempt
  // Progress counts the good attempt alone, 25 bytes and not 5025, so that a retry does not push
  // the progress too far.
  EXPECT_EQ(t.ctx().progressBytes, int32_t(kGood.size()));
  EXPECT_EQ(t.ctx().readOffset, 1234);
  DeleteFileA(path.c_str());
}

TEST(ExtractPackageEntry, RetryRefillsMemoryFromTheStartOfTheBlock) {
  TestContext t;
  // There is room for both attempts one after the other, so a retry that failed to go back to the
  // start would show as wrong bytes and not write past the block.
  std::string block(kJunk.size() + kGood.size(), '.');
  uint8_t* start = reinterpret_cast<uint8_t*>(&block[0]);
  t.ctx().memoryTarget = start;
  TestContext::ScriptInflate({Damaged(), Whole()});
  DialogDriver driver({{"Install", 3}});
  kest::ExtractPackageEntry(-1, 0, 100, nullptr);
  driver.Join();
  EXPECT_EQ(block.substr(0, kGood.size()), kGood);
  // The target moves on by the 25 good bytes only, ready for whatever follows the entry.
  EXPECT_EQ(t.ctx().memoryTarget, start + kGood.size());
}

// A good second attempt is waiting in the list, so the call count of 1 shows that Abort really
// ends the extraction. The 5000 bytes already written must be cut from the file.
TEST(ExtractPackageEntry, AbortKeepsTheErrorAndLeavesNoBytes) {
  TestContext t;
  std::string path = TempPath("kest_abort_file.bin");
  int32_t out = kest::CreateOutputFile(path.c_str());
  TestContext::ScriptInflate({Damaged(), Whole()});
  DialogDriver driver({{"Install", 1}});  // Abort
  kest::ExtractPackageEntry(-1, out, 100, nullptr);
  const auto& seen = driver.Join();
  kest::CloseOutputFile(out);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "An I/O error occurred while installing a file.");
  EXPECT_EQ(seen[0].buttonTexts, (std::vector<std::string>{"Abort", "Retry"}));
  EXPECT_EQ(TestContext::Calls(), 1);
  EXPECT_EQ(t.ctx().errorCode, kErrorDamaged);
  EXPECT_EQ(ReadWholeFile(path), "");
  DeleteFileA(path.c_str());
}

TEST(ExtractPackageEntry, SilentRunAbortsAndStartUpDoesNotRetry) {
  {
    TestContext t;
    t.ctx().silent = 1;
    TestContext::ScriptInflate({Damaged(), Whole()});
    // No driver is running, so a dialog in the silent run would block the test here.
    kest::ExtractPackageEntry(-1, 0, 0, nullptr);
    EXPECT_EQ(TestContext::Calls(), 1);
    EXPECT_EQ(t.ctx().errorCode, kErrorDamaged);
  }
  {
    TestContext t;
    t.UseMessageTable(false);  // before the script header: nothing to retry with
    TestContext::ScriptInflate({Damaged(), Whole()});
    DialogDriver driver({{"Installation Aborted!", 1}});
    kest::ExtractPackageEntry(-1, 0, 0, nullptr);
    const auto& seen = driver.Join();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Internal Error");
    // The one button of this box leads to no second attempt, although a good one is waiting.
    EXPECT_EQ(TestContext::Calls(), 1);
  }
}

TEST(DiskPrompt, OneVolumePackageThatEndsEarlyIsDamaged) {
  TestContext t;
  std::string path = TempPath("kest_volume.bin");
  kest::CloseOutputFile(kest::CreateOutputFile(path.c_str()));
  t.ctx().packageFile = int32_t(_lopen(path.c_str(), OF_READ));
  ASSERT_NE(t.ctx().packageFile, -1);
  EXPECT_EQ(DiskPrompt(0, 0), 1);  // nothing missing
  EXPECT_EQ(t.ctx().errorCode, 0);
  // The return value is 1 both with and without missing bytes; only cancelRequested and errorCode
  // tell the damaged package apart.
  EXPECT_EQ(DiskPrompt(100, 100), 1);
  EXPECT_EQ(t.ctx().cancelRequested, kCancelReadFailure);
  EXPECT_EQ(t.ctx().errorCode, kErrorDamaged);
  // The file has to be closed before it can be deleted, and the handle in the context goes back to
  // -1.
  kest::ClosePackageFile();
  EXPECT_EQ(t.ctx().packageFile, -1);
  DeleteFileA(path.c_str());
}

// The file holds ten bytes. With volumeBase left alone, readOffset 4 is the position itself, and
// 10 is exactly the end of the file.
TEST(SeekPackage, OutsideTheVolumeLeavesTheFileAtItsEnd) {
  TestContext t;
  std::string path = TempPath("kest_seek.bin");
  int32_t w = kest::CreateOutputFile(path.c_str());
  FileWrite(w, "0123456789", 10);
  kest::CloseOutputFile(w);
  t.ctx().packageFile = int32_t(_lopen(path.c_str(), OF_READ));
  t.ctx().readOffset = 4;
  kest::SeekPackage();
  EXPECT_EQ(_llseek(HFILE(t.ctx().packageFile), 0, FILE_CURRENT), 4);
  t.ctx().readOffset = 10;
  kest::SeekPackage();
  EXPECT_EQ(_llseek(HFILE(t.ctx().packageFile), 0, FILE_CURRENT), 10);
  t.ctx().readOffset = 12;
  // readOffset counts over the whole package, so the base of the volume is taken off: 12 - 5 = 7.
  t.ctx().volumeBase = 5;  // offset 7 of this volume
  kest::SeekPackage();
  EXPECT_EQ(_llseek(HFILE(t.ctx().packageFile), 0, FILE_CURRENT), 7);
  kest::ClosePackageFile();
  DeleteFileA(path.c_str());
}

}  // namespace
