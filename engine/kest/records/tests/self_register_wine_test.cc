// The self-registration queue run in-process with fixture servers, the
// registration helper as the engine starts it, and f29 through the
// engine's export. Private prefix: it registers servers and type libraries
// and turns the crash dialog off.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/contract/testing/import_patch.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/records/self_register.h"
#include "dialog_driver.h"
#include "text_window_watch.h"
#include "test_context.h"

namespace {

// Log lines in the order they were written; the fixture empties it before each test.
std::vector<std::string> g_lines;
void Capture(const char* text) { g_lines.push_back(text); }

// Turns a Unix path from the environment into the form Wine's programs use: "/tmp/a" becomes
// "Z:\tmp\a". The leading slash has to be tested before the slashes are replaced. An unset
// variable gives an empty string.
std::string WinPath(const char* env) {
  const char* v = getenv(env);
  std::string p = v ? v : "";
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// Binary mode keeps the bytes as written. A missing file reads as empty, so the comparisons that
// use it fail instead of throwing.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Falls back to the path itself when the call fails or the buffer is too small. A missing file
// therefore keeps its spelling, and expected lines can be built the same way for each file.
std::string ShortOf(const std::string& path) {
  char buf[MAX_PATH];
  DWORD n = GetShortPathNameA(path.c_str(), buf, MAX_PATH);
  return n && n < MAX_PATH ? std::string(buf) : path;
}

std::string LongOf(const std::string& path) {
  char buf[MAX_PATH];
  DWORD n = GetLongPathNameA(path.c_str(), buf, MAX_PATH);
  return n && n < MAX_PATH ? std::string(buf) : path;
}

// A key that cannot be opened or created is skipped without a report.
void SetDword(HKEY root, const char* key, const char* name, DWORD value) {
  HKEY k;
  if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) == 0) {
    RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value);
    RegCloseKey(k);
  }
}

// {7A3E1C55-2B9D-4F61-9C0E-5D4A7B21E9C3}
const GUID kLibraryGuid = {0x7A3E1C55, 0x2B9D, 0x4F61, {0x9C, 0x0E, 0x5D, 0x4A, 0x7B, 0x21, 0xE9, 0xC3}};

// Writes a small type library to disk. Its GUID and version 1.0 must match the TypeLib key that
// EachKindOfFile opens after registration.
bool MakeTypeLibrary(const std::string& path) {
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
  ICreateTypeLib2* lib = nullptr;
  if (FAILED(CreateTypeLib2(SYS_WIN32, wide, &lib))) return false;
  lib->SetGuid(kLibraryGuid);
  lib->SetName(const_cast<LPOLESTR>(L"QmSelfRegTestLib"));
  lib->SetVersion(1, 0);
  lib->SetLcid(0);
  // The library is written to its path by this call, so its result decides whether the file can be
  // used.
  HRESULT hr = lib->SaveAllChanges();
  lib->Release();
  return SUCCEEDED(hr);
}

// Every name this program asks the loader for by LoadLibraryA; the engine's
// code is linked into it, so its loads pass here.
typedef HMODULE(WINAPI* LoadLibraryFn)(LPCSTR);
// Holds what PatchImport returned, and RecordLoad forwards to it. EachKindOfFile requires it to be
// non-null before relying on the recorded loads.
LoadLibraryFn g_realLoadLibrary;
std::vector<std::string> g_loads;
// Notes the name and then loads as usual, so recording does not change what the engine gets.
HMODULE WINAPI RecordLoad(LPCSTR name) {
  g_loads.push_back(name ? name : "");
  return g_realLoadLibrary(name);
}

// Gives each test a reset engine state, a captured log, the helper's path and a folder of its own
// named after the test. The folder name contains blanks, so the paths that are queued also test
// how command lines treat them.
class SelfRegister : public ::testing::Test {
 protected:
  // Runs once for the suite. The patch applies to this program's own import table, which is where
  // calls from the linked engine code go.
  static void SetUpTestSuite() {
    // A fault that escaped the helper must not wait on a crash dialog.
    SetDword(HKEY_CURRENT_USER, "Software\\Wine\\WineDbg", "ShowCrashDialog", 0);
    g_realLoadLibrary = reinterpret_cast<LoadLibraryFn>(contract_testing::PatchImport(
        GetModuleHandleA(nullptr), "KERNEL32.dll", "LoadLibraryA",
        reinterpret_cast<void*>(RecordLoad)));
  }

