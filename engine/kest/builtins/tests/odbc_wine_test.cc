// Records 0x19 and 0x1A through the prefix's own odbccp32 with a stand-in
// driver set-up library (qmodbcfix.dll in the system folder) whose
// ConfigDSN writes each call it gets into %TEMP%\qmodbcfix.txt; ismif32.dll
// taken from the system folder only, never from the temporary folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/builtins/odbc_win.h"
#include "engine/kest/calls/tests/call_script.h"
#include "engine/contract/dll_call_params.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"

namespace {

using namespace call_test;
using engine_test::Bytes;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
std::string SystemFolder() {
  char s[MAX_PATH];
  GetSystemDirectoryA(s, sizeof s);
  return s;
}
std::string TempFile(const char* name) {
  char t[MAX_PATH];
  GetTempPathA(sizeof t, t);
  return std::string(t) + name;
}
std::string RegText(HKEY root, const std::string& key, const char* name) {
  char data[1024] = {};
  DWORD size = sizeof data - 1;
  if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    return "<none>";
  return data;
}

Bytes InstallDriver(uint8_t library, const std::string& managerVar, const std::string& driverVar,
                    const std::string& description) {
  Bytes b{0x19, library};
  for (const std::string& s : {managerVar, driverVar, description}) engine_test::PutString(&b, s);
  return b;
}
Bytes ConfigureSource(uint8_t flags, const std::string& driver, const std::string& attributes) {
  Bytes b{0x1A, flags};
  engine_test::PutString(&b, driver);
  engine_test::PutString(&b, attributes);
  return b;
}

const char kDriver[] = "QM Fixture Driver";
const char kDriverKey[] = "Software\\ODBC\\ODBCINST.INI\\QM Fixture Driver";

class Odbc : public CallScript {
 protected:
  void SetUp() override {
    CallScript::SetUp();
    report_ = TempFile("qmodbcfix.txt");
    DeleteFileA(report_.c_str());
    ASSERT_TRUE(CopyFileA((Folder() + "qmodbcfix.dll").c_str(),
                          (SystemFolder() + "\\qmodbcfix.dll").c_str(), FALSE));
  }
  void RunRecords(const std::vector<Bytes>& records,
                  const std::vector<std::pair<const char*, std::string>>& vars = {}) {
    Load(records);
    for (const auto& v : vars) engine::SetVariable(v.first, v.second.c_str());
    engine::g_interp.runMode = testMode_ ? 1 : 0;
    kest::builtins::RegisterOdbcExecutors();
    engine::SetVariable("SYS", SystemFolder().c_str());
    EXPECT_EQ(Run(), engine::kEndOfEvent);
  }
  std::string Calls() {
    std::string s = Read(report_);
    DeleteFileA(report_.c_str());
    return s;
  }
  // The driver as record 0x19 registers it, with its set-up library.
  void Register() {
    RunRecords({InstallDriver(1, "MGR", "DRV",
                              std::string(kDriver) + "\x7f" "Driver=qmodbcfix.dll\x7f"
                              "Setup=qmodbcfix.dll\x7f" "APILevel=1")});
  }
  std::string report_;
  bool testMode_ = false;
};

TEST_F(Odbc, DriverRegisteredThenSourcesConfigured) {
  Register();
  EXPECT_EQ(Var("DRV"), SystemFolder()) << Var("DRV");
  // Wine's driver manager call asks for a MAX_PATH buffer and refuses the
  // slot's 255 characters: the variable is made and stays empty.
  EXPECT_EQ(Var("MGR"), "");
  std::string setup = RegText(HKEY_LOCAL_MACHINE, kDriverKey, "Setup");
  EXPECT_NE(setup.find("qmodbcfix.dll"), std::string::npos) << setup;
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kDriverKey, "APILevel"), "1");

  // Flags 0x02: a user source; 0x06: a system source; 0x04 alone asks the
  // 16-bit library, which the system folder does not hold: nothing runs.
  RunRecords({ConfigureSource(0x02, kDriver, "DSN=QmUser"),
              ConfigureSource(0x06, kDriver, "DSN=QmSystem"),
              ConfigureSource(0x04, kDriver, "DSN=QmNever")});
  std::string calls = Calls();
  // odbccp32 hands a system request on as an add in the system config mode.
  EXPECT_EQ(calls, "1|1|QM Fixture Driver|DSN=QmUser;\n"
                   "1|2|QM Fixture Driver|DSN=QmSystem;\n");
  EXPECT_EQ(Var("INSTALL_RESULT"), "");
}

