// The boot-file built-ins on the system's files, through their exports'
// functions: under Windows 98 the boot files on C: (backups once per run,
// log lines, RESTART, a SYSTEM.INI device, nothing logged while the log is
// paused); under the NT family the Path value, longer than 1,024 bytes.
// Each case changes the prefix: the script runs them in fresh prefixes.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/contract/dll_call_params.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/tests/test_context.h"
#include "engine/kest/log/install_log.h"
#include "engine/kest/system/windows_version.h"

namespace {

// Calls f0, f2, f3 and f21 directly with a hand-filled parameter block, then compares the
// resulting files, registry value and log with exact strings. SetUp opens a temporary install log
// and empties CMDLINE and RESTART. Call reuses the one params_ block, so runMode and
// bootFileBackups carry over from call to call within a test. Log closes the log before reading
// it, so it has to come after the last edit whose lines are wanted.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
// Replaces the whole file. Binary mode keeps CR LF as written, and the temporary stream closes at
// the end of the statement, so the bytes are on disk before the next call.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
std::string Restart() {
  char v[16];
  kest::seam::GetVariable("RESTART", v, sizeof v);
  return v;
}

const char kEnv[] = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Returns the raw value: RegQueryValueExA does not expand REG_EXPAND_SZ data, so %X% can be
// compared literally. The zeroed buffer, offered one byte short, keeps the result terminated. A
// key that cannot be opened gives "?", which matches no expected path.
std::string NtPath() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEnv, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "?";
  char data[8192] = {};
  DWORD size = sizeof data - 1;
  RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return data;
}

class BootEditWine : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.SetMessage(26, "The file %s could not be opened.");
    t_.UseMessageTable(true);
    kest::seam::SetVariable("CMDLINE", "");
    kest::seam::SetVariable("RESTART", "");
    params_ = contract::CompactDllCallParams();
    params_.structSize = contract::kCompactDllCallParamsSize;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    dir_ = temp;
    kest::SetFinalLogPath((dir_ + "qmbootedit.log").c_str());
    // Removes an earlier run's log, whose lines could satisfy or spoil the searches in the Windows
    // 98 test.
    DeleteFileA((dir_ + "qmbootedit.log").c_str());
    ASSERT_TRUE(kest::OpenInstallLog((dir_ + "qmbootedit.tmp").c_str()));
  }
  // After a test that called Log this closes the log a second time.
  void TearDown() override { kest::CloseInstallLog(); }
  // The log so far (closed and appended to the final log).
  std::string Log() {
    kest::CloseInstallLog();
    return Read(dir_ + "qmbootedit.log");
  }
  // The block holds a bare pointer into the string, good only while the caller's argument lives,
  // which covers the call.
  int32_t Call(int32_t (*f)(contract::CompactDllCallParams*), const std::string& parameters) {
    params_.parameterString = parameters.c_str();
    return f(&params_);
  }
  TestContext t_;
  contract::CompactDllCallParams params_;
  std::string dir_;
};