  void SetUp() override {
    kest::ResetEngineState();
    kest::g_selfRegisterLog = Capture;
    g_lines.clear();
    kest::g.registerHelper.path.Assign(WinPath("QM_OCXREG32").c_str());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    dir_ = std::string(temp) + "qm sr " +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(dir_.c_str(), nullptr);
    fixtures_ = WinPath("QM_SELFREG_FIXTURES");
  }
  // Puts the engine's own log writer back, so Capture is not called outside these tests.
  void TearDown() override { kest::g_selfRegisterLog = kest::seam::WriteInstallLogText; }

  // Copies fixture `name` into the test folder as `as`.
  std::string Place(const char* name, const std::string& as) {
    std::string to = dir_ + "\\" + as;
    // FALSE lets the copy replace a file left by an earlier run.
    EXPECT_TRUE(CopyFileA((fixtures_ + "\\" + name).c_str(), to.c_str(), FALSE)) << name;
    return to;
  }
  std::string Write(const std::string& as, const std::string& bytes) {
    std::string to = dir_ + "\\" + as;
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the path is returned.
    std::ofstream(to, std::ios::binary) << bytes;
    return to;
  }

  std::string dir_, fixtures_;
};

// Plain data is turned away, while a text file named .tlb and a file that does not exist are
// accepted and fail later, when the queue runs. Test mode queues nothing, not even a good server.
TEST_F(SelfRegister, WhatGoesIntoTheQueue) {
  std::string data = Write("qmsrdata.dat", "plain data");
  std::string lib = Write("qmsrnotpe.tlb", "not a PE file");
  std::string server = Place("qmsrmark.dll", "qmsrmark.dll");
  std::string missing = dir_ + "\\qmsrmissing.dll";
  EXPECT_FALSE(kest::AddToSelfRegisterQueue(data.c_str()));
  EXPECT_TRUE(kest::AddToSelfRegisterQueue(lib.c_str()));
  EXPECT_TRUE(kest::AddToSelfRegisterQueue(server.c_str()));
  EXPECT_TRUE(kest::AddToSelfRegisterQueue(missing.c_str()));
  EXPECT_EQ(kest::SelfRegisterQueueLength(), 3u);
  kest::g.runMode = kest::kRunTest;
  EXPECT_FALSE(kest::AddToSelfRegisterQueue(server.c_str()));
  EXPECT_EQ(kest::SelfRegisterQueueLength(), 3u);
  kest::g.runMode = kest::kRunNormal;
  // Turning a file away for its content or the run mode writes no log line.
  EXPECT_TRUE(g_lines.empty());
  kest::RunSelfRegisterQueue();
  EXPECT_EQ(kest::SelfRegisterQueueLength(), 0u);
  ASSERT_EQ(g_lines.size(), 3u);
  // A type library is logged by its short path and a server given to the helper by its long one.
  // The missing file has neither form, so its path appears as it was queued.
  EXPECT_EQ(g_lines[0], "Could not Self-Register: " + ShortOf(lib) + "\r\n");
  EXPECT_EQ(g_lines[1], "Self-Register: " + LongOf(server) + "\r\n");
  EXPECT_EQ(g_lines[2], "Could not Self-Register: " + missing + "\r\n");
}