TEST_F(Odbc, UserSourceWithExpandedTexts) {
  Register();
  RunRecords({ConfigureSource(0x02, "%DRIVER%", "DSN=%NAME%\x7f" "Description=user one")},
             {{"DRIVER", kDriver}, {"NAME", "QmSource"}});
  EXPECT_EQ(Calls(), "1|1|QM Fixture Driver|DSN=QmSource;Description=user one;\n");
  EXPECT_EQ(Var("INSTALL_RESULT"), "");
}

TEST_F(Odbc, FailingConfigurationTriesAgainAndReports) {
  Register();
  RunRecords({ConfigureSource(0x02, kDriver, "DSN=QmBad\x7f" "FAIL=no such server")});
  EXPECT_EQ(Calls(), "1|1|QM Fixture Driver|DSN=QmBad;FAIL=no such server;\n"
                     "2|1|QM Fixture Driver|DSN=QmBad;FAIL=no such server;\n");
  // odbccp32's own error comes first: the text is its message and code.
  EXPECT_EQ(Var("INSTALL_RESULT"), "Request Failed (11)");

  // A system source: requests 4 then 5, which odbccp32 passes on as 1 and 2
  // in the system config mode.
  RunRecords({ConfigureSource(0x06, kDriver, "DSN=QmBad\x7f" "FAIL=x")});
  EXPECT_EQ(Calls(), "1|2|QM Fixture Driver|DSN=QmBad;FAIL=x;\n"
                     "2|2|QM Fixture Driver|DSN=QmBad;FAIL=x;\n");
  EXPECT_EQ(Var("INSTALL_RESULT"), "Request Failed (11)");

  // An unknown driver: no set-up library, the failure reported.
  RunRecords({ConfigureSource(0x02, "QM Unknown Driver", "DSN=QmNone")});
  EXPECT_EQ(Calls(), "");
  EXPECT_NE(Var("INSTALL_RESULT"), "");
  EXPECT_EQ(Var("INSTALL_RESULT").back(), ')');
}

TEST_F(Odbc, TestModeRegistersNothing) {
  testMode_ = true;
  RunRecords({InstallDriver(1, "MGR", "DRV", "QM Test Only\x7f" "Setup=qmodbcfix.dll"),
              ConfigureSource(0x02, kDriver, "DSN=QmTestMode")});
  EXPECT_EQ(Var("MGR"), SystemFolder());
  EXPECT_EQ(Var("DRV"), SystemFolder());
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, "Software\\ODBC\\ODBCINST.INI\\QM Test Only", "Setup"),
            "<none>");
  EXPECT_EQ(Calls(), "");
}

}  // namespace

