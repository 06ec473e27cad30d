// The portable rules of the simple records: INI paths and item lines, the
// program-manager command's completion, the guard of a recursive delete,
// and the command line of a started program.
#ifndef ENGINE_KEST_RECORDS_RECORD_TEXT_H_
#define ENGINE_KEST_RECORDS_RECORD_TEXT_H_

#include <stdint.h>

#include "engine/kest/records/registry_text.h"

namespace kest {

// ---- INI ----
// True when an INI file text gets "%WIN%\" in front: it begins neither
// with "%" nor with a drive ("C:") or a backslash or slash, so the system
// would look for it in the Windows directory anyway.
bool IniFileNeedsWindowsFolder(const char* text);

// One line of an INI item text: the item name up to "=" or the line end,
// the value after "=" (hasValue false and value empty without "=").
struct IniLine {
  const char* name;
  uint32_t nameLength;
  const char* value;
  uint32_t valueLength;
  bool hasValue;
};
// Takes the next line from *cursor (lines end at runs of CR and LF) and
// moves *cursor behind it. Lines with an empty item name are passed over.
// False when no line is left.
bool NextIniLine(const char** cursor, IniLine* line);

// ---- program manager ----
// Completes a command text that lacks its end: ",N)]" with N the last
// argument on Windows NT, ")]" elsewhere. False when it does not fit
// (the text is then unchanged).
bool CompleteProgManCommand(char* command, uint32_t capacity, bool windowsNt, int lastArgument);
// ---- recursive delete ----
// Length of the directory part of a file pattern, its last backslash
// included (0 when it has none).
uint32_t PatternDirectoryLength(const char* pattern);
// True when a recursive delete must not walk dir: a drive or share root,
// or the Windows or system directory or one of their parents. All three
// are full long paths (a trailing backslash optional); compared without
// regard to case, "/" as "\". An empty win or sys protects nothing more.
bool IsProtectedDeleteDirectory(const char* dir, const char* win, const char* sys);

// True when the walk goes into a directory entry with these attributes
// and this name: a directory, its name not beginning with ".", and not a
// reparse point (0x400: a junction or link leads out of the tree).
bool WalkIntoEntry(uint32_t attributes, const char* name);

// ---- programs ----
// The show command of Execute Program flags: 3 maximised (0x01), 2
// minimised (0x04), else 1 normal.
int ExecuteShowCommand(uint8_t flags);
// "\"program\"" and, when arguments is not empty, a blank and the
// arguments. False when it does not fit size bytes.
bool BuildCommandLine(const char* program, const char* arguments, char* out, uint32_t size);

}  // namespace kest

#endif  // ENGINE_KEST_RECORDS_RECORD_TEXT_H_
