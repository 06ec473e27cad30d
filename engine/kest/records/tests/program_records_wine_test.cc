// Execute Program, Delete Files, Rename and Temporary File Name in-process
// under Wine, in a prefix of their own.
#include <windows.h>
#include <winioctl.h>

#include <string>

#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/tests/dialog_driver.h"
#include "engine/kest/records/delete_files.h"
#include "engine/kest/records/execute_program.h"
#include "engine/kest/records/records_family.h"
#include "engine/kest/records/tests/records_harness.h"

namespace kest {
namespace {

// The fixture is expected beside the test program: the cut keeps the last backslash, so
// "C:\t\x.exe" gives "C:\t\qmrec_exitcode.exe".
std::string Fixture() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s = path;
  return s.substr(0, s.rfind('\\') + 1) + "qmrec_exitcode.exe";
}

// One flag byte, then the program, its arguments and the working directory as texts. Flag 0x02
// makes the engine wait for the program's end.
std::string Exec(uint8_t flags, const std::string& program, const std::string& args,
                 const std::string& dir = "") {
  return Record(0x07, std::string(1, char(flags)), {program, args, dir});
}

// Needed after a start without a wait, where the record returns before the program has done its
// work. The limit counts sleeps, not clock time: 10000 ms means 200 looks, 50 ms apart.
bool WaitForFile(const std::string& path, DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 50) {
    if (Exists(path)) return true;
    Sleep(50);
  }
  return false;
}

// EnumWindows also reports the windows of other processes, hence the process check. "#32770" is
// the window class of standard dialogs. Returning TRUE keeps the enumeration going; `p` points to
// the counter.
BOOL CALLBACK CountOwnDialog(HWND w, LPARAM p) {
  DWORD pid;
  GetWindowThreadProcessId(w, &pid);
  char cls[32];
  GetClassNameA(w, cls, sizeof cls);
  if (pid == GetCurrentProcessId() && IsWindowVisible(w) && std::string(cls) == "#32770")
    ++*reinterpret_cast<int*>(p);
  return TRUE;
}

// Visible top-level dialogs of this process.
int OwnDialogs() {
  int n = 0;
  EnumWindows(CountOwnDialog, LPARAM(&n));
  return n;
}

// Message 5 is set here because the failure tests compare the text built from it, with %s replaced
// by the program. The fixture is checked first, so that a missing one is reported as such and not
// as a wrong exit code.
class ExecuteProgramTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    t_.SetMessage(5, "Could not execute the external program %s.");
    ASSERT_TRUE(Exists(Fixture())) << Fixture();
  }
};

TEST_F(ExecuteProgramTest, WaitedProgramsLeaveTheirExitCode) {
  // An empty program: the arguments text is the program, without arguments.
  EXPECT_EQ(Run(Exec(0x02, "", Fixture()), ExecuteProgramRecord), 0);
  // The fixture ends with 77 when it gets no argument, so this value also shows that nothing was
  // passed on to it.
  EXPECT_EQ(Var("INSTALL_RESULT"), "77");
  EXPECT_EQ(Run(Exec(0x02, Fixture(), "3"), ExecuteProgramRecord), 0);
  // The fixture returns its first argument as a number, so "3" must come back as the exit code.
  EXPECT_EQ(Var("INSTALL_RESULT"), "3");
  // Minimised and maximised starts wait the same way.
  EXPECT_EQ(Run(Exec(0x06, Fixture(), "4"), ExecuteProgramRecord), 0);
  EXPECT_EQ(Var("INSTALL_RESULT"), "4");
  // Test mode starts programs too.
  g.runMode = kRunTest;
  EXPECT_EQ(Run(Exec(0x02, Fixture(), "6"), ExecuteProgramRecord), 0);
  EXPECT_EQ(Var("INSTALL_RESULT"), "6");
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(g.errorText.empty());
}

