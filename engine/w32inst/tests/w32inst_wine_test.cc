// W32INST.DLL loaded as the engine loads it and called through its exports
// with a DllCallParams over a variable table and a real log file. Runs in a
// private prefix: it makes services, registry keys and shortcuts.
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "engine/contract/testing/engine_variables.h"
#include "engine/contract/testing/import_patch.h"

namespace {

using contract_testing::EngineVariables;
using contract_testing::PatchImport;
// The calling convention has to match the exports: on 32-bit x86 a __stdcall function removes its
// own arguments from the stack.
typedef int32_t(__stdcall* ParamsFn)(contract::DllCallParams*);
typedef int32_t(__stdcall* IsAdminFn)();
typedef int32_t(__stdcall* GFn)(const char*, char*);

// Turns a Unix path from the environment into one that Wine understands, where drive Z: is the
// Unix root: "/b/w.dll" becomes "Z:\b\w.dll". An unset variable gives an empty string.
std::string WinPath(const char* env) {
  const char* v = getenv(env);
  std::string p = v ? v : "";
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// Every part but the first gets a separator in front, so an empty part keeps its place: {"a", "",
// "b"} has two separators in a row.
std::string Fields(std::initializer_list<std::string> parts) {
  std::string s;
  bool first = true;
  for (const std::string& p : parts) {
    if (!first) s += '\x7F';
    first = false;
    s += p;
  }
  return s;
}

// Binary mode keeps the "\r\n" that the log checks compare. A file that cannot be opened reads as
// an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Holds what the tests share: the DLL is loaded once for the suite, while each test gets a folder
// named after itself and a log file that starts empty. Call fills in the parameter record and runs
// an export, Log reads back what was written. The folders are not removed at the end.
class W32Inst : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dll_ = LoadLibraryA(WinPath("QM_W32INST").c_str());
    // ReadLink creates its shell object on this thread and fails without COM.
    CoInitialize(nullptr);
  }

  void SetUp() override {
    // The load happens once for the suite, so a failed one is reported here, by each test, with
    // the path that was tried.
    ASSERT_NE(dll_, nullptr) << WinPath("QM_W32INST");
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    dir_ = std::string(temp) + "w32i_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(dir_.c_str(), nullptr);
    logPath_ = dir_ + "\\install.log";
    DeleteFileA(logPath_.c_str());
    // The share flags let ReadAll open the log while this handle is still open for writing.
    log_ = CreateFileA(logPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(log_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override { CloseHandle(log_); }

  // Calls `name` with a fresh table holding `vars`; `tune` adjusts the record.
  int32_t Call(const char* name, const std::string& parameters, EngineVariables* v) {
    ParamsFn fn = reinterpret_cast<ParamsFn>(reinterpret_cast<void*>(GetProcAddress(dll_, name)));
    // A missing export gives -100, which cannot be mistaken for the 0 or 1 that the tests expect.
    if (!fn) return -100;
    contract::DllCallParams* p = v->params();
    // The record only borrows this text, so the pointer must not be used once the caller's string
    // is gone.
    p->parameterString = parameters.c_str();
    // -1 is the value of a log that has not been set. Any other handle a test has put there stays,
    // and useLog_ set to false keeps the record without a log.
    if (p->logFile == reinterpret_cast<void*>(-1) && useLog_) p->logFile = log_;
    p->errorTitle = "Error";
    p->noAccessText = "No access";
    // The text is empty unless a test sets perUserId_ before the call, as PerUserKeys does.
    p->perUserId = perUserId_;
    return fn(p);
  }
  std::string Log() {
    FlushFileBuffers(log_);
    return ReadAll(logPath_);
  }

  static HMODULE dll_;
  std::string dir_, logPath_;
  HANDLE log_ = INVALID_HANDLE_VALUE;
  bool useLog_ = true;
  const char* perUserId_ = "";
};
HMODULE W32Inst::dll_ = nullptr;

// What ReadLink found in a shortcut. `loaded` stays false when the file could not be read, and the
// other members then keep their empty defaults.
struct LinkState {
  bool loaded = false;
  int show = 0;
  std::string path, arguments, workingDir, iconPath, description;
  int iconIndex = 0;
  WORD hotKey = 0;
};

LinkState ReadLink(const std::string& file) {
  LinkState s;
  IShellLinkA* link = nullptr;
  IPersistFile* pf = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return s;
  // IPersistFile takes wide paths only.
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf))) &&
      SUCCEEDED(pf->Load(wide, STGM_READ))) {
    s.loaded = true;
    char buf[1024];
    link->GetShowCmd(&s.show);
    // The buffer is emptied before each getter, so one that fails or writes nothing gives an empty
    // text and not the previous value.
    buf[0] = 0;
    // The raw path is wanted as stored, with no environment variables expanded.
    link->GetPath(buf, sizeof buf, nullptr, SLGP_RAWPATH);
    s.path = buf;
    buf[0] = 0;
    link->GetArguments(buf, sizeof buf);
    s.arguments = buf;
    buf[0] = 0;
    link->GetWorkingDirectory(buf, sizeof buf);
    s.workingDir = buf;
    buf[0] = 0;
    link->GetIconLocation(buf, sizeof buf, &s.iconIndex);
    s.iconPath = buf;
    buf[0] = 0;
    link->GetDescription(buf, sizeof buf);
    s.description = buf;
    link->GetHotkey(&s.hotKey);
  }
  // `pf` is still null when the interface query failed, while `link` is valid from here up.
  if (pf) pf->Release();
  link->Release();
  return s;
}

