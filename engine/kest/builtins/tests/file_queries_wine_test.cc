// The file-query built-ins on the system: path, directory and program
// tests (this test program itself is the fixture found by its bare name,
// through the process snapshot and through the process-status DLL), the
// directory list of f22, INI and environment values, bytes of a file,
// splits, and a text file read and rewritten line by line whose open
// files the end of the run closes.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/contract/dll_call_params.h"
#include "engine/core/script_format.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/builtins/download.h"
#include "engine/kest/builtins/file_queries_win.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/tests/dialog_driver.h"
#include "engine/kest/dll/tests/test_context.h"
#include "engine/kest/dll/tests/text_window_watch.h"
#include "engine/kest/log/install_log.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string Var(const char* name) {
  char v[1024];
  kest::seam::GetVariable(name, v, sizeof v);
  return v;
}

class FileQueriesWine : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.SetMessage(26, "The file %s could not be opened.");
    t_.SetMessage(2, "Could not write file, your disk may be full!");
    t_.UseMessageTable(true);
    kest::seam::SetVariable("CMDLINE", "");
    params_ = contract::CompactDllCallParams();
    params_.structSize = contract::kCompactDllCallParamsSize;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    dir_ = std::string(temp) + "qmqueries";
    CreateDirectoryA(dir_.c_str(), nullptr);
    CreateDirectoryA((dir_ + "\\sub").c_str(), nullptr);
  }
  int32_t Call(int32_t (*f)(contract::CompactDllCallParams*), const std::string& parameters) {
    params_.parameterString = parameters.c_str();
    return f(&params_);
  }
  TestContext t_;
  contract::CompactDllCallParams params_;
  std::string dir_;
};