// Sends a working, a failing and a crashing server, a program, a DLL named like a program, a type
// library and a file with only the right first bytes through one run. Each must get its own line
// in queue order, so one failure may not stop those behind it.
TEST_F(SelfRegister, EachKindOfFile) {
  std::string mark = Place("qmsrmark.dll", "qmsrmark.dll");
  std::string fail = Place("qmsrfail.dll", "qmsrfail.dll");
  std::string crash = Place("qmsrcrash.dll", "qmsrcrash.dll");
  std::string prog = Place("qmsrprog.exe", "qmsrprog.exe");
  std::string dllNamedExe = Place("qmsrmark.dll", "qmsrmark2.exe");
  std::string lib = dir_ + "\\qmsrlib.tlb";
  ASSERT_TRUE(MakeTypeLibrary(lib));
  // "MZ" gets it into the queue, but the 200 zero bytes after it make no loadable image.
  std::string notPe = Write("qmsrnotpe.ocx", std::string("MZ") + std::string(200, '\0'));
  // A library with a system name, placed next to the registered files. Loading from the current
  // folder would pick it up.
  std::string ole2 = Place("standin\\OLE2.dll", "OLE2.DLL");
  for (const std::string* p : {&mark, &fail, &crash, &prog, &dllNamedExe, &lib, &notPe})
    ASSERT_TRUE(kest::AddToSelfRegisterQueue(p->c_str())) << *p;

  ASSERT_NE(g_realLoadLibrary, nullptr);
  // Drops the loads made before this point, so the check below sees those of the queue run alone.
  g_loads.clear();
  DWORD start = GetTickCount();
  kest::RunSelfRegisterQueue();
  // Unsigned subtraction stays right even if the tick count wraps between the two readings.
  DWORD took = GetTickCount() - start;
  std::vector<std::string> want = {
      "Self-Register: " + LongOf(mark) + "\r\n",
      "Could not Self-Register: " + LongOf(fail) + "\r\n",
      "Could not Self-Register: " + LongOf(crash) + "\r\n",
      "Self-Register: " + ShortOf(prog) + "\r\n",
      // Taken for a program by its name: a DLL does not start.
      "Could not Self-Register: " + ShortOf(dllNamedExe) + "\r\n",
      "Self-Register: " + ShortOf(lib) + "\r\n",
      "Could not Self-Register: " + ShortOf(notPe) + "\r\n",
  };
  EXPECT_EQ(g_lines, want);
  EXPECT_LT(took, 60000u);

  // The helper made the server's folder current and registered it.
  EXPECT_EQ(lstrcmpiA(ReadAll(mark + ".mark").c_str(), dir_.c_str()), 0) << ReadAll(mark + ".mark");
  // A program is started by its quoted path with /REGSERVER.
  EXPECT_EQ(ReadAll(prog + ".cmd"), "\"" + ShortOf(prog) + "\" /REGSERVER");
  EXPECT_FALSE(Exists(dllNamedExe + ".mark")) << "a name ending in exe went to the helper";
  // The type library is in the registry.
  HKEY k;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT,
                          "TypeLib\\{7A3E1C55-2B9D-4F61-9C0E-5D4A7B21E9C3}\\1.0", 0, KEY_READ, &k),
            ERROR_SUCCESS);
  RegCloseKey(k);
  // The OLE libraries come from the system directory, never from the
  // registered file's folder (which is current).
  EXPECT_FALSE(Exists(ole2 + ".loaded"));
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  int oleLoads = 0;
  for (const std::string& name : g_loads) {
    std::string upper = name;
    // Upper case makes the search for the library names independent of how the engine spells them.
    for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    bool ole = upper.find("OLE2.DLL") != std::string::npos ||
               upper.find("OLEAUT32.DLL") != std::string::npos ||
               upper.find("OC25.DLL") != std::string::npos;
    if (!ole) continue;
    ++oleLoads;
    // Compares the system directory and the backslash after it, ignoring case. A bare file name
    // fails here, since the loader would then search other folders for it.
    EXPECT_EQ(lstrcmpiA(name.substr(0, strlen(system) + 1).c_str(),
                        (std::string(system) + "\\").c_str()),
              0)
        << name;
  }
  EXPECT_GE(oleLoads, 2) << "OLEAUT32 for the type library, OLE2 for the 16-bit server";
}

// The file that finds the queue full is logged at once, before the queue runs. Its line comes
// first, and the queued file number i ends up at index i + 1.
TEST_F(SelfRegister, FullQueueLogsWhatItDrops) {
  std::vector<std::string> names;
  for (int i = 0; i < 1025; ++i) {
    char name[64];
    snprintf(name, sizeof name, "%s\\qmsrnone%04d.dll", dir_.c_str(), i);
    names.push_back(name);
  }
  // These files do not exist, so they are queued without being opened and fail quickly when their
  // turn comes.
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(kest::AddToSelfRegisterQueue(names[i].c_str()));
  EXPECT_TRUE(g_lines.empty());
  EXPECT_FALSE(kest::AddToSelfRegisterQueue(names[1024].c_str()));
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0], "Could not Self-Register: " + names[1024] + "\r\n");
  kest::RunSelfRegisterQueue();
  ASSERT_EQ(g_lines.size(), 1025u);
  EXPECT_EQ(g_lines[1], "Could not Self-Register: " + names[0] + "\r\n");
  EXPECT_EQ(g_lines[1024], "Could not Self-Register: " + names[1023] + "\r\n");
  EXPECT_EQ(kest::SelfRegisterQueueLength(), 0u);
}