TEST_F(W32Inst, LinksReadBack) {
  std::string target = dir_ + "\\zib.exe";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // link is made.
  std::ofstream(target) << "MZ";
  struct Case {
    const char* show;
    // 131 is 128 + 3: the 128 asks for the application-shortcut form, and the 3 that remains is
    // SW_SHOWMAXIMIZED.
    int expectShow;
  } cases[] = {{"0", SW_SHOWNORMAL}, {"3", SW_SHOWMAXIMIZED}, {"131", SW_SHOWMAXIMIZED}};
  int n = 0;
  for (const Case& c : cases) {
    std::string lnk = dir_ + "\\link" + std::to_string(n++) + ".lnk";
    EngineVariables v;
    v.Set("APPTITLE", "Zib");
    ASSERT_EQ(Call("ShellLink",
                   Fields({c.show, target, lnk, "-a b", dir_, "2", "C:\\i.ico", "Desc", "1617"}),
                   &v),
              0);
    LinkState s = ReadLink(lnk);
    ASSERT_TRUE(s.loaded) << c.show;
    // Wine's link object reads every show command back as 1: take it from
    // the file's header.
    std::string bytes = ReadAll(lnk);
    // A link file keeps its show command at offset 0x3C of the header, lowest byte first. The size
    // check guards the index.
    ASSERT_GT(bytes.size(), 0x40u);
    EXPECT_EQ(bytes[0x3C], c.expectShow) << c.show;
    EXPECT_EQ(s.arguments, "-a b");
    EXPECT_EQ(s.workingDir, dir_);
    EXPECT_EQ(s.iconPath, "C:\\i.ico");
    EXPECT_EQ(s.iconIndex, 2);
    EXPECT_EQ(s.description, "Desc");
    EXPECT_EQ(s.hotKey, 1617);
    if (std::string(c.show) != "131") {
      EXPECT_EQ(s.path, target) << c.show;
    } else {
      // The application-shortcut form (Wine reads it back with a backslash
      // behind the leading "::").
      EXPECT_NE(s.path.find("{9db1186f-40df-11d1-aa8c-00c04fb67863}:Zib::" + target),
                std::string::npos)
          << s.path;
    }
  }
}

