// The Install File record in-process under Wine: package entries and path
// sources, the date and version rules, INSTALL_RESULT, backups, shared
// counts, wildcard trees, in-use questions and restart stores, URL sources
// through a fake download helper.
#include <gtest/gtest.h>

#include <set>

#include "dialog_driver.h"
#include "engine/core/script_format.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/install/file_versions.h"
#include "engine/kest/install/in_use.h"
#include "engine/kest/install/install_steps.h"
#include "engine/kest/log/install_log.h"
#include "engine/kest/records/registry.h"
#include "install_test_env.h"
#include "record_builder.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace {

// The record's source is a path or an address instead of a package entry.
constexpr uint16_t kSourcePath = 0x0040;
constexpr char kSharedKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// A step for the DialogDriver: the title of the dialog to wait for and the id of the button to
// press in it.
DialogStep Click(const char* title, int id) {
  DialogStep step;
  step.title = title;
  step.click = id;
  return step;
}

// The fixture DLLs and the fake download helper lie in this folder. The result has no closing
// backslash.
std::string ExeDir() {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string s = self;
  return s.substr(0, s.rfind('\\'));
}

// DOS stamps are local time and file times are UTC, hence the conversion in between. The handle
// shares nothing and must be closed before a record opens the file.
void SetDosTime(const std::string& path, uint16_t date, uint16_t time) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME local, utc;
  DosDateTimeToFileTime(date, time, &local);
  LocalFileTimeToFileTime(&local, &utc);
  SetFileTime(h, nullptr, nullptr, &utc);
  CloseHandle(h);
}

