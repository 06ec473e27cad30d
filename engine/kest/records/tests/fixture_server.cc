// Fixture servers for the self-registration tests, one per FIXTURE_KIND:
//   1 marks its registration: writes the current directory to "<dll>.mark"
//   2 fails (E_FAIL)
//   3 crashes inside DllRegisterServer
//   4 a stand-in for the 16-bit OLE layer: marks that it was loaded at all
//   5 takes 1.5 s to register
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string.h>

namespace {

[[maybe_unused]] void WriteBeside(HMODULE module, const char* suffix, const char* text) {
  char path[MAX_PATH + 16];
  DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  strcat(path, suffix);
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(f, text, DWORD(strlen(text)), &written, nullptr);
  CloseHandle(f);
}

HMODULE g_module;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  g_module = module;
#if FIXTURE_KIND == 4
  if (reason == DLL_PROCESS_ATTACH) WriteBeside(module, ".loaded", "loaded");
#else
  (void)reason;
#endif
  return TRUE;
}

#if FIXTURE_KIND == 4
extern "C" __declspec(dllexport) HRESULT WINAPI OleInitialize(LPVOID) { return 0; }
extern "C" __declspec(dllexport) void WINAPI OleUninitialize() {}
#else
extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
#if FIXTURE_KIND == 1
  char dir[MAX_PATH] = "";
  GetCurrentDirectoryA(MAX_PATH, dir);
  WriteBeside(g_module, ".mark", dir);
  return S_OK;
#elif FIXTURE_KIND == 2
  return E_FAIL;
#elif FIXTURE_KIND == 5
  Sleep(1500);
  return S_OK;
#else
  *static_cast<volatile int*>(nullptr) = 1;
  return S_OK;
#endif
}
#endif