TEST_F(W32Inst, TestModeWritesNothing) {
  std::string lnk = dir_ + "\\t.lnk";
  EngineVariables v;
  // Test mode reports success with 0 but leaves neither a shortcut nor a log line.
  v.params()->runMode = contract::kRunTest;
  EXPECT_EQ(Call("ShellLink", Fields({"1", "C:\\x.exe", lnk}), &v), 0);
  EXPECT_FALSE(Exists(lnk));
  EXPECT_EQ(Log(), "");
}

TEST_F(W32Inst, LogLines) {
  std::string lnk = dir_ + "\\l.lnk";
  std::string target = dir_ + "\\prog.exe";
  std::ofstream(target) << "MZ";
  EngineVariables plain;
  Call("ShellLink", Fields({"1", target, lnk, "", dir_, "0", "", "", "1536"}), &plain);
  EXPECT_EQ(Log(), "Shell Link: " + lnk + "\r\n");

  std::string lnk2 = dir_ + "\\d.lnk";
  EngineVariables detail;
  // This bit asks for the second line, "Link Info", with the target, working folder, icon path,
  // icon index, show command, hot key and arguments in that order.
  detail.params()->headerFlags2 = 0x40;
  Call("ShellLink", Fields({"3", target, lnk2, "/x", dir_, "4", "C:\\i.ico", "", "1536"}),
       &detail);
  // Both calls write to the same log, so the line of the first one is expected again.
  EXPECT_EQ(Log(), "Shell Link: " + lnk + "\r\n" + "Shell Link: " + lnk2 + "\r\nLink Info: " +
                       target + " | " + dir_ + " | C:\\i.ico | 4 | 3 | 1536 | /x\r\n");

  // Paused, or no log: nothing, and the shortcut is still made.
  std::string lnk3 = dir_ + "\\p.lnk";
  EngineVariables paused;
  paused.params()->logPaused = 1;
  Call("ShellLink", Fields({"1", target, lnk3}), &paused);
  EXPECT_TRUE(Exists(lnk3));
  EXPECT_EQ(Log().find("p.lnk"), std::string::npos);
}

// Three ways to fail: a folder that does not exist, a target of 533 characters and a shortcut name
// of 274. None may log a link that was not made, and the long target must not leave a shortcut
// with a shortened one.
TEST_F(W32Inst, UnsavableOrOverLongLinksLogNothing) {
  EngineVariables v;
  Call("ShellLink", Fields({"1", "C:\\x.exe", dir_ + "\\no such dir\\u.lnk"}), &v);
  std::string longTarget = "C:\\" + std::string(530, 't');
  std::string cut = dir_ + "\\cut.lnk";
  Call("ShellLink", Fields({"1", longTarget, cut}), &v);
  std::string longLink = dir_ + "\\" + std::string(270, 'l') + ".lnk";
  Call("ShellLink", Fields({"1", "C:\\x.exe", longLink}), &v);
  EXPECT_EQ(Log(), "");
  EXPECT_FALSE(Exists(cut));
}

// Each call leaves the thread's COM as it found it, also when the link
// cannot be saved: a thread without COM can still choose its model after.
TEST_F(W32Inst, EveryCallEndsCom) {
  // COM is initialised per thread, so each case runs on a thread of its own that has not touched
  // COM before.
  struct Case {
    const char* what;
    std::string fields;
  } cases[] = {
      {"saved", Fields({"1", "C:\\x.exe", dir_ + "\\com.lnk"})},
      {"not saved", Fields({"1", "C:\\x.exe", dir_ + "\\no such dir\\com.lnk"})},
      {"refused", Fields({"1", std::string(600, 't'), dir_ + "\\com2.lnk"})},
  };
  for (const Case& c : cases) {
    HRESULT after = E_FAIL;
    std::thread t([&] {
      EngineVariables v;
      Call("ShellLink", c.fields, &v);
      // S_OK comes back only from a thread without COM. One that is still initialised would answer
      // S_FALSE, or RPC_E_CHANGED_MODE if its model was the other one.
      after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      if (SUCCEEDED(after)) CoUninitialize();
    });
    t.join();
    EXPECT_EQ(after, S_OK) << c.what;
  }
  // Shows that the first case really took the path where a link is saved.
  EXPECT_TRUE(Exists(dir_ + "\\com.lnk"));
}

