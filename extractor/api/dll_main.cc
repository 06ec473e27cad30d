// Module entry of PelExtract.dll: it only keeps the instance handle, which
// the progress dialog is loaded from.
#include <windows.h>

#include "api/pel_module.h"

namespace {
HINSTANCE g_instance = nullptr;
}  // namespace

namespace pel {
HINSTANCE ModuleInstance() { return g_instance; }
}  // namespace pel

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  g_instance = instance;
  return TRUE;
}