TEST_F(BootEditWine, Win98BootFiles) {
  if (!kest::WindowsVersion().Win9x) GTEST_SKIP() << "not the Windows 95 family";
  SetEnvironmentVariableA("COMSPEC", "C:\\COMMAND.COM");
  const std::string config = "DEVICE=C:\\HIMEM.SYS\r\nFILES=20\r\n";
  Write("C:\\CONFIG.SYS", config);
  DeleteFileA("C:\\CONFIG.001");
  // Two edits with backups asked for, then FILES raised: one backup.
  EXPECT_EQ(Call(f2, "4\x7f\x7f" "DOS=HIGH\x7f\x7f\x7f"), 0);
  // Naming FILES places the new line before that entry, where the first edit, naming none, went to
  // the end. The literals are split after \x7f because F, D and 0 are hex digits and would join
  // the escape.
  EXPECT_EQ(Call(f2, "4\x7f\x7f" "LASTDRIVE=Z\x7f" "FILES\x7f\x7f"), 0);
  EXPECT_EQ(Call(f21, "30\x7f" "0"), 0);
  // The backup holds the text from before the first edit, so the second edit did not overwrite it.
  EXPECT_EQ(Read("C:\\CONFIG.001"), config);
  EXPECT_FALSE(Exists("C:\\CONFIG.002"));
  EXPECT_FALSE(Exists("C:\\~QMRT382.TMP"));
  EXPECT_EQ(Read("C:\\CONFIG.SYS"), "DEVICE=C:\\HIMEM.SYS\r\nLASTDRIVE=Z\r\nFILES=30\r\nDOS=HIGH\r\n");
  EXPECT_EQ(params_.bootFileBackups, 2);
  EXPECT_EQ(Restart(), "S");

  // A SYSTEM.INI device.
  char windows[MAX_PATH], system[MAX_PATH];
  GetWindowsDirectoryA(windows, sizeof windows);
  GetSystemDirectoryA(system, sizeof system);
  std::string ini = std::string(windows) + "\\SYSTEM.INI";
  Write(ini, "[boot]\r\nshell=Explorer.exe\r\n[386Enh]\r\ndevice=*vmm\r\n[other]\r\n");
  EXPECT_EQ(Call(f3, "device=qmvx.386"), 0);
  // The new line closes the [386Enh] section after the existing device, not the file.
  EXPECT_EQ(Read(ini), "[boot]\r\nshell=Explorer.exe\r\n[386Enh]\r\ndevice=*vmm\r\n"
                       "device=qmvx.386\r\n[other]\r\n");
  // The field went from 2 to 6: this edit added 4 and kept the 2 from CONFIG.SYS.
  EXPECT_EQ(params_.bootFileBackups, 6);

  // While the log is paused an edit writes nothing into it.
  Write("C:\\AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  DeleteFileA("C:\\AUTOEXEC.001");
  kest::SetInstallLogPaused(true);
  EXPECT_EQ(Call(f0, "0\x7f" "C:\\QM"), 0);
  kest::SetInstallLogPaused(false);
  EXPECT_EQ(Read("C:\\AUTOEXEC.BAT"), "PATH C:\\DOS;C:\\QM\r\n");
  // Pausing silences the log only; the edit and its backup still happen.
  EXPECT_EQ(Read("C:\\AUTOEXEC.001"), "PATH C:\\DOS\r\n");

  std::string log = Log();
  std::string edit = "File Edit: C:\\CONFIG.SYS\r\nBackup Copy: C:\\CONFIG.001\r\n";
  EXPECT_NE(log.find(edit), std::string::npos) << log;
  // The first and last match coincide, so the pair of lines was logged exactly once.
  EXPECT_EQ(log.find(edit), log.rfind(edit)) << log;
  EXPECT_NE(log.find("Add Device: " + std::string(system) + "\\qmvx.386\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("AUTOEXEC"), std::string::npos) << log;
}

TEST_F(BootEditWine, NtPathLongerThanAKilobyte) {
  if (!kest::WindowsVersion().WinNT) GTEST_SKIP() << "not the NT family";
  std::string path;
  // Entries run from C:\qmdir0 to C:\qmdir100: 1,089 bytes after number 99, then 12 more make
  // 1,101 and end the loop.
  for (int i = 0; path.size() < 1100; ++i) path += (i ? ";" : "") + std::string("C:\\qmdir") + std::to_string(i);
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kEnv, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr), ERROR_SUCCESS);
  RegSetValueExA(key, "Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 DWORD(path.size() + 1));
  RegCloseKey(key);

  params_.runMode = 1;  // test mode changes nothing
  EXPECT_EQ(Call(f0, "0\x7f" "C:\\QM%X%"), 0);
  EXPECT_EQ(NtPath(), path);
  params_.runMode = 0;
  EXPECT_EQ(Call(f0, "0\x7f" "C:\\QM%X%"), 0);
  EXPECT_EQ(NtPath(), path + ";C:\\QM%X%");
  // Flag 1 puts a new folder in front, but one already listed stays where it is, here at the end.
  EXPECT_EQ(Call(f0, "1\x7f" "c:\\qm%x%"), 0);  // present, ignoring case
  EXPECT_EQ(NtPath(), path + ";C:\\QM%X%");
  EXPECT_EQ(Call(f0, "1\x7f" "C:\\FRONT"), 0);
  EXPECT_EQ(NtPath(), "C:\\FRONT;" + path + ";C:\\QM%X%");
}

}  // namespace