// With askSelfRegistration set, the run shows a dialog with the file's short path and a single
// button before it registers the file.
TEST_F(SelfRegister, ManualModeShowsEachFileFirst) {
  TestContext t;  // a run's windows and messages
  // Set again because the context is created after the fixture's SetUp has already assigned the
  // path.
  kest::g.registerHelper.path.Assign(WinPath("QM_OCXREG32").c_str());
  kest::g.askSelfRegistration = true;
  std::string prog = Place("qmsrprog.exe", "qmsrprog.exe");
  ASSERT_TRUE(kest::AddToSelfRegisterQueue(prog.c_str()));
  // Created before the run, because RunSelfRegisterQueue does not return until its dialog has been
  // answered.
  DialogDriver driver({{"Install", 1, 0, ""}});
  kest::RunSelfRegisterQueue();
  const auto& seen = driver.Join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, ShortOf(prog));
  EXPECT_EQ(seen[0].buttons.size(), 1u);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0], "Self-Register: " + ShortOf(prog) + "\r\n");
}

// A DLL depends on the helper. Without a helper path it is logged as failed and must not be
// registered some other way, so no mark file may appear.
TEST_F(SelfRegister, WithoutTheHelperOutOfProcessFails) {
  kest::g.registerHelper.path.Clear();
  std::string mark = Place("qmsrmark.dll", "qmsrmark.dll");
  ASSERT_TRUE(kest::AddToSelfRegisterQueue(mark.c_str()));
  kest::RunSelfRegisterQueue();
  ASSERT_EQ(g_lines.size(), 1u);
  // rfind with position 0 tests for a prefix, which leaves the form of the path in the line open.
  EXPECT_EQ(g_lines[0].rfind("Could not Self-Register: ", 0), 0u);
  EXPECT_FALSE(Exists(mark + ".mark"));
}

// Starts the helper directly and returns its exit code. The arguments bring their own leading
// blank. 99 means it did not start and 98 that no code could be read, both distinct from the 0 and
// 1 the tests expect.
DWORD RunHelper(const std::string& arguments) {
  // A named string, because CreateProcess takes a writable command line.
  std::string cmd = "\"" + WinPath("QM_OCXREG32") + "\"" + arguments;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 99;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 98;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return code;
}

// The helper answers 0 for a registered server and 1 for everything else tried here: no path,
// blanks alone, a missing file, a server that fails and one that crashes.
TEST_F(SelfRegister, HelperCommandLine) {
  std::string mark = Place("qmsrmark.dll", "qmsr mark.dll");
  EXPECT_EQ(RunHelper(""), 1u);
  EXPECT_EQ(RunHelper("   "), 1u);
  EXPECT_EQ(RunHelper(" " + dir_ + "\\qmsrabsent.dll"), 1u);
  EXPECT_EQ(RunHelper(" " + Place("qmsrfail.dll", "qmsrfail.dll")), 1u);
  EXPECT_EQ(RunHelper(" " + Place("qmsrcrash.dll", "qmsrcrash.dll")), 1u);
  // Blanks in the path, no quotes: the rest of the line is the path.
  EXPECT_EQ(RunHelper(" " + mark), 0u);
  EXPECT_TRUE(Exists(mark + ".mark"));
  // A line longer than the helper's buffer is refused, not cut.
  EXPECT_EQ(RunHelper(" " + mark + std::string(600, ' ') + "x"), 1u);
}