TEST_F(W32Inst, Backups) {
  std::string lnk = dir_ + "\\b.lnk";
  std::string bak = dir_ + "\\bak";
  CreateDirectoryA(bak.c_str(), nullptr);
  EngineVariables v;
  v.Set("BACKUPDIR", bak);
  // Two calls with the same fields give the same file, so the copy made before the second call has
  // nothing to preserve.
  std::string same = Fields({"1", "C:\\x.exe", lnk, "", "", "0", "", "one"});
  Call("ShellLink", same, &v);  // no old shortcut: no backup
  Call("ShellLink", same, &v);  // identical: the copy goes again
  EXPECT_FALSE(Exists(bak + "\\b.lnk"));
  EXPECT_EQ(Log().find("Backup Copy"), std::string::npos);

  // A change far behind the first 2,024 bytes still keeps its backup.
  std::string farText = Fields({"1", "C:\\x.exe", lnk, "", "", "0", "", std::string(400, 'd')});
  Call("ShellLink", farText, &v);
  // Fields of 519 characters are the longest allowed. They push the icon path far back in the
  // file, where the next change is made.
  std::string farer = Fields({"1", "C:\\x.exe", lnk, std::string(519, 'a'), std::string(519, 'w'),
                              "0", std::string(519, 'i'), std::string(400, 'd')});
  Call("ShellLink", farer, &v);
  // Only the last character of the icon path differs, and 518 + 1 keeps the length at 519, so the
  // file size cannot give the change away.
  std::string changed = Fields({"1", "C:\\x.exe", lnk, std::string(519, 'a'), std::string(519, 'w'),
                                "0", std::string(518, 'i') + "j", std::string(400, 'd')});
  Call("ShellLink", changed, &v);
  std::string log = Log();
  // Three changes leave three backups, numbered in the order in which the older links were
  // replaced.
  EXPECT_NE(log.find("Backup Copy: " + bak + "\\b.lnk\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Backup Copy: " + bak + "\\b.001\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Backup Copy: " + bak + "\\b.002\r\n"), std::string::npos) << log;
  // b.002 is the link as it was before the last call, so comparing it with the present one finds
  // the changed character.
  std::string before = ReadAll(bak + "\\b.002"), after = ReadAll(lnk);
  size_t first = 0;
  while (first < before.size() && first < after.size() && before[first] == after[first]) ++first;
  EXPECT_LT(first, after.size()) << "the two shortcuts are the same";
  // Guards the test itself: with shorter fields the difference could move forward, and the case
  // would no longer be covered.
  EXPECT_GT(first, 2024u) << "the change should lie beyond the first 2,024 bytes";
}