namespace {

// The status library is taken from the system folder only: a copy in the
// temporary folder (beside the stub) or beside the program never runs, the
// file is written as text instead.
TEST_F(CallScript, StatusLibraryFromTheSystemFolderOnly) {
  std::string temp = TempFile("");
  temp.pop_back();
  std::string seen = TempFile("qmmiffix.txt"), status = temp + "\\qmstatus.mif";
  std::string fixture = Folder() + "qmmiffix.dll";
  ASSERT_TRUE(CopyFileA(fixture.c_str(), (temp + "\\ismif32.dll").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(fixture.c_str(), (Folder() + "ismif32.dll").c_str(), FALSE));
  Load({});
  engine::SetVariable("WIN", temp.c_str());
  engine::g_header.status[0] = "qmstatus.mif";
  engine::g_header.status[1] = "%6%: %7%";
  engine::g_header.status[2] = "Maker";
  engine::g_header.status[3] = "Zib";
  engine::g_header.status[4] = "1.0";
  engine::g_header.status[5] = "S-1";
  char before[MAX_PATH];
  GetCurrentDirectoryA(sizeof before, before);
  SetCurrentDirectoryA(temp.c_str());
  DeleteFileA(seen.c_str());
  DeleteFileA(status.c_str());
  kest::seam::WriteStatusFile(true, -1);
  EXPECT_EQ(GetFileAttributesA(seen.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Read(status), "Failed: Installation terminated abnormally.");

  std::string system = SystemFolder() + "\\ismif32.dll";
  ASSERT_TRUE(CopyFileA(fixture.c_str(), system.c_str(), FALSE));
  DeleteFileA(status.c_str());
  kest::seam::WriteStatusFile(false, -1);
  std::string got = Read(seen);
  EXPECT_EQ(got.substr(0, got.find('|')).size(), system.size()) << got;
  EXPECT_EQ(lstrcmpiA(got.substr(0, got.find('|')).c_str(), system.c_str()), 0) << got;
  EXPECT_EQ(got.substr(got.find('|')), "|qmstatus.mif|Maker|Zib|1.0|ENU|S-1||1");
  EXPECT_EQ(GetFileAttributesA(status.c_str()), INVALID_FILE_ATTRIBUTES);  // the library did it
  SetCurrentDirectoryA(before);
  DeleteFileA(system.c_str());
  DeleteFileA((Folder() + "ismif32.dll").c_str());
  DeleteFileA((temp + "\\ismif32.dll").c_str());
  for (int i = 0; i < 6; ++i) engine::g_header.status[i] = "";
}

}  // namespace

namespace {

DWORD ServiceState(const char* name) {
  SC_HANDLE m = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE s = m ? OpenServiceA(m, name, SERVICE_QUERY_STATUS) : nullptr;
  SERVICE_STATUS st = {};
  if (s) QueryServiceStatus(s, &st);
  if (s) CloseServiceHandle(s);
  if (m) CloseServiceHandle(m);
  return st.dwCurrentState;
}
bool WaitForState(const char* name, DWORD state) {
  for (int i = 0; i < 100; ++i) {
    if (ServiceState(name) == state) return true;
    Sleep(100);
  }
  return false;
}

// f36 starts and stops a service of the prefix (test mode too); an unknown
// service or an empty name is passed over silently.
TEST_F(CallScript, ServiceStartedAndStopped) {
  Load({});
  std::string exe = Folder() + "qmsvcfix.exe", notes = Folder() + "qmsvcfix.txt";
  DeleteFileA(notes.c_str());
  SC_HANDLE m = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(m, nullptr);
  SC_HANDLE s = CreateServiceA(m, "QmFixtureService", "QM fixture service", SERVICE_ALL_ACCESS,
                               SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                               SERVICE_ERROR_IGNORE, exe.c_str(), nullptr, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(s, nullptr) << GetLastError();
  contract::CompactDllCallParams p = contract::CompactDllCallParams();
  p.structSize = contract::kCompactDllCallParamsSize;
  p.runMode = 1;  // the built-in acts in test mode too
  auto call = [&](const char* text) {
    p.parameterString = text;
    return f36(&p);
  };
  DWORD start = GetTickCount();
  EXPECT_EQ(call("0\x7fQmFixtureService"), 0);
  EXPECT_GE(GetTickCount() - start, 700u);  // the settling wait
  EXPECT_TRUE(WaitForState("QmFixtureService", SERVICE_RUNNING));
  EXPECT_EQ(call("1\x7fQmFixtureService"), 0);
  EXPECT_TRUE(WaitForState("QmFixtureService", SERVICE_STOPPED));
  EXPECT_EQ(Read(notes), "start;stop;");
  EXPECT_EQ(call("0\x7fQmNoSuchService"), 0);
  EXPECT_EQ(call("0\x7f"), 0);
  EXPECT_EQ(Read(notes), "start;stop;");
  DeleteService(s);
  CloseServiceHandle(s);
  CloseServiceHandle(m);
}

}  // namespace

namespace {

std::string RegAny(HKEY root, const char* key, const char* name) {
  char data[8192] = {};
  DWORD size = sizeof data - 1;
  if (RegGetValueA(root, key, name, RRF_RT_ANY | RRF_NOEXPAND, nullptr, data, &size) !=
      ERROR_SUCCESS)
    return "<none>";
  return std::string(data, size);
}

// Everything the changing built-ins could touch: the boot files, the
// paths, the font keys, and every file of the work folder with its bytes
// and attributes.
std::string Snapshot(const std::string& dir) {
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, sizeof windows);
  std::string s;
  for (std::string f : {std::string("C:\\AUTOEXEC.BAT"), std::string("C:\\CONFIG.SYS"),
                        std::string(windows) + "\\SYSTEM.INI"})
    s += f + "=" + (GetFileAttributesA(f.c_str()) == INVALID_FILE_ATTRIBUTES ? "<none>" : Read(f)) + "\n";
  s += RegAny(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager\\Environment",
              "Path") + "\n";
  s += RegAny(HKEY_CURRENT_USER, "Environment", "Path") + "\n";
  s += RegAny(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
              "QM Mode (TrueType)") + "\n";
  s += RegAny(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts",
              "QM Mode (TrueType)") + "\n";
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      s += name + "/" + std::to_string(fd.dwFileAttributes) + "=" + Read(dir + "\\" + name) + "\n";
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  return s;
}

// In test mode the built-ins that change the machine change nothing (f36
// and record 0x19 act, tested above); each call still returns its result.
TEST_F(CallScript, TestModeChangesNothing) {
  Load({});
  std::string dir = TempFile("qmtestmode");
  CreateDirectoryA(dir.c_str(), nullptr);
  std::ofstream(dir + "\\text.txt", std::ios::binary) << "one\r\ntwo\r\n";
  std::ofstream(dir + "\\bytes.bin", std::ios::binary) << "0123456789";
  std::ofstream(dir + "\\gone.dat", std::ios::binary) << "g";
  std::string source = dir + "\\bytes.bin", url = "http://127.0.0.1:9/" + source;
  engine::SetVariable("PATCH", "XYZ");
  std::string package = dir + "\\package.bin";
  std::ofstream(package, std::ios::binary) << "package";
  context_->ctx().packageFile = int32_t(_lopen(package.c_str(), OF_READ));
  ASSERT_NE(context_->ctx().packageFile, -1);
  struct Case {
    const char* name;
    int32_t (*fn)(contract::CompactDllCallParams*);
    std::string params;
  } cases[] = {
      {"f0", f0, "0\x7f" + dir + "\\bin"},
      {"f1", f1, "0\x7f\x7fSET QMMODE=1\x7fQMMODE\x7f\x7f"},
      {"f2", f2, "0\x7f\x7f" "DEVICE=QMMODE.SYS\x7fQMMODE\x7f\x7f"},
      {"f3", f3, "device=qmmode.386"},
      {"f21", f21, "99\x7f" "99"},
      {"f25", f25, "0\x7f" + dir + "\\text.txt\x7fthree\x7f\x7f\x7f"},
      {"f10", f10, "qmmode.ttf\x7fQM Mode (TrueType)"},
      {"f15", f15, "0\x7f" + source + "\x7fPATCH\x7f" "1\x7f" "0"},
      {"f20", f20, "1\x7f" + dir + "\\*.dat"},
      {"f30", f30, "1\x7f" + dir + "\x7f" + Folder() + "qmdxfix.dll\x7f"},
      {"f34", f34, "0\x7f" + url + "\x7f" + dir + "\\downloaded.bin"},
      {"f28", f28, ""},
  };
  std::string before = Snapshot(dir);
  for (const Case& c : cases) {
    contract::CompactDllCallParams p = contract::CompactDllCallParams();
    p.structSize = contract::kCompactDllCallParamsSize;
    p.runMode = 1;
    p.parameterString = c.params.c_str();
    EXPECT_EQ(c.fn(&p), 0) << c.name;
    EXPECT_EQ(Snapshot(dir), before) << c.name;
  }
  EXPECT_NE(context_->ctx().packageFile, -1);  // f28 kept the package open
  EXPECT_NE(_lclose(HFILE(context_->ctx().packageFile)), HFILE_ERROR);
  context_->ctx().packageFile = -1;
}

}  // namespace
