// Files in use scheduled for the restart under a reported Windows version;
// run by restart_scenarios.sh in a fresh prefix per version, which then
// restarts Wine and checks that the new bytes are in place.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "engine/core/variables.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/system/windows_version.h"
#include "install_test_env.h"
#include "record_builder.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace {

// A fixed folder outside the scratch folder, so the files are still there after TearDown for the
// check that follows the restart.
const char kDir[] = "C:\\qmrs";

std::string Scenario() {
  const char* v = getenv("QM_RESTART_SCENARIO");
  return v ? v : "";
}

// Holds what a scheduled replacement needs: the header flag for replacing at restart, the WIN
// variable and an empty RESTART, whose later value therefore comes from the record under test.
class RestartScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp early, but TearDown still runs; env_ is null then and resetting it
    // does nothing.
    if (Scenario().empty()) GTEST_SKIP() << "run by restart_scenarios.sh";
    env_.reset(new InstallTestEnv("scenario"));
    env_->ctx().headerFlags = layout::HeaderFlags::kReplaceInUseAtRestart;
    seam::SetVariable("CMDLINE", "");
    char win[MAX_PATH];
    GetWindowsDirectoryA(win, sizeof win);
    windows_ = win;
    seam::SetVariable("WIN", win);
    seam::SetVariable("RESTART", "");
    CreateDirectoryA(kDir, nullptr);
  }
  void TearDown() override {
    env_.reset();
    seam::ReleaseRecordResources();
  }
  // Installs new bytes over a file held without sharing.
  void InstallOverHeldFile() {
    std::string dir = kDir;
    WriteFileBytes(dir + "\\src.txt", "new bytes");
    WriteFileBytes(dir + "\\dst.txt", "old bytes");
    // Share mode 0 makes other attempts to open the file fail, so the handle has to stay open
    // until RunRecord returns.
    HANDLE held = CreateFileA((dir + "\\dst.txt").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    RecordSpec r;
    r.flags = 0x0040 | 0x0020;  // SourcePath, Quiet
    r.source = dir + "\\src.txt";
    r.destination = dir + "\\dst.txt";
    EXPECT_EQ(RunRecord(r), 0);
    // Released before the check below, which could not open the file otherwise and would read an
    // empty string.
    CloseHandle(held);
    EXPECT_EQ(Variable("INSTALL_RESULT"), "I");
    // The old bytes show that the replacement was put off and not done at once.
    EXPECT_EQ(ReadFileBytes(dir + "\\dst.txt"), "old bytes");
  }
  std::unique_ptr<InstallTestEnv> env_;
  std::string windows_;
};

TEST_F(RestartScenario, Schedule) {
  // Confirms that the prefix reports the version the scenario is about, as the expected restart
  // store depends on it.
  const WindowsVersionFlags& os = WindowsVersion();
  std::string v = Scenario();
  if (v == "nt40") {
    ASSERT_TRUE(os.WinNT && !os.WinNT5);
  } else if (v == "win98") {
    ASSERT_TRUE(os.Win9x && os.Win98);
  } else if (v == "win31") {
    ASSERT_TRUE(!os.Win9x && !os.WinNT);
  }
  InstallOverHeldFile();
  char shortDst[MAX_PATH];
  // The expectations below name the destination by its short path. The call needs an existing
  // file, which the old dst.txt still is.
  GetShortPathNameA((std::string(kDir) + "\\dst.txt").c_str(), shortDst, sizeof shortDst);
  if (v == "nt40") {
    EXPECT_EQ(Variable("RESTART"), "S");
  } else if (v == "win98") {
    EXPECT_EQ(Variable("RESTART"), "W");
    char value[MAX_PATH] = "";
    // In the [rename] section the key is the destination and the value is the file that will
    // replace it, here the temporary file with the new data.
    GetPrivateProfileStringA("rename", shortDst, "", value, sizeof value, "WININIT.INI");
    EXPECT_NE(std::string(value).find("~QMH"), std::string::npos) << value;
  } else {
    EXPECT_EQ(Variable("RESTART"), "W");
    std::string batch = ReadFileBytes(windows_ + "\\_MSSETUP.BAT");
    // Position 0 means that the batch starts with this entry. The del comes before the rename
    // because rename does not overwrite an existing file.
    EXPECT_EQ(batch.find(std::string("del ") + shortDst + "\r\nrename "), 0u) << batch;
    // The new name is given without a folder, as the rename command requires.
    EXPECT_NE(batch.find(" dst.txt\r\n"), std::string::npos) << batch;
    EXPECT_TRUE(seam::PendingBatchRestart());
  }
}

TEST_F(RestartScenario, FailingWininit) {
  if (Scenario() != "win98") GTEST_SKIP() << "the WININIT.INI store is the 9x one";
  std::string ini = windows_ + "\\WININIT.INI";
  DeleteFileA(ini.c_str());
  // A folder of that name keeps the INI file from being written. The real file has to go first, or
  // the folder could not be created.
  ASSERT_TRUE(CreateDirectoryA(ini.c_str(), nullptr));
  InstallOverHeldFile();
  RemoveDirectoryA(ini.c_str());
  // With nothing scheduled, RESTART must stay empty and the temporary file with the new data must
  // be gone.
  EXPECT_EQ(Variable("RESTART"), "");
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((std::string(kDir) + "\\~QMH*.TMP").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "the new data stays behind: " << fd.cFileName;
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

}  // namespace
}  // namespace kest
