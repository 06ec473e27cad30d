// Exports of system DLLs that a run seldom needs (file dialogs, sounds,
// network drives), found on first use. Linked as imports, those DLLs and
// theirs would be loaded and initialised with the engine in every run. The
// lookup is explicit: delay-import libraries made by binutils 2.40's dlltool
// leave the i686 import slots empty, and the first call jumps to address 0.
// Win32 tree.
#ifndef ENGINE_KEST_SYSTEM_SYSTEM_LIBRARY_H_
#define ENGINE_KEST_SYSTEM_SYSTEM_LIBRARY_H_

#include <windows.h>
#include <commdlg.h>

namespace kest {

// The export `name` of the system DLL `dll`, which is loaded when it is not
// yet and then stays loaded for the life of the process (a sound started
// asynchronously plays on after the call). Null when the DLL or the export
// is missing; the caller then fails as the call itself would.
FARPROC SystemExport(const char* dll, const char* name);

template <typename Fn>
Fn SystemFunction(const char* dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(SystemExport(dll, name)));
}

// GetSaveFileNameA (save) or GetOpenFileNameA of COMDLG32.DLL; FALSE, as
// for a cancelled dialog, when the library cannot be had.
BOOL ShowFileDialog(OPENFILENAMEA* ofn, bool save);

}  // namespace kest

#endif  // ENGINE_KEST_SYSTEM_SYSTEM_LIBRARY_H_
