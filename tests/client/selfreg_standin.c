// A DLL of the client: DllRegisterServer records which file was registered.
#include "standin_record.h"

static HMODULE g_module;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

__declspec(dllexport) HRESULT __stdcall DllRegisterServer(void) {
  char name[MAX_PATH];
  ModuleName(g_module, name, sizeof(name));
  RecordLine("register", name);
  return S_OK;
}