TEST_F(W32Inst, PerUserKeys) {
  char startMenu[MAX_PATH] = "";
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, startMenu, CSIDL_STARTMENU, TRUE));
  HKEY folders;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &folders, nullptr),
            ERROR_SUCCESS);
  // Stores the same folder that the test computes with. The length includes the terminator, which
  // belongs to REG_SZ data.
  RegSetValueExA(folders, "Start Menu", 0, REG_SZ, reinterpret_cast<BYTE*>(startMenu),
                 strlen(startMenu) + 1);
  RegCloseKey(folders);
  std::string profile(startMenu);
  profile = profile.substr(0, profile.rfind('\\') + 1);
  std::string inside = std::string(startMenu) + "\\Zib.lnk";
  std::string outside = dir_ + "\\Zib.lnk";
  perUserId_ = "PU1";

  EngineVariables out;
  Call("ShellLink", Fields({"1", "C:\\x.exe", outside}), &out);
  // A shortcut outside the profile is made like any other, but is neither counted nor recorded in
  // the registry.
  EXPECT_EQ(out.params()->perUserLinksWritten, 0u);
  HKEY k;
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kest Solutions\\PUXUser\\PU1", 0,
                          KEY_READ, &k),
            ERROR_SUCCESS);

  EngineVariables in;
  Call("ShellLink", Fields({"3", "C:\\x.exe", inside, "-q", "C:\\w", "5", "C:\\i.ico", "D", "0"}),
       &in);
  EXPECT_EQ(in.params()->perUserLinksWritten, 1u);
  // What is left of the path becomes one key name. Its backslashes have to go, since each of them
  // would open a further subkey.
  std::string rest = inside.substr(profile.size());
  for (char& c : rest)
    if (c == '\\') c = '/';
  std::string key = "Software\\Kest Solutions\\PUXUser\\PU1\\Icons\\" + rest;
  // The key has to exist under both roots; the values are then read from the machine's.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS) << key;
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS) << key;
  std::map<std::string, std::string> want = {
      {"Source", "C:\\x.exe"}, {"ShowWindow", "3"},      {"Arguments", "-q"},
      {"WorkingDir", "C:\\w"}, {"IconIndex", "5"},       {"IconPath", "C:\\i.ico"},
      {"Description", "D"}};
  // Numbers are stored as text too, so every value can be compared as a string.
  for (const auto& w : want) {
    char buf[512] = "";
    DWORD size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(k, w.first.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buf),
                               &size),
              ERROR_SUCCESS)
        << w.first;
    EXPECT_EQ(std::string(buf), w.second) << w.first;
  }
  // The hot key field was "0", and no value is written for it.
  EXPECT_NE(RegQueryValueExA(k, "HotKey", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(k);
  // This link lies in the real start menu and not in the test's folder, so it has to be removed
  // separately.
  DeleteFileA(inside.c_str());
}

// The configuration of a service as the service manager holds it.
std::string ServicePath(const char* name) {
  SC_HANDLE m = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE s = OpenServiceA(m, name, SERVICE_QUERY_CONFIG);
  // Also the answer when the service exists but its configuration cannot be read.
  std::string path = "(none)";
  if (s) {
    // 8 KB is the most that QueryServiceConfig returns. The path it reports points into this
    // buffer and is copied before the function ends.
    char buf[8192];
    DWORD needed = 0;
    if (QueryServiceConfigA(s, reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buf), sizeof buf, &needed))
      path = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buf)->lpBinaryPathName;
    CloseServiceHandle(s);
  }
  CloseServiceHandle(m);
  return path;
}

TEST_F(W32Inst, ServicesCreateUpdateAndQuote) {
  // The blank in the folder name is what makes the quotes necessary.
  std::string folder = dir_ + "\\Svc Folder";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string exe = folder + "\\svc.exe";
  std::ofstream(exe) << "MZ";
  EngineVariables v;
  v.params()->silent = 1;
  EXPECT_EQ(Call("DoService", Fields({"QmTestSvc", exe, "", "", "16", "3", "1", "Qm Test"}), &v),
            0);
  EXPECT_EQ(ServicePath("QmTestSvc"), "\"" + exe + "\"");
  EXPECT_EQ(v.Get("RESTART"), "S");
  // With arguments behind it the text names no single file, so it must reach the service manager
  // without quotes.
  std::string other = "C:\\windows\\system32\\qmsvc.exe -k run";
  EXPECT_EQ(
      Call("DoService", Fields({"QmTestSvc", other, "", "sekrit", "16", "3", "1", "Qm Test"}), &v),
      0);
  EXPECT_EQ(ServicePath("QmTestSvc"), other);
  std::string log = Log();
  // The same name creates the service first and updates it the second time. The test relies on a
  // prefix where QmTestSvc does not exist yet, since it does not delete the service.
  EXPECT_EQ(log, "Create Service: QmTestSvc\r\nUpdate Service: QmTestSvc\r\n");
  // The password was passed in the second call and must not appear in the log.
  EXPECT_EQ(log.find("sekrit"), std::string::npos);

  EngineVariables test;
  test.params()->runMode = contract::kRunTest;
  EXPECT_EQ(Call("DoService", Fields({"QmTestSvc2", exe, "", "", "16", "3", "1", "T"}), &test), 0);
  // Test mode returns 0 as well, so only the service manager can tell that nothing was created.
  EXPECT_EQ(ServicePath("QmTestSvc2"), "(none)");
}

