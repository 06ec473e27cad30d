/*
 * Finds functions of system DLLs at run time: SystemExport loads the DLL if the process has not
 * got it yet, and ShowFileDialog calls a COMDLG32 dialog through it.
 */
#include "engine/kest/system/system_library.h"

namespace kest {

FARPROC SystemExport(const char* dll, const char* name) {
  HMODULE module = GetModuleHandleA(dll);
  if (!module) module = LoadLibraryA(dll);
  return module ? GetProcAddress(module, name) : nullptr;
}

BOOL ShowFileDialog(OPENFILENAMEA* ofn, bool save) {
  typedef BOOL(WINAPI * FileDialogFn)(OPENFILENAMEA*);
  FileDialogFn dialog = SystemFunction<FileDialogFn>(
      "COMDLG32.DLL", save ? "GetSaveFileNameA" : "GetOpenFileNameA");
  return dialog ? dialog(ofn) : FALSE;
}

}  // namespace kest
