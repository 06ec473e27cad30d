// OCXREG32.EXE's command line: its own path, then the path of the file to
// register, taken as it stands (it may hold blanks and is not unquoted).
// Freestanding: the program has no C runtime.
#ifndef ENGINE_OCXREG32_COMMAND_LINE_H_
#define ENGINE_OCXREG32_COMMAND_LINE_H_

#include <stdint.h>

#include "engine/contract/bounded_string.h"

namespace ocxreg32 {

constexpr uint32_t kCommandLineSize = 512;
typedef contract::BoundedString<kCommandLineSize> CommandLine;

// Copies `line` into `copy` and points `path` at the file path inside it:
// the first token is skipped (a quoted one up to and past its closing quote,
// then on to the next blank; otherwise up to the first blank), then blanks.
// False when the line does not fit the buffer (a cut path would name another
// file) or no path follows.
bool FilePathOf(const char* line, CommandLine* copy, const char** path);

// Length of the folder part of `path`: up to its last backslash, or 0 when
// it has none.
uint32_t FolderLength(const char* path);

}  // namespace ocxreg32

#endif  // ENGINE_OCXREG32_COMMAND_LINE_H_