TEST_F(ExecuteProgramTest, UnwaitedKeepsTheResultAndTheWorkingDirectoryStays) {
  std::string dir = Scratch("exec_dir");
  std::string marker = dir + "\\ran.txt";
  // A marker value: had the engine waited, the fixture's exit code 5 would have replaced it.
  engine::SetVariable("INSTALL_RESULT", "kept");
  engine::SetVariable("RUNDIR", dir.c_str());
  // The second argument makes the fixture write a file, the one sign that it ran, as no exit code
  // is collected. The marker path goes in without quotes, so it must hold no blank.
  EXPECT_EQ(Run(Exec(0x00, Fixture(), "5 " + marker, "%RUNDIR%"), ExecuteProgramRecord), 0);
  EXPECT_TRUE(WaitForFile(marker, 10000));
  EXPECT_EQ(Var("INSTALL_RESULT"), "kept");
  char current[MAX_PATH], shortDir[MAX_PATH];
  GetCurrentDirectoryA(sizeof current, current);
  GetShortPathNameA(dir.c_str(), shortDir, sizeof shortDir);
  // The texts are compared as they stand, so the expected folder is first turned into its short
  // form, the form the record is expected to leave as current directory.
  EXPECT_STREQ(current, shortDir);
  // A directory that is some process's current one cannot be removed, so the test leaves it first.
  // The pause gives the fixture time to close the marker and end, since the file can be seen
  // before it is closed.
  SetCurrentDirectoryA(Var("TEMP").c_str());
  Sleep(200);
  RemoveTree(dir);
}

TEST_F(ExecuteProgramTest, MissingProgramSilentAbortsWithoutAnyWindow) {
  std::string missing = "C:\\qmrec_nowhere\\missing.exe";
  DWORD start = GetTickCount();
  // A program that cannot start ends the run with -2. The time limit and the dialog count below
  // show that a silent run did not stop at a box.
  EXPECT_EQ(Run(Exec(0x02, missing, ""), ExecuteProgramRecord), -2);
  EXPECT_LT(GetTickCount() - start, 5000u);
  EXPECT_EQ(OwnDialogs(), 0);
  EXPECT_EQ(std::string(g.errorText.c_str()),
            "Could not execute the external program " + missing + ".");
  // In test mode the run goes on.
  g.runMode = kRunTest;
  // Cleared so that the text found after the next run can come from that run alone; without this
  // the last check would pass on the old error.
  g.errorText.Clear();
  EXPECT_EQ(Run(Exec(0x02, missing, ""), ExecuteProgramRecord), 0);
  EXPECT_FALSE(g.errorText.empty());
}

TEST_F(ExecuteProgramTest, MissingProgramShowsOneBox) {
  // The harness runs silent unless told otherwise; the error box needs this switched off.
  t_.ctx().silent = 0;
  DialogStep step;
  step.title = "Error";
  step.click = 1;
  // The driver must exist before the record runs, because the box holds this thread until somebody
  // answers it.
  DialogDriver driver({step}, 8000);
  EXPECT_EQ(Run(Exec(0x00, "C:\\qmrec_nowhere\\gone.exe", "x"), ExecuteProgramRecord), -2);
  const auto& seen = driver.Join();
  // ASSERT and not EXPECT: seen[0] is read next and does not exist when no box came up.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].text.find("Could not execute the external program C:\\qmrec_nowhere\\gone.exe."),
            std::string::npos)
      << seen[0].text;
  EXPECT_EQ(OwnDialogs(), 0);
}

// A null process handle stands for a start that gave no process to wait on. The wait must return
// at once and empty INSTALL_RESULT, so that "old" is not taken for this program's exit code.
TEST_F(ExecuteProgramTest, AStartWithoutAProcessEndsTheWaitAtOnce) {
  engine::SetVariable("INSTALL_RESULT", "old");
  DWORD start = GetTickCount();
  WaitForStartedProgram(nullptr);
  EXPECT_LT(GetTickCount() - start, 100u);
  EXPECT_EQ(Var("INSTALL_RESULT"), "");
}