TEST_F(FileQueriesWine, PathAndProgramTests) {
  Write(dir_ + "\\file.txt", "x");
  struct Case {
    const char* flags;
    std::string path;
    int32_t want;
  } cases[] = {
      {"0", dir_ + "\\file.txt", 1},
      {"0", dir_ + "\\none.txt", 0},
      {"1", dir_ + "\\none.txt", 1},
      {"64", dir_ + "\\f*.txt", 1},    // 0x40 a file
      {"64", dir_ + "\\su*", 0},
      {"65", dir_ + "\\su*", 1},       // 0x41 a directory
      {"128", dir_, 0},                // 0x80 writable
      {"128", dir_ + "\\nowhere", 1},
      {"129", "kest_file_queries_wine_test.exe", 1},  // 0x81 running, by bare name
      {"129", "KEST_FILE_QUERIES_WINE_TEST.EXE", 1},
      {"129", "qm_not_running.exe", 0},
      {"192", dir_, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Call(f19, std::string(c.flags) + "\x7f" + c.path + "\x7f\x7f"), c.want)
        << c.flags << " " << c.path;
  EXPECT_EQ(GetFileAttributesA((dir_ + "\\QMRTINST.%$D").c_str()), INVALID_FILE_ATTRIBUTES);
  // The process-status DLL's path, as systems without the snapshot take it.
  EXPECT_EQ(kest::builtins::IsProcessRunning("kest_file_queries_wine_test.exe", "psapi.dll", true), 1);
  EXPECT_EQ(kest::builtins::IsProcessRunning("qm_not_running.exe", "psapi.dll", true), 0);
  EXPECT_EQ(kest::builtins::IsProcessRunning("kest_file_queries_wine_test.exe", "", true), 0);
}

// A wait message puts the search behind the wait dialog, which shows it
// and is gone when the function returns; a silent run, a search of one
// directory tree (f13) or no message searches directly. Either way the
// result is the same.
TEST_F(FileQueriesWine, SearchesBehindTheWaitDialog) {
  Write(dir_ + "\\sub\\waitprobe.exe", "x");
  Write("C:\\qmwaitprobe.txt", "x");
  const std::string message = "Looking for the probe";
  const std::string sub = dir_ + "\\sub";
  struct Case {
    int32_t (*f)(contract::CompactDllCallParams*);
    std::string parameters;
    bool silent, dialog;
    std::string want;
  } cases[] = {
      {f22, "0\x7fWHERE\x7fwaitprobe.exe\x7f" "dflt\x7f" + sub + "\x7f" + message, false, true,
       sub + "\\waitprobe.exe"},
      {f22, "0\x7fWHERE\x7fwaitprobe.exe\x7f" "dflt\x7f" + sub + "\x7f", false, false,
       sub + "\\waitprobe.exe"},
      // 0x08: fixed drives, their roots only.
      {f13, "8\x7fWHERE\x7fqmwaitprobe.txt\x7f" "dflt\x7f" + message, false, true,
       "C:\\qmwaitprobe.txt"},
      {f13, "8\x7fWHERE\x7fqmwaitprobe.txt\x7f" "dflt\x7f" + message, true, false,
       "C:\\qmwaitprobe.txt"},
      {f13, "6\x7fWHERE\x7f" + sub + "\\waitprobe.exe\x7f" "dflt\x7f" + message, false, false,
       sub + "\\waitprobe.exe"},
  };
  for (const Case& c : cases) {
    t_.ctx().silent = c.silent ? 1 : 0;
    kest::seam::SetVariable("WHERE", "");
    TextWindowWatch watch(message);
    EXPECT_EQ(Call(c.f, c.parameters), 0);
    EXPECT_EQ(watch.Stop(), c.dialog) << c.parameters;
    if (watch.dialog) {
      EXPECT_FALSE(IsWindow(watch.dialog));
    }
    EXPECT_EQ(Var("WHERE"), c.want) << c.parameters;
  }
  t_.ctx().silent = 0;
  DeleteFileA("C:\\qmwaitprobe.txt");
}

TEST_F(FileQueriesWine, ValuesFoundAndCut) {
  Write(dir_ + "\\sub\\tool.exe", "x");
  std::string list = dir_ + "\\none;;" + dir_ + "\\sub\\";
  EXPECT_EQ(Call(f22, "0\x7fWHERE\x7ftool.exe\x7f" "dflt\x7f" + list + "\x7f"), 0);
  EXPECT_EQ(Var("WHERE"), dir_ + "\\sub\\tool.exe");
  EXPECT_EQ(Call(f22, "\x7fWHERE\x7ftool.exe\x7f" "dflt\x7f" + list + "\x7f"), 0);
  EXPECT_EQ(Var("WHERE"), dir_ + "\\sub");  // cut
  EXPECT_EQ(Call(f22, "0\x7fWHERE\x7fmissing.exe\x7f" "dflt\x7f" + list + "\x7f"), 0);
  EXPECT_EQ(Var("WHERE"), "dflt");

  Write(dir_ + "\\t.ini", "[S]\r\nK=C:\\A\\B.DLL\r\n");
  EXPECT_EQ(Call(f8, "\x7fINI\x7f" + dir_ + "\\t.ini\x7fS\x7fK\x7fnone"), 0);
  EXPECT_EQ(Var("INI"), "C:\\A");
  EXPECT_EQ(Call(f8, "0\x7fINI\x7f" + dir_ + "\\t.ini\x7fS\x7fX\x7fnone"), 0);
  EXPECT_EQ(Var("INI"), "none");

  SetEnvironmentVariableA("QMLONG", std::string(300, 'e').c_str());
  EXPECT_EQ(Call(f17, "0\x7f" "ENV\x7fQMLONG\x7f" "dflt"), 0);
  EXPECT_EQ(Var("ENV"), std::string(254, 'e'));
  EXPECT_EQ(Call(f17, "0\x7f" "ENV\x7fQMNONE\x7f" "dflt"), 0);
  EXPECT_EQ(Var("ENV"), "dflt");

  EXPECT_EQ(Call(f27, "0\x7fKEY=VALUE=X\x7f=\x7fL\x7fR"), 0);
  EXPECT_EQ(Var("L"), "KEY");
  EXPECT_EQ(Var("R"), "VALUE=X");
}

TEST_F(FileQueriesWine, BytesOfAFile) {
  std::string path = dir_ + "\\bytes.bin";
  Write(path, std::string(600, 'a') + "tail   ");
  EXPECT_EQ(Call(f15, "1\x7f" + path + "\x7f" "BYTES\x7f" "600\x7f" "7"), 0);
  EXPECT_EQ(Var("BYTES"), "tail");
  EXPECT_EQ(Call(f15, "1\x7f" + path + "\x7f" "BYTES\x7f" "0\x7f" "2000"), 0);
  EXPECT_EQ(Var("BYTES"), std::string(511, 'a'));  // at most 511 bytes
  kest::seam::SetVariable("PATCH", "XYZ");
  EXPECT_EQ(Call(f15, "2\x7f" + path + "\x7f" "PATCH\x7f" "1\x7f" "2"), 0);
  EXPECT_EQ(Read(path).substr(0, 5), std::string("aXY\0a", 5));  // cut to 2, with its NUL
  EXPECT_EQ(Call(f15, "0\x7f" + path + "\x7f" "PATCH\x7f" "1\x7f" "0"), 0);
  EXPECT_EQ(Read(path).substr(0, 5), "aXYZa");
  params_.runMode = 1;  // test mode: reading only
  kest::seam::SetVariable("PATCH", "QQQ");
  EXPECT_EQ(Call(f15, "0\x7f" + path + "\x7f" "PATCH\x7f" "1\x7f" "0"), 0);
  EXPECT_EQ(Read(path).substr(0, 5), "aXYZa");
}

TEST_F(FileQueriesWine, TextFileLinesAndTheRunsEnd) {
  std::string path = dir_ + "\\lines.txt";
  Write(path, "one\n\ntwo\r\nthree");
  std::string params = "3\x7fLINE\x7f" + path + "\x7f";
  std::string seen;
  for (int i = 0; i < 10 && Call(f33, params) == 1; ++i) {
    seen += "[" + Var("LINE") + "]";
    kest::seam::SetVariable("LINE", (Var("LINE") + "!").c_str());
  }
  EXPECT_EQ(seen, "[one][][two][three]");
  EXPECT_EQ(Read(path), "one!\r\n!\r\ntwo!\r\nthree!\r\n");
  EXPECT_EQ(Read(dir_ + "\\lines.001"), "one\n\ntwo\r\nthree");

  // A loop left early: the end of the run closes the file and deletes the copy.
  EXPECT_EQ(Call(f33, params), 1);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir_ + "\\~QMH*.TMP").c_str(), &fd);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  kest::seam::ReleaseBuiltinFiles();
  h = FindFirstFileA((dir_ + "\\~QMH*.TMP").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  EXPECT_TRUE(DeleteFileA(path.c_str()));  // no handle left open
}

}  // namespace

