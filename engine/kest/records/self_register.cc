#include "engine/kest/records/self_register.h"

#include <windows.h>
#include <oleauto.h>

#include "engine/core/variables.h"
#include "engine/kest/dialogs/engine_dialogs.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/dll/pump.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/logic/message_style.h"
#include "engine/kest/records/self_register_queue.h"

namespace kest {

SelfRegisterLogFn g_selfRegisterLog = seam::WriteInstallLogText;

namespace {

SelfRegisterQueue g_queue;

template <typename Fn>
Fn Proc(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void LogRegistration(bool registered, const char* path) {
  RegisterLogLine line;
  SelfRegisterLogLine(registered, path, &line);
  g_selfRegisterLog(line.c_str());
}

// The OLE libraries come from the system directory by full path: the
// current directory is the registered file's folder, which older systems
// search before the system directory.
HMODULE LoadSystemLibrary(const char* name) {
  contract::BoundedString<MAX_PATH> path;
  UINT n = GetSystemDirectoryA(path.data(), MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  path.Adopt();
  if (!path.AppendChar('\\') || !path.Append(name)) return nullptr;
  return LoadLibraryA(path.c_str());
}

// Waits until the process ends, sleeping until it does or a message comes;
// the messages are dispatched and the display refreshed meanwhile.
void WaitPumping(HANDLE process) {
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
    if (r != WAIT_OBJECT_0 + 1) return;
    PumpMessages();
    UpdateScreen(0);
  }
}

// Starts `command` and waits for its end; false when it could not start.
bool RunAndWait(const char* command, DWORD* exitCode) {
  RegisterCommand line;
  line.Assign(command);
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return false;
  CloseHandle(pi.hThread);
  WaitPumping(pi.hProcess);
  if (exitCode && !GetExitCodeProcess(pi.hProcess, exitCode)) *exitCode = 1;
  CloseHandle(pi.hProcess);
  return true;
}

bool RegisterProgram(const char* path) {
  RegisterCommand command;
  if (!ProgramRegisterCommand(path, &command)) return false;
  // Its exit code says nothing: a program that started has registered.
  return RunAndWait(command.c_str(), nullptr);
}

bool RegisterTypeLibrary(const char* path) {
  HMODULE oleaut = LoadSystemLibrary("OLEAUT32.DLL");
  if (!oleaut) return false;
  typedef HRESULT(WINAPI * LoadTypeLibExFn)(LPCOLESTR, REGKIND, ITypeLib**);
  LoadTypeLibExFn load = Proc<LoadTypeLibExFn>(oleaut, "LoadTypeLibEx");
  bool registered = false;
  WCHAR wide[520];
  if (load && MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 520) != 0) {
    ITypeLib* library = nullptr;
    if (SUCCEEDED(load(wide, REGKIND_REGISTER, &library))) {
      registered = true;
      if (library) library->Release();
    }
  }
  FreeLibrary(oleaut);
  return registered;
}

// Out of process: the helper loads the server, so its crash is the
// helper's. The entry becomes its long form, the form that is logged.
bool RegisterInHelper(char* entry) {
  if (g.registerHelper.path.empty()) return false;
  // Windows 95 has no long-form service; the entry then stays short.
  typedef DWORD(WINAPI * LongPathFn)(LPCSTR, LPSTR, DWORD);
  LongPathFn longPath = Proc<LongPathFn>(GetModuleHandleA("KERNEL32.DLL"), "GetLongPathNameA");
  char longForm[kSelfRegisterPathSize];
  DWORD n = longPath ? longPath(entry, longForm, sizeof longForm) : 0;
  if (n > 0 && n < sizeof longForm) lstrcpynA(entry, longForm, kSelfRegisterPathSize);
  RegisterCommand command;
  if (!HelperRegisterCommand(g.registerHelper.path.c_str(), entry, &command)) return false;
  DWORD code = 1;
  return RunAndWait(command.c_str(), &code) && code == 0;
}

// A 16-bit server through the 16-bit OLE layer; a Win32 process cannot
// load it, so on the systems this runs on it fails.
bool RegisterThroughOle2(const char* path) {
  HMODULE ole2 = LoadSystemLibrary("OLE2.DLL");
  if (!ole2) return false;
  typedef HRESULT(WINAPI * InitFn)(LPVOID);
  typedef void(WINAPI * UninitFn)();
  typedef HRESULT(WINAPI * RegisterFn)();
  InitFn init = Proc<InitFn>(ole2, "OleInitialize");
  UninitFn uninit = Proc<UninitFn>(ole2, "OleUninitialize");
  bool registered = false;
  if (init && init(nullptr) == 0) {
    HMODULE controls = LoadSystemLibrary("OC25.DLL");
    HMODULE server = LoadLibraryA(path);
    if (server) {
      RegisterFn reg = Proc<RegisterFn>(server, "DllRegisterServer");
      registered = reg && reg() == 0;
      FreeLibrary(server);
    }
    if (controls) FreeLibrary(controls);
    if (uninit) uninit();
  }
  FreeLibrary(ole2);
  return registered;
}

void MakeFolderCurrent(const char* path) {
  char folder[kSelfRegisterPathSize];
  lstrcpynA(folder, path, sizeof folder);
  char* slash = nullptr;
  for (char* p = folder; *p; ++p)
    if (*p == '\\') slash = p;
  if (!slash) return;
  *slash = '\0';
  SetCurrentDirectoryA(folder);
}

bool RegisterEntry(char* entry) {
  switch (RegisterKindOf(entry)) {
    case RegisterKind::kProgram:
      return RegisterProgram(entry);
    case RegisterKind::kTypeLibrary:
      return RegisterTypeLibrary(entry);
    case RegisterKind::kServer:
      break;
  }
  if (IsWin32Executable(entry)) return RegisterInHelper(entry);
  return RegisterThroughOle2(entry);
}

}  // namespace

bool AddToSelfRegisterQueue(const char* path) {
  if (!path || g.runMode == kRunTest) return false;
  uint8_t head[2] = {0, 0};
  DWORD read = 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  const bool opened = file != INVALID_HANDLE_VALUE;
  if (opened) {
    if (!ReadFile(file, head, 2, &read, nullptr)) read = 0;
    CloseHandle(file);
  }
  if (!ShouldQueueForRegistration(path, opened, head, read)) return false;
  char shortForm[MAX_PATH];
  const char* entry = path;
  DWORD n = GetShortPathNameA(path, shortForm, sizeof shortForm);
  if (n > 0 && n < sizeof shortForm) entry = shortForm;
  if (g_queue.Add(entry)) return true;
  LogRegistration(false, entry);
  return false;
}

uint32_t SelfRegisterQueueLength() { return g_queue.size(); }

void RunSelfRegisterQueue() {
  for (uint32_t i = 0; i < g_queue.size(); ++i) {
    char* entry = g_queue.at(i);
    MakeFolderCurrent(entry);
    UpdateScreen(0);
    if (g.askSelfRegistration)
      ShowMessage(nullptr, entry, StandardMessage(kMsgInstallTitle, "Install"), kStyleOk);
    LogRegistration(RegisterEntry(entry), entry);
  }
  g_queue.Clear();
}

namespace seam {
void QueueSelfRegistration(const char* path) { AddToSelfRegisterQueue(path); }
void RunSelfRegistrationQueue() { RunSelfRegisterQueue(); }
}  // namespace seam

}  // namespace kest