TEST_F(ExecuteProgramTest, ButtonRecordsRunTheSameWay) {
  // The layout by hand, from the flag byte on: flags, program, NUL, "9", NUL, an empty directory,
  // NUL. The NULs are appended as single characters because a C string would end at the first one.
  std::string built = std::string(1, char(kExecuteWait)) + Fixture() + '\0' + "9" + '\0' + '\0';
  EXPECT_EQ(ExecuteProgram(reinterpret_cast<const uint8_t*>(built.data())), 0);
  EXPECT_EQ(Var("INSTALL_RESULT"), "9");
}

// Before the Windows 4.0 shell the program starts through CreateProcess:
// the test runs itself again in a prefix that reports Windows 3.1.
TEST_F(ExecuteProgramTest, OldShellStartsThroughCreateProcess) {
  // The low byte is the major Windows version, 3 for Windows 3.1. The child process started below
  // takes this branch and does the real checks, then returns before it could start another child.
  if (LOBYTE(LOWORD(GetVersion())) < 4) {
    EXPECT_EQ(Run(Exec(0x02, Fixture(), "3"), ExecuteProgramRecord), 0);
    EXPECT_EQ(Var("INSTALL_RESULT"), "3");
    EXPECT_EQ(Run(Exec(0x02, "", Fixture()), ExecuteProgramRecord), 0);
    EXPECT_EQ(Var("INSTALL_RESULT"), "77");
    EXPECT_EQ(Run(Exec(0x02, "C:\\qmrec_nowhere\\x.exe", ""), ExecuteProgramRecord), -2);
    return;
  }
  char marker[4];
  // Set only for the child. Getting here with it set means that the version setting had no effect;
  // failing now keeps the test from starting itself without end.
  if (GetEnvironmentVariableA("QMREC_OLD_SHELL", marker, sizeof marker)) {
    FAIL() << "the prefix does not report Windows 3.1";
  }
  SetEnvironmentVariableA("QMREC_OLD_SHELL", "1");
  HKEY wine;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine", 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &wine, nullptr),
            ERROR_SUCCESS);
  // The size counts the terminator: five characters of "win31" and one NUL.
  RegSetValueExA(wine, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("win31"), 6);
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  // The test's own path is quoted in case it holds a blank, and the filter limits the child to
  // this one test.
  std::string command = std::string("\"") + self +
                        "\" --gtest_filter=ExecuteProgramTest.OldShellStartsThroughCreateProcess";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &si, &pi);
  // Stays 99 when the child cannot start. A child still running after the 60 seconds reports
  // STILL_ACTIVE (259), so a hang fails the check for 0 as well.
  DWORD code = 99;
  if (started) {
    WaitForSingleObject(pi.hProcess, 60000);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // The variable and the registry value are taken back before the ASSERT, which leaves the
  // function on failure; later tests would otherwise start their programs under the Windows 3.1
  // setting.
  SetEnvironmentVariableA("QMREC_OLD_SHELL", nullptr);
  RegDeleteValueA(wine, "Version");
  RegCloseKey(wine);
  ASSERT_TRUE(started);
  // A gtest program ends with 0 when its tests passed, so a failed check in the child shows up
  // here.
  EXPECT_EQ(code, 0u);
}

// ---- Delete Files ----

class DeleteFilesTest : public RecordsTest {
 protected:
  // One flag byte and one pattern. As the tests below show, 0x01 deletes in test mode too, 0x04
  // removes directories left empty and 0x08 goes into subdirectories; 0x0E includes the last two.
  std::string Del(uint8_t flags, const std::string& pattern) {
    return Record(0x0B, std::string(1, char(flags)), {pattern});
  }
};

