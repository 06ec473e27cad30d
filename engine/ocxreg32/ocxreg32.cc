// OCXREG32.EXE: registers one COM server in a process of its own, so that a
// control that crashes while registering cannot take the setup with it.
// Exit code 0 when the file registered itself, 1 otherwise. No window and
// no C runtime.
#include <windows.h>

#include "engine/ocxreg32/command_line.h"

namespace {

typedef HRESULT(WINAPI* OleInitializeFn)(LPVOID);
typedef void(WINAPI* OleUninitializeFn)();
typedef HRESULT(WINAPI* RegisterServerFn)();

template <typename Fn>
Fn Proc(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A fault in the control ends the program with 1 at once: a fault box would
// hold the setup that waits for it.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS*) {
  TerminateProcess(GetCurrentProcess(), 1);
  return EXCEPTION_EXECUTE_HANDLER;
}

// OLE32.DLL from the system directory: the current directory is the
// control's folder, which older systems search before it.
HMODULE LoadOle32() {
  contract::BoundedString<MAX_PATH> path;
  UINT n = GetSystemDirectoryA(path.data(), MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  path.Adopt();
  if (!path.Append("\\OLE32.DLL")) return nullptr;
  return LoadLibraryExA(path.c_str(), nullptr, 0);
}

UINT Register() {
  ocxreg32::CommandLine line;
  const char* file = nullptr;
  if (!ocxreg32::FilePathOf(GetCommandLineA(), &line, &file)) return 1;
  uint32_t folder = ocxreg32::FolderLength(file);
  if (folder > 0) {
    contract::BoundedString<ocxreg32::kCommandLineSize> directory;
    directory.AppendN(file, folder);
    SetCurrentDirectoryA(directory.c_str());
  }
  HMODULE ole = LoadOle32();
  if (!ole) return 1;
  bool registered = false;
  OleInitializeFn init = Proc<OleInitializeFn>(ole, "OleInitialize");
  if (init && init(nullptr) == S_OK) {
    HMODULE server = LoadLibraryExA(file, nullptr, 0);
    if (server) {
      RegisterServerFn reg = Proc<RegisterServerFn>(server, "DllRegisterServer");
      registered = reg && reg() == S_OK;
      FreeLibrary(server);
    }
  }
  OleUninitializeFn uninit = Proc<OleUninitializeFn>(ole, "OleUninitialize");
  if (uninit) uninit();
  FreeLibrary(ole);
  return registered ? 0 : 1;
}

}  // namespace

extern "C" void __stdcall OcxRegMain() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndOnFault);
  ExitProcess(Register());
}