// Gives each record test a folder, message texts, emptied engine variables and an open install
// log. The variables and the log belong to the engine and not to the environment, so SetUp puts
// them in a known state and TearDown closes the log before the folder's environment goes.
class InstallRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.reset(new InstallTestEnv(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    TestContext& t = env_->context();
    // The tests search the dialogs for parts of these texts, such as a file name or "is in use",
    // so the placeholders must match the arguments the engine passes.
    t.SetMessage(0, "The file '%s' could not be opened. Please check that your disk is not full "
                    "and that you have access to the destination directory.");
    t.SetMessage(22, "The file %s is in use and cannot be installed.  Please exit all other "
                     "applications and retry.  Press ignore to not install the file and abort "
                     "to cancel the installation.");
    t.SetMessage(26, "The file %s could not be opened.");
    t.SetMessage(15, "Download error %d.");
    seam::SetVariable("CMDLINE", "");
    seam::SetVariable("BACKUPDIR", "");
    // Scheduling a file sets RESTART to S; left over from an earlier test, that would hide a store
    // that failed to set it.
    seam::SetVariable("RESTART", "");
    seam::SetVariable("KESTCURFILEBAR", "");
    seam::SetVariable("VER_CHECK_TYPE", "");
    engine::g_header.scriptOptions = 0;
    OpenLog();
  }
  void TearDown() override {
    CloseInstallLog();
    SetFinalLogPath("");
    env_.reset();
    seam::ReleaseRecordResources();
  }
  void OpenLog() {
    SetFinalLogPath(Path("final.log").c_str());
    ASSERT_TRUE(OpenInstallLog(Path("run.log").c_str()));
  }
  // The log written so far (closed, appended and opened again).
  std::string Log() {
    // Closing is what appends run.log to final.log, so the text can be read only after it.
    CloseInstallLog();
    std::string text = ReadFileBytes(Path("final.log"));
    // With the final log gone, the next call returns only what was logged since this one. Tests
    // also call Log() just to drop earlier lines.
    DeleteFileA(Path("final.log").c_str());
    OpenLog();
    return text;
  }
  std::string Path(const std::string& name) { return env_->Path(name); }
  StubContext& ctx() { return env_->ctx(); }
  // Both names are taken relative to the test's folder. A test whose source lies elsewhere
  // overwrites r.source afterwards.
  RecordSpec Copy(const std::string& from, const std::string& to, uint16_t flags = kSourcePath) {
    RecordSpec r;
    r.flags = flags;
    r.source = Path(from);
    r.destination = Path(to);
    return r;
  }
  // Temporary files the record may have left beside a destination.
  int TempFilesIn(const std::string& dir) {
    WIN32_FIND_DATAA fd;
    // The names TempNameFor builds: ~QMH, the counter in hex, .TMP.
    HANDLE h = FindFirstFileA((dir + "\\~QMH*.TMP").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do ++n; while (FindNextFileA(h, &fd));
    FindClose(h);
    return n;
  }
  std::unique_ptr<InstallTestEnv> env_;
};

TEST_F(InstallRecordTest, PackageEntryIsWrittenWithItsDate) {
  // The scripted inflate stands for the decompressor, so dataStart and dataEnd need no real
  // package behind them. It emits ten bytes, the fileSize given below.
  TestContext::ScriptInflate({[](StubContext& c, int32_t out) { EmitBytes(c, out, "entry data"); }});
  RecordSpec r;
  r.opcode = 0x00;
  r.flags = 0x0020;  // Quiet
  r.dataStart = 10;
  r.dataEnd = 30;
  r.fileDate = 0x3A21;
  r.fileTime = 0x6B2D;
  r.fileSize = 10;
  r.destination = Path("app\\sub\\file.txt");
  ASSERT_EQ(RunRecord(r), 0);
  EXPECT_EQ(ReadFileBytes(Path("app\\sub\\file.txt")), "entry data");
  WIN32_FILE_ATTRIBUTE_DATA a;
  ASSERT_TRUE(GetFileAttributesExA(Path("app\\sub\\file.txt").c_str(), GetFileExInfoStandard, &a));
  FILETIME local;
  WORD date, time;
  // The way back from SetDosTime's conversion: UTC to local first, then to DOS fields, which must
  // equal the record's own.
  FileTimeToLocalFileTime(&a.ftLastWriteTime, &local);
  FileTimeToDosDateTime(&local, &date, &time);
  EXPECT_EQ(date, 0x3A21);
  EXPECT_EQ(time, 0x6B2D);
  EXPECT_EQ(Variable("INSTALL_RESULT"), "");
  EXPECT_EQ(TempFilesIn(Path("app\\sub")), 0);
  std::string log = Log();
  EXPECT_NE(log.find("Made Dir: " + Path("app")), std::string::npos) << log;
  EXPECT_NE(log.find("Made Dir: " + Path("app\\sub")), std::string::npos) << log;
  EXPECT_NE(log.find("File Copy: " + Path("app\\sub\\file.txt")), std::string::npos) << log;
}

// INSTALL_RESULT tells why a file was kept: E for the rule that never replaces, D for a refused
// date, empty when it was installed. The dates are equal in all cases, so the times decide; under
// 0x10 an existing 100 against a new 100 is not older and stays.
TEST_F(InstallRecordTest, DateRulesAndResults) {
  struct Case {
    const char* what;
    uint16_t rule;
    uint16_t existingTime, newTime;
    const char* result;
    bool replaced;
  } cases[] = {
      {"0x18 keeps any existing file", 0x18, 100, 200, "E", false},
      {"0x10 refuses an equal stamp", 0x10, 100, 100, "D", false},
      {"0x08 installs over an equal stamp", 0x08, 100, 100, "", true},
      {"0x08 refuses a newer file", 0x08, 200, 100, "D", false},
      {"0x10 installs over an older file", 0x10, 100, 200, "", true},
      {"no rule installs over a newer file", 0x00, 200, 100, "", true},
  };
  for (const Case& c : cases) {
    WriteFileBytes(Path("src.txt"), "new");
    WriteFileBytes(Path("dst.txt"), "old");
    // Stamped after the writes, since writing sets the time anew. As DOS times, 100 is 00:03:08
    // and 200 is 00:06:16.
    SetDosTime(Path("src.txt"), 0x3A21, c.newTime);
    SetDosTime(Path("dst.txt"), 0x3A21, c.existingTime);
    ASSERT_EQ(RunRecord(Copy("src.txt", "dst.txt", kSourcePath | 0x20 | c.rule)), 0) << c.what;
    EXPECT_EQ(Variable("INSTALL_RESULT"), c.result) << c.what;
    EXPECT_EQ(ReadFileBytes(Path("dst.txt")), c.replaced ? "new" : "old") << c.what;
  }
  std::string log = Log();
  EXPECT_NE(log.find("Date/Time: Following file not copied.\r\n File Copy: " + Path("dst.txt")),
            std::string::npos)
      << log;
  EXPECT_EQ(TempFilesIn(env_->dir()), 0);
}

// The first record changes dst.txt and keeps its backup. The second finds the same bytes already
// in place; its backup would be dst.001, as the plain name is taken, and must be gone afterwards
// and missing from the log.
TEST_F(InstallRecordTest, BackupsKeptOrDeleted) {
  seam::SetVariable("BACKUPDIR", Path("bak").c_str());
  WriteFileBytes(Path("dst.txt"), "old contents");
  WriteFileBytes(Path("src.txt"), "new contents");
  ASSERT_EQ(RunRecord(Copy("src.txt", "dst.txt")), 0);
  EXPECT_EQ(ReadFileBytes(Path("dst.txt")), "new contents");
  EXPECT_EQ(ReadFileBytes(Path("bak\\dst.txt")), "old contents");
  std::string log = Log();
  EXPECT_NE(log.find("Backup Copy: " + Path("bak\\dst.txt")), std::string::npos) << log;
  // The same bytes again: the backup of an unchanged file goes.
  ASSERT_EQ(RunRecord(Copy("src.txt", "dst.txt")), 0);
  EXPECT_FALSE(FileExists(Path("bak\\dst.001")));
  EXPECT_EQ(Log().find("Backup Copy"), std::string::npos);
}

TEST_F(InstallRecordTest, PathSourceThatCannotBeOpenedFails) {
  // Started before the record, which waits in its dialog until the button is pressed. Join then
  // gives the dialogs that were seen.
  DialogDriver driver({Click("Error", 1)});
  EXPECT_EQ(RunRecord(Copy("missing.txt", "dst.txt")), -2);
  const auto& seen = driver.Join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].text.find("missing.txt"), std::string::npos) << seen[0].text;
  EXPECT_FALSE(FileExists(Path("dst.txt")));
  EXPECT_EQ(TempFilesIn(env_->dir()), 0);
}