TEST_F(DeleteFilesTest, RecursiveDeleteEmptiesATreeAndItsDirectories) {
  std::string root = Scratch("del_tree");
  std::string tree = root + "\\temp";
  // Parents come before their children, since CreateDirectoryA makes one level at a time; the
  // empty first entry makes the tree's own root.
  for (const char* d : {"", "\\sub1", "\\sub1\\sub2", "\\empty"})
    CreateDirectoryA((tree + d).c_str(), nullptr);
  for (const char* f : {"\\a.txt", "\\sub1\\b.dll", "\\sub1\\sub2\\c.txt"})
    WriteTextFile(tree + f, "x");
  // Windows refuses to delete a read-only file, so the tree can vanish only if the record clears
  // the attribute first.
  SetFileAttributesA((tree + "\\sub1\\b.dll").c_str(), FILE_ATTRIBUTE_READONLY);
  // Lies beside the tree, not in it, and so shows that the delete does not spread to the parent.
  WriteTextFile(root + "\\outside.txt", "keep");
  engine::SetVariable("MAINDIR", root.c_str());
  EXPECT_EQ(Run(Del(0x0E, "%MAINDIR%\\temp\\*.*"), DeleteFilesRecord), 0);
  EXPECT_FALSE(Exists(tree));
  EXPECT_TRUE(Exists(root + "\\outside.txt"));

  // Flag 0x04 on one file removes its directory once it is empty.
  CreateDirectoryA((root + "\\one").c_str(), nullptr);
  WriteTextFile(root + "\\one\\only.txt", "x");
  EXPECT_EQ(Run(Del(0x04, root + "\\one\\only.txt"), DeleteFilesRecord), 0);
  EXPECT_FALSE(Exists(root + "\\one"));
  // Without 0x08 subdirectories are left alone; a non-empty directory stays.
  CreateDirectoryA((root + "\\two").c_str(), nullptr);
  CreateDirectoryA((root + "\\two\\deep").c_str(), nullptr);
  WriteTextFile(root + "\\two\\x.tmp", "x");
  WriteTextFile(root + "\\two\\deep\\y.tmp", "x");
  // 0x06 lacks 0x08: y.tmp matches the pattern but lies one level down. As "deep" remains, "two"
  // is not empty and 0x04 must leave it.
  EXPECT_EQ(Run(Del(0x06, root + "\\two\\*.tmp"), DeleteFilesRecord), 0);
  EXPECT_FALSE(Exists(root + "\\two\\x.tmp"));
  EXPECT_TRUE(Exists(root + "\\two\\deep\\y.tmp"));
  RemoveTree(root);
}

TEST_F(DeleteFilesTest, TestModeDeletesOnlyWithItsFlag) {
  std::string root = Scratch("del_test_mode");
  WriteTextFile(root + "\\a.tmp", "x");
  g.runMode = kRunTest;
  EXPECT_EQ(Run(Del(0x00, root + "\\a.tmp"), DeleteFilesRecord), 0);
  EXPECT_TRUE(Exists(root + "\\a.tmp"));
  // The pattern is the same as before and only the flag differs, so the delete is owed to 0x01.
  EXPECT_EQ(Run(Del(0x01, root + "\\a.tmp"), DeleteFilesRecord), 0);
  EXPECT_FALSE(Exists(root + "\\a.tmp"));
  RemoveTree(root);
}