// Reads the text of the first message box titled `title`, then closes it.
std::string AnswerBox(const char* title, int seconds) {
  // Looks 20 times a second, with a pause of 50 ms, until the time is up.
  for (int i = 0; i < seconds * 20; ++i) {
    // "#32770" is the window class of dialogs, which message boxes use too.
    HWND box = FindWindowA("#32770", title);
    if (box) {
      char text[1024] = "";
      // 0xFFFF is the control that holds a message box's text. It has to be read before the box is
      // told to close.
      GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
      // Posting returns at once and leaves the box to its own thread.
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      return text;
    }
    Sleep(50);
  }
  return "(no box)";
}

// Wine's service manager grants every LockServiceDatabase at once, so the
// DLL's import of it is pointed at a lock that another process can hold: a
// named mutex. Without a holder the service manager's own lock is taken.
const char kLockName[] = "QmTestServiceDatabaseLock";
typedef SC_LOCK(WINAPI* LockFn)(SC_HANDLE);
typedef BOOL(WINAPI* UnlockFn)(SC_LOCK);
// The functions that the DLL imported before the patch. Both stay null until the lock test sets
// them, and the replacements call them when no other process is involved.
LockFn g_realLock;
UnlockFn g_realUnlock;
// An arbitrary value that marks a lock granted by the mutex, so that unlocking can tell it from a
// real one.
SC_LOCK const kHeldToken = reinterpret_cast<SC_LOCK>(0x51DE);

SC_LOCK WINAPI LockHeldElsewhere(SC_HANDLE manager) {
  HANDLE m = OpenMutexA(SYNCHRONIZE, FALSE, kLockName);
  if (!m) return g_realLock(manager);
  // The wait of 0 answers at once, as LockServiceDatabase does; trying again is left to the DLL.
  // An abandoned mutex counts as free because its holder has ended.
  DWORD w = WaitForSingleObject(m, 0);
  if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED) {
    // The mutex is given back straight away, so the token only says that nobody held it at this
    // moment.
    ReleaseMutex(m);
    CloseHandle(m);
    return kHeldToken;
  }
  CloseHandle(m);
  // Set after CloseHandle, so that this is the error the DLL finds.
  SetLastError(ERROR_SERVICE_DATABASE_LOCKED);
  return nullptr;
}
BOOL WINAPI UnlockHeldElsewhere(SC_LOCK lock) {
  // The token must not reach the service manager, which never issued it.
  return lock == kHeldToken ? TRUE : g_realUnlock(lock);
}

// Starts the probe holding the lock for `ms` and waits until it holds it.
HANDLE HoldLock(const std::string& dir, int ms) {
  // The time is part of the name, so the second hold in a test does not find the file of the
  // first.
  std::string ready = dir + "\\ready" + std::to_string(ms);
  std::string cmd = "\"" + WinPath("QM_W32IPROBE") + "\" lock " + kLockName + " \"" + ready +
                    "\" " + std::to_string(ms);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  // The probe creates the file after it has taken the mutex, so the file means that the lock is
  // held. The wait ends after about 4 s (200 rounds of 20 ms) even without it.
  for (int i = 0; i < 200 && !Exists(ready); ++i) Sleep(20);
  // The caller owns this handle and has to close it.
  return pi.hProcess;
}