TEST_F(InstallRecordTest, OverlongPathIsRefusedNotCut) {
  WriteFileBytes(Path("src.txt"), "x");
  // The part below the test's folder has 246 characters; with the joining backslash, a folder name
  // of nine or more takes the path past 255. The assertion below makes sure of that.
  std::string deep = Path(std::string(240, 'd') + "\\f.txt");
  ASSERT_GT(deep.size(), 255u);
  DialogDriver driver({Click("Error", 1)});
  // Copy puts the folder in front again, so it is cut off here.
  EXPECT_EQ(RunRecord(Copy("src.txt", deep.substr(env_->dir().size() + 1))), -2);
  driver.Join();
  EXPECT_TRUE(driver.AllAnswered());
}

// Flag 0x02 marks the file as shared. The count is kept under the file's full path in the
// registry, which outlives the test folder, so it is deleted before and after.
TEST_F(InstallRecordTest, SharedCountsInTheRegistry) {
  std::string dll = Path("shared.dll");
  WriteFileBytes(Path("src.dll"), "dll");
  DeleteRegistryValue(2, kSharedKey, dll.c_str());
  // Empty text means that no count is stored.
  auto count = [&]() {
    char text[32] = "";
    ReadRegistryText(2, kSharedKey, text, dll.c_str(), nullptr, sizeof text, true);
    return std::string(text);
  };
  ASSERT_EQ(RunRecord(Copy("src.dll", "shared.dll", kSourcePath | 0x02)), 0);
  EXPECT_EQ(count(), "1");  // a new shared file
  ASSERT_EQ(RunRecord(Copy("src.dll", "shared.dll", kSourcePath | 0x02)), 0);
  EXPECT_EQ(count(), "2");  // +1
  // A file that existed without a count gets 2.
  DeleteRegistryValue(2, kSharedKey, dll.c_str());
  ASSERT_EQ(RunRecord(Copy("src.dll", "shared.dll", kSourcePath | 0x02)), 0);
  EXPECT_EQ(count(), "2");
  // A 4-byte binary count reads as a number.
  uint32_t five = 5;
  // The count is stored as four raw bytes instead of a number; 5 must still become 6.
  WriteRegistryValue(2, kSharedKey, dll.c_str(), kRegBinary, &five, 4, false);
  ASSERT_EQ(RunRecord(Copy("src.dll", "shared.dll", kSourcePath | 0x02)), 0);
  EXPECT_EQ(count(), "6");
  // Not shared, but counted: the count stays and the log says so.
  Log();
  ASSERT_EQ(RunRecord(Copy("src.dll", "shared.dll")), 0);
  EXPECT_EQ(count(), "6");
  EXPECT_NE(Log().find("Shared DLL counter ignored:"), std::string::npos);
  DeleteRegistryValue(2, kSharedKey, dll.c_str());
}