TEST_F(DeleteFilesTest, NoDeleteWithoutItsBackup) {
  std::string root = Scratch("del_backup");
  WriteTextFile(root + "\\a.dll", "first");
  // Backups on: a numbered copy in BACKUPDIR, then the delete.
  engine::SetVariable("BACKUPDIR", (root + "\\backup\\").c_str());
  EXPECT_EQ(Run(Del(0x00, root + "\\a.dll"), DeleteFilesRecord), 0);
  EXPECT_FALSE(Exists(root + "\\a.dll"));
  EXPECT_TRUE(Exists(root + "\\backup\\a.dll"));
  // A backup that cannot be made keeps the file: BACKUPDIR lies under a file.
  WriteTextFile(root + "\\b.dll", "second");
  WriteTextFile(root + "\\plain", "x");
  // "plain" is a file, so no directory can be made below it and the backup has to fail.
  engine::SetVariable("BACKUPDIR", (root + "\\plain\\sub\\").c_str());
  // The refused delete still returns 0: the file stays and the run goes on.
  EXPECT_EQ(Run(Del(0x00, root + "\\b.dll"), DeleteFilesRecord), 0);
  EXPECT_TRUE(Exists(root + "\\b.dll"));
  // An empty BACKUPDIR turns backups off. The same delete now works, which shows that the failed
  // backup alone had kept b.dll.
  engine::SetVariable("BACKUPDIR", "");
  EXPECT_EQ(Run(Del(0x00, root + "\\b.dll"), DeleteFilesRecord), 0);
  EXPECT_FALSE(Exists(root + "\\b.dll"));
  RemoveTree(root);
}

// A recursive delete must treat a junction as a link and not empty the folder it points to. The
// target therefore lies in a scratch folder of its own, outside the deleted tree.
TEST_F(DeleteFilesTest, NoWalkIntoAJunction) {
  std::string root = Scratch("del_junction");
  std::string target = Scratch("del_junction_target");
  WriteTextFile(target + "\\keep.tmp", "x");
  std::string link = root + "\\link";
  CreateDirectoryA(link.c_str(), nullptr);
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a directory at all;
  // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself and not what it leads to.
  HANDLE h = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Follows the system's layout for a mount point: an 8-byte header, four words of offsets and
  // lengths, then the two names in UTF-16. The order and sizes of the fields must stay as they
  // are.
  struct {
    DWORD tag;
    WORD length, reserved, substituteOffset, substituteLength, printOffset, printLength;
    WCHAR path[MAX_PATH + 8];
  } mount = {};
  // The substitute name is an NT path, which needs this prefix before the drive letter. The loop
  // widens one character at a time, so the scratch path must be plain ASCII.
  std::wstring substitute = L"\\??\\";
  for (char c : target) substitute += wchar_t(c);
  mount.tag = IO_REPARSE_TAG_MOUNT_POINT;
  memcpy(mount.path, substitute.c_str(), substitute.size() * 2);
  // Lengths are in bytes. A target of 10 characters gives 14 with the prefix, so 28 bytes; the
  // empty print name starts at 30, behind the terminator. The length is then 8 for the four words,
  // 28, and 4 for two terminators: 40, and 48 with the header.
  mount.substituteLength = WORD(substitute.size() * 2);
  mount.printOffset = WORD(mount.substituteLength + 2);
  mount.length = WORD(8 + mount.substituteLength + 4);
  DWORD got;
  BOOL made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &mount, 8 + mount.length, nullptr, 0,
                              &got, nullptr);
  CloseHandle(h);
  // Without a junction there is nothing to test, so this counts as skipped and not as failed.
  if (!made) {
    RemoveTree(root);
    RemoveTree(target);
    GTEST_SKIP() << "this Wine cannot make a junction (error " << GetLastError() << ")";
  }
  EXPECT_EQ(Run(Del(0x0E, root + "\\*.*"), DeleteFilesRecord), 0);
  EXPECT_TRUE(Exists(target + "\\keep.tmp"));
  RemoveTree(root);
  RemoveTree(target);
}