TEST_F(W32Inst, ServiceUpdateWhileTheDatabaseIsLocked) {
  // Patched once per process, so that the two pointers keep the functions found before the first
  // patch. The replacements stay in place for later tests and pass on to the real lock when no
  // mutex exists.
  if (!g_realLock) {
    g_realLock = reinterpret_cast<LockFn>(PatchImport(
        dll_, "ADVAPI32.dll", "LockServiceDatabase", reinterpret_cast<void*>(LockHeldElsewhere)));
    g_realUnlock = reinterpret_cast<UnlockFn>(
        PatchImport(dll_, "ADVAPI32.dll", "UnlockServiceDatabase",
                    reinterpret_cast<void*>(UnlockHeldElsewhere)));
  }
  ASSERT_NE(g_realLock, nullptr);
  ASSERT_NE(g_realUnlock, nullptr);
  EngineVariables setup;
  setup.params()->silent = 1;
  // No probe runs yet, so this call takes the real lock. It gives the updates below a service to
  // change.
  ASSERT_EQ(Call("DoService", Fields({"QmLockSvc", "C:\\a.exe", "", "", "16", "3", "1", "Lk"}),
                 &setup),
            0);

  // Held for 1 s: a later attempt gets the lock.
  HANDLE holder = HoldLock(dir_, 1000);
  ASSERT_NE(holder, nullptr);
  EngineVariables soon;
  soon.params()->silent = 1;
  DWORD start = GetTickCount();
  EXPECT_EQ(
      Call("DoService", Fields({"QmLockSvc", "C:\\b.exe", "", "", "16", "3", "1", "Lk"}), &soon),
      0);
  // The hold lasts 1 s, but some of it passes before the clock starts, so the limit is 700 ms.
  EXPECT_GE(GetTickCount() - start, 700u);
  EXPECT_EQ(ServicePath("QmLockSvc"), "C:\\b.exe");
  // The first holder has to be gone before the next starts: the probe gives up when the mutex
  // already exists.
  WaitForSingleObject(holder, 10000);
  CloseHandle(holder);

  // Held beyond the 2.5 s of attempts: the update fails and says so.
  holder = HoldLock(dir_, 4000);
  ASSERT_NE(holder, nullptr);
  std::string boxText;
  // Started before the call, because the message box blocks the call until someone closes it.
  std::thread answer([&] { boxText = AnswerBox("Error", 20); });
  // Unlike the records above, this one is not silent, so the failure shows a box.
  EngineVariables v;
  start = GetTickCount();
  int32_t r =
      Call("DoService", Fields({"QmLockSvc", "C:\\c.exe", "", "pw9", "16", "3", "1", "Lk"}), &v);
  DWORD took = GetTickCount() - start;
  // boxText belongs to the other thread until this join.
  answer.join();
  WaitForSingleObject(holder, 10000);
  CloseHandle(holder);
  EXPECT_EQ(r, 1);
  // A little below the 2.5 s of attempts, to allow for the coarse tick count.
  EXPECT_GE(took, 2400u);
  // The update line comes from the earlier success; the failed one adds only the last line.
  EXPECT_EQ(Log(),
            "Create Service: QmLockSvc\r\nUpdate Service: QmLockSvc\r\n"
            "Could not Update Service: QmLockSvc\r\n");
  // rfind from position 0 tests for a prefix: the text set in Call, then the display name in
  // brackets. The system's message follows.
  EXPECT_EQ(boxText.rfind("No access (Lk) ", 0), 0u) << boxText;
  EXPECT_GT(boxText.size(), strlen("No access (Lk) ")) << "the system's text is missing";
  EXPECT_EQ(boxText.find("pw9"), std::string::npos);
  // The failed update leaves the path of the previous one in place and does not ask for a restart.
  EXPECT_EQ(ServicePath("QmLockSvc"), "C:\\b.exe");
  EXPECT_EQ(v.Get("RESTART"), "(none)");
}