// The destination is a variable and must be expanded, while the found names must not be. The tree
// holds names with one and with two percent signs, a hidden file, nested folders and an empty
// folder.
TEST_F(InstallRecordTest, WildcardTreeInstallsFoundNamesAsData) {
  CreateDirectoryA(Path("src").c_str(), nullptr);
  CreateDirectoryA(Path("src\\sub").c_str(), nullptr);
  CreateDirectoryA(Path("src\\sub\\deeper").c_str(), nullptr);
  CreateDirectoryA(Path("src\\empty").c_str(), nullptr);
  WriteFileBytes(Path("src\\a.txt"), "a");
  WriteFileBytes(Path("src\\100%.txt"), "percent");
  WriteFileBytes(Path("src\\%WIN%x.dll"), "not the windows folder");
  WriteFileBytes(Path("src\\hidden.txt"), "h");
  // The walk skips folders only, so a hidden file is installed like the others.
  SetFileAttributesA(Path("src\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  WriteFileBytes(Path("src\\sub\\b.txt"), "b");
  WriteFileBytes(Path("src\\sub\\deeper\\c.txt"), "c");
  seam::SetVariable("DEST", Path("dst").c_str());
  RecordSpec r;
  r.flags = 0x8000 | 0x0100 | kSourcePath | 0x20;
  r.destination = "%DEST%";
  r.source = Path("src\\*.*");
  ASSERT_EQ(RunRecord(r), 0);
  std::set<std::string> expected = {"a.txt", "100%.txt", "%WIN%x.dll", "hidden.txt",
                                    "sub\\b.txt", "sub\\deeper\\c.txt"};
  for (const std::string& f : expected)
    EXPECT_EQ(ReadFileBytes(Path("dst\\" + f)), ReadFileBytes(Path("src\\" + f))) << f;
  // For src\empty the search finds just . and .., so the rest of the pattern, \empty\*.*, is
  // joined to the destination and the folders before its last backslash are made: dst\empty.
  EXPECT_TRUE(FileExists(Path("dst\\empty")));  // an empty folder gives an empty folder
  // Nothing outside the destination.
  std::set<std::string> top;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(Path("*").c_str(), &fd);
  // Lists the whole top level, so a file that landed beside dst would show. final.log is absent
  // because the log has not been closed yet.
  do top.insert(fd.cFileName); while (FindNextFileA(h, &fd));
  FindClose(h);
  EXPECT_EQ(top, (std::set<std::string>{".", "..", "src", "dst", "run.log"}));
  char win[MAX_PATH];
  GetWindowsDirectoryA(win, sizeof win);
  // Expanding %WIN%x.dll would give the Windows folder's path with x.dll directly behind it,
  // without a backslash.
  EXPECT_FALSE(FileExists(std::string(win) + "x.dll"));
  // A pattern over a missing folder creates nothing.
  r.source = Path("nothere\\*.*");
  r.destination = Path("dst2");
  ASSERT_EQ(RunRecord(r), 0);
  EXPECT_FALSE(FileExists(Path("dst2")));
}

// A handle without sharing blocks both ways of replacing: tmp.txt can be neither moved nor read
// for a copy. ReplaceDestination must then leave both files as they were, so that the second call,
// after the release, can still succeed.
TEST_F(InstallRecordTest, ReplaceKeepsTheOldFileWhenTheNewOneCannotMove) {
  WriteFileBytes(Path("dst.txt"), "old");
  WriteFileBytes(Path("tmp.txt"), "new");
  HANDLE held = CreateFileA(Path("tmp.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReplaceDestination(Path("tmp.txt").c_str(), Path("dst.txt").c_str()));
  EXPECT_EQ(ReadFileBytes(Path("dst.txt")), "old");
  CloseHandle(held);
  EXPECT_TRUE(ReplaceDestination(Path("tmp.txt").c_str(), Path("dst.txt").c_str()));
  EXPECT_EQ(ReadFileBytes(Path("dst.txt")), "new");
  EXPECT_FALSE(FileExists(Path("tmp.txt")));
}

// One answer to the in-use question. The record returns 0 even for Abort; the cancel shows only in
// the context's cancelRequested.
struct InUseCase {
  const char* what;
  int click;  // 0: silent run
  int32_t result;
  const char* installResult;
  bool cancelled;
};

// The buttons' ids are 1 for Abort, 2 for Ignore and 3 for Retry. Whatever the answer here, the
// old file stays, no temporary file is left and the log says that the file was not copied.
TEST_F(InstallRecordTest, InUseQuestionAnswers) {
  InUseCase cases[] = {
      {"Ignore leaves the file out", 2, 0, "I", false},
      {"Abort cancels", 1, 0, "I", true},
      {"a silent run aborts", 0, 0, "I", true},
  };
  for (const InUseCase& c : cases) {
    WriteFileBytes(Path("src.txt"), "new");
    WriteFileBytes(Path("dst.txt"), "old");
    HANDLE held = CreateFileA(Path("dst.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ctx().silent = c.click == 0;
    std::vector<DialogStep> steps;
    if (c.click) steps.push_back(Click("Error", c.click));
    // For the silent run the list of steps is empty.
    DialogDriver driver(steps);
    EXPECT_EQ(RunRecord(Copy("src.txt", "dst.txt", kSourcePath | 0x20)), c.result) << c.what;
    const auto& seen = driver.Join();
    // Released before dst.txt is read back, which the unshared handle would prevent.
    CloseHandle(held);
    if (c.click) {
      ASSERT_EQ(seen.size(), 1u) << c.what;
      EXPECT_NE(seen[0].text.find("is in use"), std::string::npos) << seen[0].text;
    }
    EXPECT_EQ(Variable("INSTALL_RESULT"), c.installResult) << c.what;
    EXPECT_EQ(ctx().cancelRequested != 0, c.cancelled) << c.what;
    EXPECT_EQ(ReadFileBytes(Path("dst.txt")), "old") << c.what;
    EXPECT_EQ(TempFilesIn(env_->dir()), 0) << c.what;
    std::string log = Log();
    EXPECT_NE(log.find("In Use: " + Path("dst.txt") + " Not Copied"), std::string::npos)
        << c.what << log;
    EXPECT_EQ(log.find("Overwrite"), std::string::npos) << c.what << log;
    // The next case uses the same context; a cancel or silent flag left set would change its
    // outcome.
    ctx().cancelRequested = 0;
    ctx().silent = 0;
  }
}

TEST_F(InstallRecordTest, InUseRetryInstallsOnceReleased) {
  WriteFileBytes(Path("src.txt"), "new");
  WriteFileBytes(Path("dst.txt"), "old");
  HANDLE held = CreateFileA(Path("dst.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  // The driver releases the file just before it answers Retry.
  std::thread release([&] {
    // Waits at most 5 seconds, 100 times 50 ms, for the dialog and then closes the handle in
    // either case.
    for (int i = 0; i < 100 && !FindWindowA(nullptr, "Error"); ++i) Sleep(50);
    CloseHandle(held);
  });
  DialogDriver driver({Click("Error", 3)});
  EXPECT_EQ(RunRecord(Copy("src.txt", "dst.txt", kSourcePath | 0x20)), 0);
  driver.Join();
  // The thread uses held by reference, so it must end before this function does.
  release.join();
  EXPECT_EQ(ReadFileBytes(Path("dst.txt")), "new");
  EXPECT_EQ(Variable("INSTALL_RESULT"), "");
}

// With this header flag no question is asked, so no driver is needed. INSTALL_RESULT is still I,
// as the file is not in place yet; RESTART becomes S, the value for the NT list.
TEST_F(InstallRecordTest, InUseScheduledForTheRestartOnNt) {
  ctx().headerFlags = layout::HeaderFlags::kReplaceInUseAtRestart;
  WriteFileBytes(Path("src.txt"), "new");
  WriteFileBytes(Path("dst.txt"), "old");
  HANDLE held = CreateFileA(Path("dst.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  EXPECT_EQ(RunRecord(Copy("src.txt", "dst.txt", kSourcePath | 0x20)), 0);
  CloseHandle(held);
  EXPECT_EQ(Variable("INSTALL_RESULT"), "I");
  EXPECT_EQ(Variable("RESTART"), "S");
  EXPECT_EQ(TempFilesIn(env_->dir()), 1);  // the new data waits for the restart
  // The system carries out the renames in this list at its next start. The entry names the
  // temporary file, which is why that file has to stay.
  char pending[4096] = "";
  ReadRegistryText(2, "System\\CurrentControlSet\\Control\\Session Manager", pending,
                   "PendingFileRenameOperations", nullptr, sizeof pending, false);
  EXPECT_NE(std::string(pending).find("~QMH"), std::string::npos) << pending;
  std::string log = Log();
  // The "Not Copied" line is for files that were given up, not for scheduled ones.
  EXPECT_EQ(log.find("In Use:"), std::string::npos) << log;
}

TEST_F(InstallRecordTest, UrlSourceThroughTheDownloadHelper) {
  // The helper DLL lies beside the test program and serves the local file that the address names.
  g.downloadHelper.path.Assign((ExeDir() + "\\qmfakedl.dll").c_str());
  std::string data = "downloaded bytes";
  WriteFileBytes(Path("server.bin"), data);
  std::string url = "http://local/" + Path("server.bin");
  for (char& ch : url)
    if (ch == '\\') ch = '/';
  RecordSpec r = Copy("unused", "got.bin", kSourcePath | 0x20);
  r.source = url;
  // Size and CRC belong to the expected bytes; the cases below change the served file but not
  // these figures.
  r.fileSize = uint32_t(data.size());
  r.dataCrc = TestCrc(data);
  ASSERT_EQ(RunRecord(r), 0);
  EXPECT_EQ(ReadFileBytes(Path("got.bin")), data);
  // The address gives other bytes than the record names: not installed.
  WriteFileBytes(Path("server.bin"), "tampered bytes!!");
  // Removed so that its absence afterwards shows that nothing was installed.
  DeleteFileA(Path("got.bin").c_str());
  DialogDriver driver({Click("Error", 1)});
  EXPECT_EQ(RunRecord(r), -2);
  driver.Join();
  EXPECT_TRUE(driver.AllAnswered());
  EXPECT_FALSE(FileExists(Path("got.bin")));
  EXPECT_EQ(TempFilesIn(env_->dir()), 0);
  // A shorter file of the right start fails too.
  WriteFileBytes(Path("server.bin"), data.substr(0, 5));
  DialogDriver again({Click("Install", 1)});  // the download's own Abort/Retry
  EXPECT_EQ(RunRecord(r), -2);
  again.Join();
  EXPECT_FALSE(FileExists(Path("got.bin")));
}

// The entry decompresses to a patch, but there is no helper to apply it. The record must fail with
// one dialog and leave neither a destination nor a temporary file.
TEST_F(InstallRecordTest, PatchWithoutHelperFailsInOrder) {
  TestContext::ScriptInflate({[](StubContext& c, int32_t out) { EmitBytes(c, out, "patch"); }});
  RecordSpec r;
  r.opcode = 0x00;
  r.flags = 0x20;
  r.dataEnd = 5;
  r.destination = Path("patched.dll");
  r.patchSource = Path("old.dll");
  DialogDriver driver({Click("Error", 1)});
  EXPECT_EQ(RunRecord(r), -2);
  driver.Join();
  EXPECT_TRUE(driver.AllAnswered());
  EXPECT_FALSE(FileExists(Path("patched.dll")));
  EXPECT_EQ(TempFilesIn(env_->dir()), 0);
}

std::string Fixture(const char* name) { return ExeDir() + "\\" + name; }

TEST_F(InstallRecordTest, VersionRulesOnFixtureDlls) {
  // qmvfxa 1.0.0.1 and qmvfxb 1.0.0.2 are DLLs; qmvfxc 1.0.0.9 an application.
  struct Case {
    const char *incoming, *existing;
    bool numbersOnly;
    int32_t install;
  } cases[] = {
      {"qmvfxb.dll", "qmvfxa.dll", false, 1},
      {"qmvfxa.dll", "qmvfxb.dll", false, 0},
      {"qmvfxa.dll", "qmvfxa.dll", false, 0},  // equal versions keep
      {"qmvfxc.dll", "qmvfxa.dll", false, 0},  // higher, but another file type
      {"qmvfxc.dll", "qmvfxa.dll", true, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareFileVersions(Fixture(c.incoming).c_str(), Fixture(c.existing).c_str(), nullptr,
                                  c.numbersOnly),
              c.install)
        << c.incoming << " over " << c.existing;
  WriteFileBytes(Path("plain.txt"), "no version");
  EXPECT_EQ(CompareFileVersions(Fixture("qmvfxa.dll").c_str(), Path("plain.txt").c_str(), nullptr,
                                false),
            1);
  VersionStamp s;
  ASSERT_EQ(ReadFileVersion(Fixture("qmvfxb.dll").c_str(), &s), 0);
  // Each half packs two numbers, the first in the high word: 1.0 is 0x00010000 and 0.2 is
  // 0x00000002.
  EXPECT_EQ(s.versionMS, 0x00010000u);
  EXPECT_EQ(s.versionLS, 0x00000002u);
  // Language 0x0409 in the low word, code page 0x04E4 in the high one.
  EXPECT_EQ(s.translation, 0x04E40409u);
  EXPECT_EQ(s.isWin32Executable, 1u);
  // 1 means that the file has no version record; 0 is success.
  EXPECT_EQ(ReadFileVersion(Path("plain.txt").c_str(), &s), 1);
}

TEST_F(InstallRecordTest, VersionPathInstallsNewerAndRefusesOlder) {
  CopyFileA(Fixture("qmvfxa.dll").c_str(), Path("lib.dll").c_str(), FALSE);
  RecordSpec r = Copy("", "lib.dll", kSourcePath | 0x20 | 0x01);
  r.source = Fixture("qmvfxb.dll");
  ASSERT_EQ(RunRecord(r), 0);
  EXPECT_EQ(Variable("INSTALL_RESULT"), "");
  EXPECT_EQ(ReadFileBytes(Path("lib.dll")), ReadFileBytes(Fixture("qmvfxb.dll")));
  Log();
  r.source = Fixture("qmvfxa.dll");
  ASSERT_EQ(RunRecord(r), 0);
  EXPECT_EQ(Variable("INSTALL_RESULT"), "V");
  EXPECT_EQ(ReadFileBytes(Path("lib.dll")), ReadFileBytes(Fixture("qmvfxb.dll")));
  std::string log = Log();
  EXPECT_NE(log.find("Version: Following file not copied.\r\n File Overwrite: "), std::string::npos)
      << log;
  EXPECT_EQ(TempFilesIn(env_->dir()), 0);
}

TEST_F(InstallRecordTest, VersionPathWithTheDllLoaded) {
  ctx().headerFlags = layout::HeaderFlags::kReplaceInUseAtRestart;
  CopyFileA(Fixture("qmvfxa.dll").c_str(), Path("qmloaded.dll").c_str(), FALSE);
  // A loaded DLL is in use without any handle held by the test. It is freed only after the record
  // has run.
  HMODULE loaded = LoadLibraryA(Path("qmloaded.dll").c_str());
  ASSERT_NE(loaded, nullptr);
  RecordSpec r = Copy("", "qmloaded.dll", kSourcePath | 0x20 | 0x01);
  r.source = Fixture("qmvfxb.dll");
  ASSERT_EQ(RunRecord(r), 0);
  FreeLibrary(loaded);
  // Wine answers a loaded DLL with an access violation: in use.
  EXPECT_EQ(Variable("INSTALL_RESULT"), "I");
  EXPECT_EQ(Variable("RESTART"), "S");
}

TEST_F(InstallRecordTest, LargeVersionBlockIsReadWhole) {
  DWORD handle = 0;
  // Makes sure that the fixture still fits its purpose: its version block must be larger than the
  // work buffer. A reader that stopped at the buffer's end would miss the translation behind the
  // strings.
  ASSERT_GT(GetFileVersionInfoSizeA(Fixture("qmvfxd.dll").c_str(), &handle), kWorkBufferSize);
  VersionStamp s;
  ASSERT_EQ(ReadFileVersion(Fixture("qmvfxd.dll").c_str(), &s), 0);
  EXPECT_EQ(s.versionMS, 0x00020000u);
  EXPECT_EQ(s.versionLS, 7u);
  EXPECT_EQ(s.translation, 0x04B00407u);  // behind the long strings
}

// The counterpart of the scheduled restart: when the store fails, RESTART keeps its value, the
// temporary file is deleted because nothing would move it later, and the log reports the file as
// not copied.
TEST_F(InstallRecordTest, FailingMoveOnRebootStoreIsNotScheduled) {
  // A pending-rename value of the wrong type: the system cannot add to it.
  const char* key = "System\\CurrentControlSet\\Control\\Session Manager";
  uint32_t junk = 1;
  ASSERT_EQ(WriteRegistryValue(2, key, "PendingFileRenameOperations", kRegNumber, &junk, 4, false),
            0);
  ctx().headerFlags = layout::HeaderFlags::kReplaceInUseAtRestart;
  seam::SetVariable("RESTART", "");
  WriteFileBytes(Path("src.txt"), "new");
  WriteFileBytes(Path("dst.txt"), "old");
  HANDLE held = CreateFileA(Path("dst.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  EXPECT_EQ(RunRecord(Copy("src.txt", "dst.txt", kSourcePath | 0x20)), 0);
  CloseHandle(held);
  // Deleted right after the run, since the value is the system's own and a later test has to add
  // to it.
  DeleteRegistryValue(2, key, "PendingFileRenameOperations");
  EXPECT_EQ(Variable("INSTALL_RESULT"), "I");
  EXPECT_EQ(Variable("RESTART"), "");
  EXPECT_EQ(ReadFileBytes(Path("dst.txt")), "old");
  EXPECT_EQ(TempFilesIn(env_->dir()), 0);
  std::string log = Log();
  EXPECT_NE(log.find("In Use: " + Path("dst.txt") + " Not Copied"), std::string::npos) << log;
}

TEST_F(InstallRecordTest, TestModeDecompressesButChangesNothing) {
  g.runMode = kRunTest;
  WriteFileBytes(Path("dst.txt"), "old");
  // The scripted outputs are used up in order: the first record gets "new", the second "helper".
  TestContext::ScriptInflate({[](StubContext& c, int32_t out) { EmitBytes(c, out, "new"); },
                              [](StubContext& c, int32_t out) { EmitBytes(c, out, "helper"); }});
  RecordSpec r;
  r.opcode = 0x00;
  r.flags = 0x20;
  r.dataEnd = 3;
  r.destination = Path("dst.txt");
  ASSERT_EQ(RunRecord(r), 0);
  // The existing file is left alone, yet the entry must have gone through the decompressor once.
  EXPECT_EQ(TestContext::Calls(), 1);  // the entry was decompressed
  EXPECT_EQ(ReadFileBytes(Path("dst.txt")), "old");
  EXPECT_EQ(TempFilesIn(env_->dir()), 0);
  r.flags = 0x20 | 0x04;  // HelperFile: installed in test mode too
  r.destination = Path("helper\\h.dll");
  ASSERT_EQ(RunRecord(r), 0);
  EXPECT_EQ(ReadFileBytes(Path("helper\\h.dll")), "helper");
  // g is the engine's own state and outlives the test.
  g.runMode = kRunNormal;
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  WIN32_FIND_DATAA fd;
  // Test mode must leave no work file in the system's temporary folder either.
  HANDLE h = FindFirstFileA((std::string(temp) + "QMD*.tmp").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << fd.cFileName;
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

// A window of this thread that requests a cancel when its message comes:
// the copies pump messages after every block, so the cancel arrives in the
// middle of one.
class CancelDuringCopy {
 public:
  explicit CancelDuringCopy(StubContext* ctx) {
    // A window class is registered once per process; a second registration under the same name
    // would fail.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "QmInstallCancelProbe";
      RegisterClassA(&wc);
      registered = true;
    }
    // Proc is static and finds the context through this static member, so it is set before the
    // message is posted, and two objects must not be alive with different contexts.
    ctx_ = ctx;
    window_ = CreateWindowExA(0, "QmInstallCancelProbe", "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
    // Posted and not sent: a sent message would run Proc at once and cancel before the copy began.
    // A posted one waits until the copy pumps messages.
    PostMessageA(window_, WM_USER + 77, 0, 0);
  }
  // Clears the cancel as well, so a test must check cancelRequested inside the object's scope, and
  // work after the scope runs uncancelled.
  ~CancelDuringCopy() {
    DestroyWindow(window_);
    ctx_->cancelRequested = 0;
  }

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 77) ctx_->cancelRequested = kCancelUser;
    return DefWindowProcA(w, m, wp, lp);
  }
  static StubContext* ctx_;
  HWND window_;
};
StubContext* CancelDuringCopy::ctx_ = nullptr;

// dst.txt holds 0x30000 bytes and src.txt three, so the backup is the long copy. A backup cut
// short is no backup: it is deleted, and the destination must then not be replaced.
TEST_F(InstallRecordTest, BackupCutShortLeavesTheDestinationAlone) {
  seam::SetVariable("BACKUPDIR", Path("bak").c_str());
  std::string old(0x30000, 'o');
  WriteFileBytes(Path("dst.txt"), old);
  WriteFileBytes(Path("src.txt"), "new");
  {
    CancelDuringCopy cancel(&ctx());
    // A cancel is not an error, so the record returns 0.
    EXPECT_EQ(RunRecord(Copy("src.txt", "dst.txt", kSourcePath | 0x20)), 0);
    EXPECT_EQ(ctx().cancelRequested, kCancelUser);
  }
  EXPECT_EQ(ReadFileBytes(Path("dst.txt")), old);
  EXPECT_FALSE(FileExists(Path("bak\\dst.txt")));
  EXPECT_EQ(TempFilesIn(env_->dir()), 0);
  std::string log = Log();
  EXPECT_EQ(log.find("Backup Copy"), std::string::npos) << log;
  // This would match both "File Copy" and "File Overwrite", so neither may have been logged.
  EXPECT_EQ(log.find("File "), std::string::npos) << log;
}

// The source is first copied to a temporary file beside the destination, and that copy is what
// gets scheduled. If a cancel cuts it short, it must not reach the list, or the restart would put
// half a file in place.
TEST_F(InstallRecordTest, RestartCopyCutShortIsNotScheduled) {
  ctx().headerFlags = layout::HeaderFlags::kReplaceInUseAtRestart;
  CopyFileA(Fixture("qmvfxa.dll").c_str(), Path("lib.dll").c_str(), FALSE);
  // Declared outside the block so that the result outlives the cancel object, whose end lets the
  // second attempt run through.
  int32_t r;
  {
    CancelDuringCopy cancel(&ctx());
    r = ReplaceFileAtRestart(true, true, Fixture("qmvfxb.dll").c_str(), Path("lib.dll").c_str());
  }
  EXPECT_EQ(r, kNotScheduled);
  EXPECT_EQ(Variable("RESTART"), "");
  EXPECT_EQ(TempFilesIn(env_->dir()), 0);
  // Not cut: the copy beside the destination is what the restart moves.
  EXPECT_EQ(ReplaceFileAtRestart(true, true, Fixture("qmvfxb.dll").c_str(),
                                 Path("lib.dll").c_str()),
            kScheduled);
  EXPECT_EQ(Variable("RESTART"), "S");
  EXPECT_EQ(TempFilesIn(env_->dir()), 1);
  // An older source is not scheduled at all.
  EXPECT_EQ(ReplaceFileAtRestart(true, true, Fixture("qmvfxa.dll").c_str(),
                                 Fixture("qmvfxb.dll").c_str()),
            kNotScheduled);
}

}  // namespace
}  // namespace kest