TEST_F(DeleteFilesTest, AttributeModeSetsAttributes) {
  std::string root = Scratch("attributes");
  WriteTextFile(root + "\\a.txt", "x");
  WriteTextFile(root + "\\.dot", "x");
  CreateDirectoryA((root + "\\sub").c_str(), nullptr);
  WriteTextFile(root + "\\sub\\b.txt", "x");
  // In this mode 0x01, 0x02 and 0x04 have the values of the read-only, hidden and system
  // attributes, and 0x08 again takes in subdirectories. The archive attribute is added without
  // being asked for.
  DeleteFiles((root + "\\*.txt").c_str(), 0x01 | 0x02 | 0x08, 0);
  DWORD expected = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  EXPECT_EQ(GetFileAttributesA((root + "\\a.txt").c_str()), expected);
  EXPECT_EQ(GetFileAttributesA((root + "\\sub\\b.txt").c_str()), expected);
  EXPECT_EQ(GetFileAttributesA((root + "\\.dot").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  // 0x10 leaves the archive attribute out (Wine reports it on every file
  // all the same); nothing is deleted in this mode.
  DeleteFiles((root + "\\a.txt").c_str(), 0x10 | 0x04, 0);
  // Read-only and hidden from the first call are gone, so the new attributes replace the old ones
  // and are not added to them.
  EXPECT_EQ(GetFileAttributesA((root + "\\a.txt").c_str()) & ~DWORD(FILE_ATTRIBUTE_ARCHIVE),
            DWORD(FILE_ATTRIBUTE_SYSTEM));
  RemoveTree(root);
}

// A drive letter of the prefix's own, on a scratch folder: made by linking
// it in dosdevices (Wine runs Unix programs it is given).
std::string ScratchDrive(const std::string& folder) {
  char prefix[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
  // A result as large as the buffer means that the value did not fit; the buffer is then not
  // usable.
  if (n == 0 || n >= sizeof prefix) return "";
  char unixFolder[MAX_PATH * 2] = "";
  typedef char*(CDECL * UnixNameFn)(LPCWSTR);
  auto toUnix = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  // Wine's kernel32 exports this function and that of Windows does not, so elsewhere the drive
  // cannot be made and the empty result fails the caller's check.
  if (!toUnix) return "";
  wchar_t wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide, MAX_PATH);
  char* u = toUnix(wide);
  if (!u) return "";
  // The name comes from the process heap and belongs to the caller, so it is copied before it is
  // freed.
  lstrcpynA(unixFolder, u, sizeof unixFolder);
  HeapFree(GetProcessHeap(), 0, u);
  // -f replaces a link left by an earlier run; -n keeps ln from following that link and putting
  // the new one inside its folder. The paths are not quoted and must hold no blank.
  std::string command = std::string("ln -sfn ") + unixFolder + " " + prefix + "/dosdevices/q:";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA("Z:\\bin\\ln", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi))
    return "";
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The Unix process gives no handle to wait on: wait for the drive.
  for (int i = 0; i < 100; ++i) {
    if (Exists("Q:\\")) return "Q:";
    Sleep(50);
  }
  return "";
}

TEST_F(DeleteFilesTest, RecursiveDeletesRefusedKeepTheirSentinels) {
  std::string win = Var("WIN"), sys = Var("SYS");
  std::string folder = Scratch("drive_q");
  std::string drive = ScratchDrive(folder);
  ASSERT_EQ(drive, "Q:") << "no scratch drive";
  CreateDirectoryA("Q:\\app", nullptr);
  // A file that must survive and the pattern that tries to delete it. The patterns name the
  // Windows directory, the system directory or a drive root, some of them through "..", forward
  // slashes or a MAINDIR that is itself a root. A null maindir leaves the variable as it is.
  struct Sentinel {
    std::string file;
    std::string pattern;
    const char* maindir;
  } cases[] = {
      {win + "\\qmrec_sentinel.tmp", "%WIN%\\qmrec_sentinel.tmp", nullptr},
      {sys + "\\qmrec_sentinel.tmp", "%SYS%\\qmrec_*.tmp", nullptr},
      {win + "\\qmrec_sentinel2.tmp", "%SYS%\\..\\qmrec_sentinel2.tmp", nullptr},
      {"C:\\qmrec_sentinel.tmp", "C:\\qmrec_sentinel.tmp", nullptr},
      {"C:\\qmrec_sentinel3.tmp", "%WIN%\\..\\qmrec_sentinel3.tmp", nullptr},
      {"Q:\\old.dll", "%MAINDIR%\\old.dll", "Q:\\"},
      {"Q:\\app\\old.dll", "%MAINDIR%\\old.dll", "Q:\\"},
      {"Q:\\app\\old2.dll", "Q:/app/../old2.dll", nullptr},
      {"Q:\\app\\any.tmp", "Q:\\*.tmp", nullptr},
  };
  for (const Sentinel& c : cases) {
    SCOPED_TRACE(c.pattern);
    WriteTextFile(c.file, "sentinel");
    if (c.maindir) engine::SetVariable("MAINDIR", c.maindir);
    // The recursive flag is what makes these patterns dangerous: "Q:/app/../old2.dll" comes down
    // to the root of Q:, and a walk from there would reach Q:\app\old2.dll. A refusal still
    // returns 0.
    EXPECT_EQ(Run(Del(0x0E, c.pattern), DeleteFilesRecord), 0);
    EXPECT_TRUE(Exists(c.file));
  }
  // An empty MAINDIR names the root of the current drive.
  SetCurrentDirectoryA("Q:\\app");
  engine::SetVariable("MAINDIR", "");
  EXPECT_EQ(Run(Del(0x0E, "%MAINDIR%\\old.dll"), DeleteFilesRecord), 0);
  EXPECT_TRUE(Exists("Q:\\app\\old.dll"));
  EXPECT_TRUE(Exists("Q:\\old.dll"));
  // Q:\app has to be left first, or it could not be removed as the current directory.
  SetCurrentDirectoryA(Var("TEMP").c_str());
  // A folder on that drive is walked: the drive is real.
  EXPECT_EQ(Run(Del(0x0E, "Q:\\app\\*.*"), DeleteFilesRecord), 0);
  EXPECT_FALSE(Exists("Q:\\app"));
  EXPECT_TRUE(Exists("Q:\\old.dll"));
  // A short name of the Windows directory is still that directory.
  std::string longWin = "C:\\qmrec windows folder";
  CreateDirectoryA(longWin.c_str(), nullptr);
  WriteTextFile(longWin + "\\qmrec_sentinel.tmp", "sentinel");
  char shortWin[MAX_PATH];
  ASSERT_NE(GetShortPathNameA(longWin.c_str(), shortWin, sizeof shortWin), 0u);
  // If both names were the same, the delete below would not test the short form at all.
  ASSERT_STRNE(shortWin, longWin.c_str());
  // WIN points to the scratch folder for this one delete and gets its real value back right after
  // it.
  engine::SetVariable("WIN", longWin.c_str());
  EXPECT_EQ(Run(Del(0x0E, std::string(shortWin) + "\\*.tmp"), DeleteFilesRecord), 0);
  EXPECT_TRUE(Exists(longWin + "\\qmrec_sentinel.tmp"));
  engine::SetVariable("WIN", win.c_str());
  RemoveTree(longWin);
  // A subdirectory of the system directory is not protected.
  std::string sub = sys + "\\qmrec_sub";
  CreateDirectoryA(sub.c_str(), nullptr);
  WriteTextFile(sub + "\\x.tmp", "x");
  EXPECT_EQ(Run(Del(0x0E, "%SYS%\\qmrec_sub\\*.*"), DeleteFilesRecord), 0);
  EXPECT_FALSE(Exists(sub));
  // Some sentinels lie in the real Windows and system directories and in the root of C:, where
  // removing the scratch folder does not reach them.
  for (const Sentinel& c : cases) DeleteFileA(c.file.c_str());
  RemoveTree(folder);
}

// ---- Create Directory, Rename and Temporary File Name ----

TEST_F(RecordsTest, CreateDirectoryBothForms) {
  std::string root = Scratch("mkdir");
  engine::SetVariable("R", root.c_str());
  // A trailing backslash makes the last directory too.
  EXPECT_EQ(Run(Record(0x11, "", {"%R%\\a\\b\\"}), CreateDirectoryRecord), 0);
  EXPECT_TRUE(Exists(root + "\\a\\b"));
  // A file name at the end makes only its parents.
  EXPECT_EQ(Run(Record(0x11, "", {"%R%\\c\\d\\App.lnk"}), CreateDirectoryRecord), 0);
  EXPECT_TRUE(Exists(root + "\\c\\d"));
  EXPECT_FALSE(Exists(root + "\\c\\d\\App.lnk"));
  // In test mode the record reports success but makes nothing.
  g.runMode = kRunTest;
  EXPECT_EQ(Run(Record(0x11, "", {"%R%\\e\\"}), CreateDirectoryRecord), 0);
  EXPECT_FALSE(Exists(root + "\\e"));
  RemoveTree(root);
}

TEST_F(RecordsTest, RenameOfTheCurrentDirectory) {
  std::string root = Scratch("rename");
  std::string cur = root + "\\current";
  CreateDirectoryA(cur.c_str(), nullptr);
  WriteTextFile(cur + "\\f.txt", "x");
  // Windows does not rename a directory while it is a process's current one, so the record can
  // succeed only by leaving it first.
  ASSERT_TRUE(SetCurrentDirectoryA(cur.c_str()));
  engine::SetVariable("R", root.c_str());
  // The second text is a bare name: the directory stays under its parent and becomes root\moved.
  EXPECT_EQ(Run(Record(0x1D, "", {"%R%\\current", "moved"}), RenameRecord), 0);
  EXPECT_TRUE(Exists(root + "\\moved\\f.txt"));
  EXPECT_FALSE(Exists(cur));
  // A relative path is made full before the engine leaves its directory.
  ASSERT_TRUE(SetCurrentDirectoryA(root.c_str()));
  EXPECT_EQ(Run(Record(0x1D, "", {"moved", "again"}), RenameRecord), 0);
  EXPECT_TRUE(Exists(root + "\\again\\f.txt"));
  char now[MAX_PATH];
  GetCurrentDirectoryA(sizeof now, now);
  // Whatever directory the engine moved to for the rename, the earlier one must be current again
  // afterwards.
  EXPECT_STREQ(now, root.c_str());
  // Test mode renames nothing.
  g.runMode = kRunTest;
  EXPECT_EQ(Run(Record(0x1D, "", {root + "\\again", "third"}), RenameRecord), 0);
  EXPECT_TRUE(Exists(root + "\\again"));
  SetCurrentDirectoryA(Var("TEMP").c_str());
  RemoveTree(root);
}

TEST_F(RecordsTest, TemporaryFileNameMakesAListedQmfFile) {
  // Both modes must behave alike here: test mode makes the file too.
  for (uint8_t mode : {uint8_t(kRunNormal), uint8_t(kRunTest)}) {
    g.runMode = RunMode(mode);
    EXPECT_EQ(Run(Record(0x16, "", {"QMFNAME"}), TempFileNameRecord), 0);
    std::string name = Var("QMFNAME");
    EXPECT_EQ(name.compare(0, 3, "QMF"), 0) << name;
    // The variable receives the bare name without its folder, so the full path is put together
    // from TEMP below.
    EXPECT_EQ(name.find('\\'), std::string::npos);
    std::string full = Var("TEMP") + "\\" + name;
    EXPECT_TRUE(Exists(full));
    bool listed = false;
    // The file must also be in the engine's list of temporary files. Either path may be in short
    // form, so both are made long before they are compared. That needs the file to exist, so it is
    // deleted only after the search.
    for (auto& t : temps_) {
      char a[MAX_PATH], b[MAX_PATH];
      GetLongPathNameA(t.c_str(), a, sizeof a);
      GetLongPathNameA(full.c_str(), b, sizeof b);
      // Empty entries are passed over, because the call above leaves nothing usable in `a` for
      // them.
      if (!t.empty() && lstrcmpiA(a, b) == 0) listed = true;
    }
    EXPECT_TRUE(listed) << full;
    DeleteFileA(full.c_str());
  }
}

}  // namespace
}  // namespace kest