TEST_F(W32Inst, IsAdmin) {
  IsAdminFn fn = reinterpret_cast<IsAdminFn>(reinterpret_cast<void*>(GetProcAddress(dll_, "IsAdmin")));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 1);  // Wine is always administrator
}

TEST_F(W32Inst, SpecialFoldersOnNt) {
  GFn g = reinterpret_cast<GFn>(reinterpret_cast<void*>(GetProcAddress(dll_, "g")));
  ASSERT_NE(g, nullptr);
  struct Case {
    const char* name;
    int csidl;
  } cases[] = {{"StartUp", CSIDL_STARTUP},
               {"Desktop", CSIDL_DESKTOPDIRECTORY},
               {"start menu", CSIDL_STARTMENU},
               {"Programs", CSIDL_PROGRAMS},
               {"Common Startup", CSIDL_COMMON_STARTUP},
               {"Common Desktop", CSIDL_COMMON_DESKTOPDIRECTORY},
               {"Common Start Menu", CSIDL_COMMON_STARTMENU},
               {"Common Programs", CSIDL_COMMON_PROGRAMS}};
  for (const Case& c : cases) {
    // The buffer starts with "junk", so an export that writes nothing would be noticed.
    char want[MAX_PATH] = "", got[MAX_PATH] = "junk";
    SHGetSpecialFolderPathA(nullptr, want, c.csidl, FALSE);
    EXPECT_EQ(g(c.name, got), 1);
    EXPECT_STREQ(got, want) << c.name;
    // Two empty strings would also be equal, so the path is checked to be there.
    EXPECT_NE(got[0], 0) << c.name;
  }
  char got[MAX_PATH] = "junk";
  // An unknown name returns 1 as well; only the empty text tells it apart.
  EXPECT_EQ(g("Favorites", got), 1);
  EXPECT_STREQ(got, "");
}

TEST_F(W32Inst, SpecialFoldersOnWindows98) {
  HKEY wine;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &wine, nullptr),
            ERROR_SUCCESS);
  // Wine settles its Windows version when a process starts, so the setting affects the probe and
  // not this process. The 6 bytes are "win98" and its terminator.
  RegSetValueExA(wine, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("win98"), 6);
  std::string out = dir_ + "\\g98.txt";
  std::string cmd = "\"" + WinPath("QM_W32IPROBE") + "\" g \"" + WinPath("QM_W32INST") + "\" \"" +
                    out + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  BOOL started = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &si, &pi);
  if (started) {
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  // Removed before the first check that can end the test, so that a failed start does not leave
  // the setting to later processes.
  RegDeleteValueA(wine, "Version");
  RegCloseKey(wine);
  ASSERT_TRUE(started);
  std::map<std::string, std::string> answers;
  std::istringstream lines(ReadAll(out));
  for (std::string line; std::getline(lines, line);) {
    // The probe writes in text mode and the file is read in binary, so each line still ends in
    // '\r'.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    // The line splits at the first '=': "Desktop=1:C:\x" is stored under "Desktop" as "1:C:\x".
    if (eq != std::string::npos) answers[line.substr(0, eq)] = line.substr(eq + 1);
  }
  // Platform 1 is the Windows 95 family. Without this check the comparison could run on NT
  // answers.
  ASSERT_EQ(answers["platform"], "1") << ReadAll(out);
  const char* pairs[][2] = {{"Common Startup", "StartUp"},
                            {"Common Desktop", "Desktop"},
                            {"Common Start Menu", "Start Menu"},
                            {"Common Programs", "Programs"}};
  for (auto& p : pairs) {
    // That family has no common folders here, so each common name has to give the user's own
    // folder.
    EXPECT_EQ(answers[p[0]], answers[p[1]]) << p[0];
    // The result and its colon, as in "1:", take up 2 characters, so a length above 3 means that a
    // path follows.
    EXPECT_GT(answers[p[1]].size(), 3u) << p[1];
  }
}

}  // namespace