namespace {

std::set<std::string> Lines(const std::string& list) {
  std::set<std::string> out;
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = list.find("\r\n", at);
    if (end == std::string::npos) end = list.size();
    if (end > at) out.insert(list.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

// A prefix prepared by the script: C:\qmloop with a.txt, sub\a.txt and
// two links back to a parent (sub\up, sub\deeper\up2), the same tree as
// the network drive N:, and no Z:.
TEST_F(FileQueriesWine, SearchOverLinksAndDrives) {
  if (!getenv("QM_LOOP_TREE")) GTEST_SKIP() << "run by the tree script";
  DWORD start = GetTickCount();
  EXPECT_EQ(Call(f13, "134\x7f" "FOUND\x7f" "C:\\qmloop\\a.txt\x7f" "dflt\x7f"), 0);  // 0x86
  EXPECT_EQ(Lines(Var("FOUND")), (std::set<std::string>{"C:\\qmloop\\a.txt", "C:\\qmloop\\sub\\a.txt"}));
  EXPECT_EQ(Call(f13, "7\x7f" "FOUND\x7f" "C:\\qmloop\\a.txt\x7f" "dflt\x7f"), 0);  // first, its folder
  EXPECT_EQ(Var("FOUND"), "C:\\qmloop");
  EXPECT_EQ(Call(f13, "6\x7f" "FOUND\x7f" "a.txt\x7f" "dflt\x7f"), 0);  // no folder given
  EXPECT_EQ(Var("FOUND"), "dflt");
  // Network drives only, every match.
  EXPECT_EQ(Call(f13, "130\x7f" "FOUND\x7f" "a.txt\x7f" "dflt\x7f"), 0);
  EXPECT_EQ(Lines(Var("FOUND")), (std::set<std::string>{"N:\\a.txt", "N:\\sub\\a.txt"}));
  // Fixed drives (C: only, Z: is gone): the tree's two, never N:.
  EXPECT_EQ(Call(f13, "128\x7f" "FOUND\x7f" "qmloopmark.txt\x7f" "dflt\x7f"), 0);
  EXPECT_EQ(Lines(Var("FOUND")), (std::set<std::string>{"C:\\qmloop\\qmloopmark.txt",
                                                         "C:\\qmloop\\sub\\qmloopmark.txt"}));
  EXPECT_LT(GetTickCount() - start, 60000u);
}

}  // namespace

namespace {

// The status file: "Failed" with the abnormal-end text from the start of
// the run, then the real outcome at its end.
TEST_F(FileQueriesWine, StatusFileDuringAndAfterTheRun) {
  t_.SetMessage(1, "Installation Aborted!");
  kest::seam::SetVariable("WIN", dir_.c_str());
  kest::seam::SetVariable("PRODUCT", "Zib");
  const char* saved[engine::kStatusStringCount];
  for (int i = 0; i < engine::kStatusStringCount; ++i) saved[i] = engine::g_header.status[i];
  engine::g_header.status[0] = "qmstatus.mif";
  engine::g_header.status[1] = "[%2% %3%] %6%: %7%";
  engine::g_header.status[2] = "Maker";
  engine::g_header.status[3] = "%PRODUCT%";
  engine::g_header.status[4] = "1.0";
  engine::g_header.status[5] = "";
  std::string path = dir_ + "\\qmstatus.mif";
  kest::seam::WriteStatusFile(true, -1);
  EXPECT_EQ(Read(path), "[Zib 1.0] Failed: Installation terminated abnormally.");
  kest::seam::WriteStatusFile(false, -1);
  EXPECT_EQ(Read(path), "[Zib 1.0] Success: ");
  kest::seam::WriteStatusFile(false, -2);
  EXPECT_EQ(Read(path), "[Zib 1.0] Failed: Installation Aborted!");
  engine::g_header.status[0] = "";
  DeleteFileA(path.c_str());
  kest::seam::WriteStatusFile(false, -1);  // no name: no file
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  for (int i = 0; i < engine::kStatusStringCount; ++i) engine::g_header.status[i] = saved[i];
}

}  // namespace

namespace {

DWORD WINAPI HungWindow(LPVOID ready) {
  CreateWindowExA(0, "STATIC", "qm hung window", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                  nullptr, nullptr);
  SetEvent(static_cast<HANDLE>(ready));
  Sleep(20000);  // never pumps: a hung window for the broadcast
  return 0;
}

bool Windows9x() { return (GetVersion() & 0x80000000u) != 0; }

std::string FontValue(const char* name) {
  HKEY key;
  const char* path = Windows9x() ? "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts"
                                 : "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return "?";
  char data[512] = {};
  DWORD size = sizeof data - 1;
  RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return data;
}

// The registry of a fresh prefix: the font's value under the key of the
// system's family (NT, or 9x in the version script), by bare name when the
// file lies in the Fonts folder; the announcement passes over a hung window.
TEST_F(FileQueriesWine, FontsAndAHungWindow) {
  if (!getenv("QM_LOOP_TREE") && !getenv("QM_FONTS_9X")) GTEST_SKIP() << "run by the tree script";
  EXPECT_EQ(Windows9x(), getenv("QM_FONTS_9X") != nullptr);
  char windows[MAX_PATH], system[MAX_PATH];
  GetWindowsDirectoryA(windows, sizeof windows);
  GetSystemDirectoryA(system, sizeof system);
  CreateDirectoryA((std::string(windows) + "\\Fonts").c_str(), nullptr);
  Write(std::string(windows) + "\\Fonts\\qmfont.ttf", "not really a font");
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, HungWindow, ready, 0, nullptr);
  WaitForSingleObject(ready, 5000);
  Sleep(5500);  // long enough unanswered to count as hung
  DWORD start = GetTickCount();
  EXPECT_EQ(Call(f10, "qmfont.ttf\x7fQM Font (TrueType)"), 0);
  EXPECT_LT(GetTickCount() - start, 6000u);
  EXPECT_EQ(FontValue("QM Font (TrueType)"), "qmfont.ttf");
  EXPECT_EQ(Call(f10, "qmother.ttf\x7fQM Other (TrueType)"), 0);
  EXPECT_EQ(FontValue("QM Other (TrueType)"), std::string(system) + "\\qmother.ttf");
  params_.runMode = 1;
  EXPECT_EQ(Call(f10, "qmtest.ttf\x7fQM Test (TrueType)"), 0);
  EXPECT_EQ(FontValue("QM Test (TrueType)"), "");
  TerminateThread(thread, 0);
  CloseHandle(thread);
  CloseHandle(ready);
}

}  // namespace

namespace {

// Downloads through the install tests' helper, which copies local files;
// without a helper, message 15 with 11 and the query's -11.
TEST_F(FileQueriesWine, DownloadsWithAndWithoutAHelper) {
  t_.SetMessage(15, "Could not communicate to the network server, error %d.");
  kest::g.downloadHelper.path.Clear();
  std::string target = dir_ + "\\got.bin";
  DeleteFileA(target.c_str());
  EXPECT_EQ(Call(f34, "0\x7fhttp://local/C:/none\x7f" + target), 1);
  EXPECT_EQ(Var("INSTALL_RESULT"), "Could not communicate to the network server, error 11.");
  EXPECT_EQ(Call(f38, "http://local/x\x7fTXT\x7fRES\x7fV4\x7fV5"), 0);
  EXPECT_EQ(Var("RES"), "-11");

  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string helper = std::string(exe);
  helper = helper.substr(0, helper.rfind('\\')) + "\\..\\install\\qmfakedl.dll";
  kest::g.downloadHelper.path.Assign(helper.c_str());
  std::string source = dir_ + "\\source.bin";
  Write(source, std::string(5000, 's'));
  std::string url = "http://local/" + source;
  for (char& c : url) if (c == '\\') c = '/';
  EXPECT_EQ(Call(f34, "0\x7f" + url + "\x7f" + target), 0);
  EXPECT_EQ(Read(target), std::string(5000, 's'));
  kest::seam::SetVariable("INSTALL_RESULT", "");
  EXPECT_EQ(Call(f34, "0\x7fhttp://local/C:/fail/none\x7f" + target), 1);  // no dialog with flags 0
  EXPECT_EQ(Var("INSTALL_RESULT"), "Could not communicate to the network server, error 7. not found");
  EXPECT_EQ(Call(f38, url + "\x7fTXT\x7fRES\x7fV4\x7fV5"), 0);
  EXPECT_EQ(Var("RES"), "0");
  // The helper stays loaded for the process, as for a run.
}

}  // namespace

namespace {

// f20 walks a pattern in the attribute mode of DeleteFiles.
TEST_F(FileQueriesWine, RemoveFilesSetsAttributes) {
  std::string a = dir_ + "\\attr1.dat", b = dir_ + "\\attr2.dat";
  Write(a, "1");
  Write(b, "2");
  SetFileAttributesA(a.c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesA(b.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Call(f20, "1\x7f" + dir_ + "\\attr*.dat"), 0);
  EXPECT_TRUE(GetFileAttributesA(a.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(GetFileAttributesA(b.c_str()) & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(a.c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesA(b.c_str(), FILE_ATTRIBUTE_NORMAL);
  params_.runMode = 1;
  EXPECT_EQ(Call(f20, "1\x7f" + dir_ + "\\attr*.dat"), 0);
  EXPECT_FALSE(GetFileAttributesA(a.c_str()) & FILE_ATTRIBUTE_READONLY);
}

}  // namespace

namespace {

// f30 with a stand-in library: the flags it gets, the folder it runs in,
// RESTART for its result 1, the log line of a failure, message 6 for a
// library that cannot be loaded.
TEST_F(FileQueriesWine, DirectXSetUp) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('\\'));
  std::string library = dir + "\\qmdxfix.dll", report = dir + "\\qmdxfix.txt";
  DeleteFileA(report.c_str());
  char before[MAX_PATH];
  GetCurrentDirectoryA(sizeof before, before);
  kest::seam::SetVariable("RESTART", "");

  EXPECT_EQ(Call(f30, "1\x7f" "C:\\src\x7f" + library + "\x7f" "0"), 0);
  EXPECT_EQ(Read(report), "C:\\src|1|" + dir);
  EXPECT_EQ(Var("RESTART"), "");
  EXPECT_EQ(Call(f30, "0\x7f" "C:\\src1\x7f" + library + "\x7f" "64"), 0);  // override, 0x40 moved
  EXPECT_EQ(Read(report), "C:\\src1|512|" + dir);
  EXPECT_EQ(Var("RESTART"), "S");
  char after[MAX_PATH];
  GetCurrentDirectoryA(sizeof after, after);
  EXPECT_STREQ(after, before);

  // A failing set-up and a library without the export: install log lines only.
  std::string log = dir_ + "\\qmdx.log";
  DeleteFileA(log.c_str());
  kest::SetFinalLogPath(log.c_str());
  ASSERT_TRUE(kest::OpenInstallLog((dir_ + "\\qmdx.tmp").c_str()));
  EXPECT_EQ(Call(f30, "1\x7f" "C:\\srcn\x7f" + library + "\x7f"), 0);
  char system[MAX_PATH];
  GetSystemDirectoryA(system, sizeof system);
  EXPECT_EQ(Call(f30, "1\x7f" "C:\\src\x7f" + std::string(system) + "\\kernel32.dll\x7f"), 0);
  kest::CloseInstallLog();
  std::string lines = Read(log);
  EXPECT_NE(lines.find("DirectX: Could not install, error -5.\r\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("DirectX: Could not install, error -999.\r\n"), std::string::npos) << lines;
  EXPECT_EQ(Var("RESTART"), "S");

  DeleteFileA(report.c_str());
  EXPECT_EQ(Call(f30, "128\x7f" "C:\\src\x7f" + library + "\x7f"), 0);  // 0x80 alone: nothing
  EXPECT_EQ(GetFileAttributesA(report.c_str()), INVALID_FILE_ATTRIBUTES);
  params_.runMode = 1;
  EXPECT_EQ(Call(f30, "1\x7f" "C:\\src\x7f" + library + "\x7f"), 0);
  EXPECT_EQ(GetFileAttributesA(report.c_str()), INVALID_FILE_ATTRIBUTES);
  params_.runMode = 0;

  t_.SetMessage(6, "The library %s could not be loaded.");
  t_.ctx().silent = 1;  // the error box answers at once
  EXPECT_EQ(Call(f30, "1\x7f" "C:\\src\x7f" + dir + "\\qmdxnone.dll\x7f"), 1);
  EXPECT_NE(std::string(kest::g.errorText.c_str()).find("qmdxnone.dll could not be loaded"),
            std::string::npos)
      << kest::g.errorText.c_str();
  t_.ctx().silent = 0;
}

}  // namespace

namespace {

// f19 on a drive that maps the host's /proc (run by the facilities script):
// files and folders there are found, nothing there is writable, the probe
// leaves nothing behind, and the error mode is restored.
TEST_F(FileQueriesWine, ChecksOnAProcDrive) {
  const char* drive = getenv("QM_PROC_DRIVE");
  if (!drive) GTEST_SKIP() << "run by the facilities script";
  std::string root = std::string(drive) + ":";
  UINT mode = SetErrorMode(0);
  SetErrorMode(mode);
  struct Case {
    const char* flags;
    std::string path;
    int32_t want;
  } cases[] = {
      {"0", root + "\\cpuinfo", 1},
      {"64", root + "\\cpuinf*", 1},
      {"65", root + "\\sel*", 1},
      {"0", root + "\\qm_none", 0},
      {"1", root + "\\qm_none", 1},
      {"128", root + "\\", 1},  // not writable
      {"128", root + "\\sys", 1},
  };
  DWORD start = GetTickCount();
  for (const Case& c : cases)
    EXPECT_EQ(Call(f19, std::string(c.flags) + "\x7f" + c.path + "\x7f\x7f"), c.want)
        << c.flags << " " << c.path;
  EXPECT_LT(GetTickCount() - start, 10000u);
  EXPECT_EQ(SetErrorMode(mode), mode);
  EXPECT_EQ(GetFileAttributesA((root + "\\QMRTINST.%$D").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

namespace {

// f35 through the system's file dialog, answered by typing a name and
// pressing OK, and cancelled; the variable's folder is where it opens.
TEST_F(FileQueriesWine, BrowseAnsweredAndCancelled) {
  const int kFileName = 0x47C;  // the dialog's file name box
  Write(dir_ + "\\pick.txt", "p");
  std::string params = "4\x7f" "PICKED\x7f" "txt\x7f" "QM pick a file\x7f" "Text;*.txt\r\nAll;*.*";
  kest::seam::SetVariable("PICKED", (dir_ + "\\start.txt").c_str());
  {
    DialogDriver driver({{"QM pick a file", IDOK, kFileName, "pick.txt"}});
    EXPECT_EQ(Call(f35, params), 1);
    driver.Join();
    EXPECT_TRUE(driver.AllAnswered());
  }
  EXPECT_EQ(Var("PICKED"), dir_ + "\\pick.txt");  // in the variable's folder
  {
    DialogDriver driver({{"QM pick a file", IDCANCEL}});
    EXPECT_EQ(Call(f35, params), 0);
    driver.Join();
    EXPECT_TRUE(driver.AllAnswered());
  }
  EXPECT_EQ(Var("PICKED"), dir_ + "\\pick.txt");  // unchanged
  // The save form adds the default extension.
  {
    DialogDriver driver({{"QM save a file", IDOK, kFileName, "fresh"}});
    EXPECT_EQ(Call(f35, "1\x7f" "PICKED\x7f" "txt\x7f" "QM save a file\x7f" "Text;*.txt"), 1);
    driver.Join();
  }
  EXPECT_EQ(Var("PICKED"), dir_ + "\\fresh.txt");
  // Several files: the folder, then the names, separated by commas.
  Write(dir_ + "\\pick2.txt", "q");
  {
    DialogDriver driver({{"QM pick files", IDOK, kFileName, "\"pick.txt\" \"pick2.txt\""}});
    EXPECT_EQ(Call(f35, "6\x7f" "PICKED\x7f" "txt\x7f" "QM pick files\x7f" "Text;*.txt"), 1);
    driver.Join();
  }
  EXPECT_EQ(Var("PICKED"), dir_ + ",pick.txt,pick2.txt");
}

}  // namespace

namespace {

double Ms(LARGE_INTEGER a, LARGE_INTEGER b) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return double(b.QuadPart - a.QuadPart) * 1000.0 / double(f.QuadPart);
}

// Benchmark (printed, not checked): f25 appending a line to a 5 MB text
// file against a plain copy of it.
TEST_F(FileQueriesWine, BenchmarkLineEditOnFiveMegabytes) {
  std::string path = dir_ + "\\big.txt", copy = dir_ + "\\big_copy.txt";
  std::string line = std::string(48, 'b') + "\r\n", body;
  while (body.size() < 5u * 1024 * 1024) body += line;
  Write(path, body);
  LARGE_INTEGER a, b, c;
  QueryPerformanceCounter(&a);
  EXPECT_EQ(Call(f25, "0\x7f" + path + "\x7fQM LAST LINE\x7fQM LAST\x7f\x7f"), 0);
  QueryPerformanceCounter(&b);
  EXPECT_TRUE(CopyFileA(path.c_str(), copy.c_str(), FALSE));
  QueryPerformanceCounter(&c);
  EXPECT_NE(Read(path).find("QM LAST LINE"), std::string::npos);
  printf("benchmark: f25 on a 5 MB file: %.1f ms; a plain copy: %.1f ms\n", Ms(a, b), Ms(b, c));
  DeleteFileA(copy.c_str());
  DeleteFileA(path.c_str());
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir_ + "\\big.*").c_str(), &fd);  // its backup
  if (h != INVALID_HANDLE_VALUE) {
    do DeleteFileA((dir_ + "\\" + fd.cFileName).c_str()); while (FindNextFileA(h, &fd));
    FindClose(h);
  }
}

long Walk(const std::string& dir) {
  long n = 0;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  do {
    if (!strcmp(fd.cFileName, ".") || !strcmp(fd.cFileName, "..")) continue;
    ++n;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) n += Walk(dir + "\\" + fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return n;
}

// Benchmark (printed, not checked): f13 over 20,000 entries against a
// bare FindFirstFile walk of the same tree.
TEST_F(FileQueriesWine, BenchmarkSearchOverTwentyThousandEntries) {
  std::string root = dir_ + "\\tree";
  CreateDirectoryA(root.c_str(), nullptr);
  for (int d = 0; d < 200; ++d) {
    std::string sub = root + "\\d" + std::to_string(d);
    CreateDirectoryA(sub.c_str(), nullptr);
    for (int f = 0; f < 99; ++f) {
      HANDLE h = CreateFileA((sub + "\\f" + std::to_string(f) + ".dat").c_str(), GENERIC_WRITE, 0,
                             nullptr, CREATE_ALWAYS, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
  }
  LARGE_INTEGER a, b, c;
  QueryPerformanceCounter(&a);
  long entries = Walk(root);
  QueryPerformanceCounter(&b);
  EXPECT_EQ(Call(f13, "134\x7f" "FOUND\x7f" + root + "\\f98.dat\x7f" "dflt\x7f"), 0);  // every match
  QueryPerformanceCounter(&c);
  EXPECT_EQ(entries, 200L * 100L);
  static char list[61440];
  kest::seam::GetVariable("FOUND", list, sizeof list);
  std::string found = list;
  size_t matches = 0;
  for (size_t at = found.find("f98.dat"); at != std::string::npos; at = found.find("f98.dat", at + 1))
    ++matches;
  EXPECT_EQ(matches, 200u);
  printf("benchmark: f13 over %ld entries: %.1f ms; a bare FindFirstFile walk: %.1f ms\n", entries,
         Ms(b, c), Ms(a, b));
}

}  // namespace