namespace {

// A built-in's numeric field: blanks, an optional sign, decimal digits.
int32_t ReadModeNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + uint32_t(*text - '0');
  return int32_t(negative ? 0u - value : value);
}

}  // namespace

namespace {
void RegisterFromWaitDialog(void*) { kest::RunSelfRegisterQueue(); }
}  // namespace

extern "C" int32_t __stdcall f29(contract::CompactDllCallParams* params) {
  try {
    if (!params) return 0;
    char mode[256], text[256];
    const char* p = engine::NextParameterField(mode, sizeof mode, params->parameterString
                                                                      ? params->parameterString
                                                                      : "");
    engine::NextParameterField(text, sizeof text, p);
    if (ReadModeNumber(mode) == 1) {
      kest::AddToSelfRegisterQueue(text);
    } else if (!text[0] || kest::Silent() || kest::SelfRegisterQueueLength() == 0) {
      kest::RunSelfRegisterQueue();
    } else {
      kest::CloseProgressDialog();
      // A wait dialog that cannot be made still registers the queue.
      if (!kest::dialogs::RunWaitDialog(text, RegisterFromWaitDialog, nullptr))
        kest::RunSelfRegisterQueue();
    }
  } catch (...) {
    // Nothing may unwind into the caller.
  }
  return 0;
}