// Drives the built engine library through its exported f29. The library has its own copy of the
// engine's state, so g_lines and the queue linked into this program see nothing of it, and the
// results are read from the .cmd file the fixture program leaves.
TEST_F(SelfRegister, F29ThroughTheEngineExport) {
  HMODULE kest = LoadLibraryA(WinPath("QM_KEST0001").c_str());
  ASSERT_NE(kest, nullptr);
  typedef int32_t(__stdcall * BuiltinFn)(contract::CompactDllCallParams*);
  BuiltinFn f29 = reinterpret_cast<BuiltinFn>(reinterpret_cast<void*>(GetProcAddress(kest, "f29")));
  ASSERT_NE(f29, nullptr);
  std::string prog = Place("qmsrprog.exe", "qmsrprog.exe");
  contract::CompactDllCallParams p = {};
  p.structSize = contract::kCompactDllCallParamsSize;
  // The first field chooses the action, 1 to queue a file and 0 to run the queue, and 0x7F
  // separates it from the second field.
  std::string queue = "1\x7F" + prog;
  // The parameter block points into this string, so the string has to live until the call has
  // returned.
  p.parameterString = queue.c_str();
  EXPECT_EQ(f29(&p), 0);
  EXPECT_FALSE(Exists(prog + ".cmd")) << "queued, not yet registered";
  std::string empty = "1\x7F";
  p.parameterString = empty.c_str();
  EXPECT_EQ(f29(&p), 0);  // an empty name is queued and fails later
  std::string run = "0\x7FRegistering (this may take a few minutes)";
  p.parameterString = run.c_str();
  // The wait dialog shows the text while the queue registers, and is gone
  // when f29 returns.
  TextWindowWatch watch("Registering (this may take a few minutes)");
  EXPECT_EQ(f29(&p), 0);
  EXPECT_TRUE(watch.Stop()) << "no wait dialog with the text";
  EXPECT_FALSE(IsWindow(watch.dialog));
  EXPECT_EQ(ReadAll(prog + ".cmd"), "\"" + ShortOf(prog) + "\" /REGSERVER");
  // Removed so that the file could reappear only if the second run registered the program again.
  DeleteFileA((prog + ".cmd").c_str());
  EXPECT_EQ(f29(&p), 0);  // the queue was emptied
  EXPECT_FALSE(Exists(prog + ".cmd"));
  FreeLibrary(kest);
}

// Kernel and user time of this process in units of 100 nanoseconds, which is why callers divide by
// 10000 for milliseconds. The helper is a separate process and is not counted.
uint64_t CpuTime() {
  FILETIME create, exit, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &create, &exit, &kernel, &user);
  auto v = [](const FILETIME& f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  return v(kernel) + v(user);
}

// Compares elapsed time with processor time during a slow registration: a loop that polls without
// sleeping would use about as much of one as of the other.
TEST_F(SelfRegister, WaitingForTheHelperTakesNoProcessorTime) {
  std::string slow = Place("qmsrslow.dll", "qmsrslow.dll");
  ASSERT_TRUE(kest::AddToSelfRegisterQueue(slow.c_str()));
  // A message arrives while the helper runs; it is handled on the way.
  PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
  uint64_t cpu = CpuTime();
  DWORD start = GetTickCount();
  kest::RunSelfRegisterQueue();
  DWORD wall = GetTickCount() - start;
  uint64_t cpuMs = (CpuTime() - cpu) / 10000;
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0], "Self-Register: " + LongOf(slow) + "\r\n");
  // Shows that the server really was slow; without it a low processor time would prove nothing.
  EXPECT_GE(wall, 1400u);
  EXPECT_LT(cpuMs, 400u) << "the wait spun for " << wall << " ms";
  MSG msg;
  // Looks for the posted message without removing it; finding none means that the wait handled it.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_APP, WM_APP, PM_NOREMOVE)) << "message left waiting";
}

// Prints the cost of one registration through the helper. No time limit is checked, so a slow
// machine does not fail it; the test requires just one success line.
TEST_F(SelfRegister, BenchmarkOneOutOfProcessRegistration) {
  std::string mark = Place("qmsrmark.dll", "qmsrbench.dll");
  ASSERT_TRUE(kest::AddToSelfRegisterQueue(mark.c_str()));
  uint64_t cpu = CpuTime();
  LARGE_INTEGER f, a, b;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&a);
  kest::RunSelfRegisterQueue();
  QueryPerformanceCounter(&b);
  uint64_t cpuMs = (CpuTime() - cpu) / 10000;
  // Multiplies as double, so counts smaller than one second are not lost to integer division.
  double wallMs = double(b.QuadPart - a.QuadPart) * 1000.0 / double(f.QuadPart);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0].rfind("Self-Register: ", 0), 0u);
  printf("benchmark: one out-of-process registration: %.0f ms wall, engine CPU %llu ms\n", wallMs,
         static_cast<unsigned long long>(cpuMs));
}

}  // namespace
