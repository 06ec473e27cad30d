// The Win32 side of the file queries that other parts of the engine use.
#ifndef ENGINE_KEST_BUILTINS_FILE_QUERIES_WIN_H_
#define ENGINE_KEST_BUILTINS_FILE_QUERIES_WIN_H_

#include <stdint.h>

#include <string>

#include "engine/kest/builtins/text_files.h"

namespace kest {
namespace builtins {

// 1 when a running process has the program file name, or a loaded module
// of that name; else 0. The process snapshot first; without it (or with
// forceStatusDll) the process-status DLL at statusDll.
int32_t IsProcessRunning(const char* name, const char* statusDll, bool forceStatusDll);

// The system's files for the text editors and readers.
TextFiles& SharedFiles();

// f13's search: the matches, CR LF separated, or empty.
std::string SearchForFile(uint32_t flags, const std::string& target);

// Runs task(user) from the wait dialog that shows `message` (the long
// searches of f13 and f22); at once when the dialog cannot be made.
void RunBehindWait(const char* message, void (*task)(void*), void* user);

// The end of the run: f33's open files closed, their copies deleted.
void CloseBuiltinFiles();

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_FILE_QUERIES_WIN_H_
