/*
 * Walks the files a pattern matches and either deletes them, with an optional backup, or sets
 * their attributes. DeleteFilesRecord reads flags and pattern from the record, checks a recursive
 * request with RefuseRecursiveDelete and then calls DeleteFiles, which reads BACKUPDIR once and
 * hands it through Walk to ApplyToEntry. Walk first treats the matches of one directory and then
 * calls itself for the subdirectories. DeleteFiles does not run the guard itself, so a caller that
 * wants it must call it first.
 */
#include "engine/kest/records/delete_files.h"

#include <windows.h>

#include "engine/contract/bounded_string.h"
#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/records/record_text.h"
#include "engine/kest/records/records_family.h"

namespace kest {
namespace {

constexpr uint8_t kNoArchive = 0x10;
constexpr uint32_t kTextSize = 256;
using Path = contract::BoundedString<MAX_PATH>;

bool IsDotName(const char* name) { return name[0] == '.'; }

// A numbered copy in BACKUPDIR; false when none was made (the file must
// then stay).
bool BackupBeforeDelete(const char* path) {
  char source[kTextSize];
  lstrcpynA(source, path, sizeof source);
  return CopyOrBackupFile(source, nullptr, false, 0, false, nullptr, nullptr) == kCopyDone &&
         !CopyStopped();
}

void ApplyToEntry(const Path& full, const WIN32_FIND_DATAA& entry, uint8_t flags, int deleteMode,
                  const char* backupDir) {
  bool directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (deleteMode == 1) {
    if (directory) return;
    // Windows refuses to delete a read-only file, so the attributes are cleared first.
    SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (*backupDir && !BackupBeforeDelete(full.c_str())) return;
    DeleteFileA(full.c_str());
    return;
  }
  // This skips "." and "..", and with them any other name that begins with a dot.
  if (IsDotName(entry.cFileName)) return;
  DWORD attributes = (flags & kNoArchive) ? 0 : FILE_ATTRIBUTE_ARCHIVE;
  if (flags & 0x01) attributes |= FILE_ATTRIBUTE_READONLY;
  if (flags & 0x02) attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (flags & 0x04) attributes |= FILE_ATTRIBUTE_SYSTEM;
  // Flags 0x11 give read-only alone; flags 0x10 give an empty mask, which is written as
  // FILE_ATTRIBUTE_NORMAL.
  SetFileAttributesA(full.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
}

void Walk(const char* pattern, uint8_t flags, int deleteMode, const char* backupDir) {
  uint32_t dirLength = PatternDirectoryLength(pattern);
  const char* last = pattern + dirLength;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(pattern, &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      Path full;
      if (full.AppendN(pattern, dirLength) && full.Append(entry.cFileName))
        ApplyToEntry(full, entry, flags, deleteMode, backupDir);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  if (!(flags & kDeleteSubdirectories)) return;
  // The second search uses "*.*" because a pattern such as "*.txt" would miss most subdirectories.
  // Each one is walked with the same last component: "C:\a\*.txt" leads to "C:\a\b\*.txt".
  Path all;
  if (!all.AppendN(pattern, dirLength) || !all.Append("*.*")) return;
  find = FindFirstFileA(all.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!WalkIntoEntry(entry.dwFileAttributes, entry.cFileName)) continue;
    Path sub, subPattern;
    if (!sub.AppendN(pattern, dirLength) || !sub.Append(entry.cFileName)) continue;
    if (!subPattern.Append(sub.c_str()) || !subPattern.AppendChar('\\') ||
        !subPattern.Append(last))
      continue;
    Walk(subPattern.c_str(), flags, deleteMode, backupDir);
    // Comes after the walk, so that nested directories have had their turn; RemoveDirectoryA fails
    // on a directory that still holds something, which then stays. deleteMode is tested because
    // bit 0x04 means the system attribute in the other mode.
    if (deleteMode == 1 && (flags & kDeleteRemoveDirectories)) RemoveDirectoryA(sub.c_str());
  } while (FindNextFileA(find, &entry));
  FindClose(find);
}

typedef DWORD(WINAPI* LongPathFn)(LPCSTR, LPSTR, DWORD);

// The long form of a full path in place; unchanged where the system has
// none (Windows 95 and NT 4 lack the service; a missing path has none).
void ToLongForm(char* path, DWORD size) {
  // Looked up at run time, since a direct import would keep the module from loading where kernel32
  // lacks the function.
  static LongPathFn longPath = reinterpret_cast<LongPathFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetLongPathNameA")));
  char out[MAX_PATH];
  if (!longPath) return;
  // A result of sizeof out or more is the size needed, not a success, so path is then left as it
  // was.
  DWORD m = longPath(path, out, sizeof out);
  if (m > 0 && m < sizeof out && m < size) lstrcpynA(path, out, int(size));
}

// The full long path of the directory that a file pattern names ("..",
// "/", a drive-relative "D:x", short names resolved). False when the
// system cannot give it.
bool FullPatternDirectory(const char* pattern, char* out, DWORD size) {
  char* filePart = nullptr;
  DWORD n = GetFullPathNameA(*pattern ? pattern : ".\\", size, out, &filePart);
  if (n == 0 || n >= size) return false;
  // Cuts "C:\a\*.txt" to "C:\a\". filePart is null when the path ends in a backslash, and then
  // nothing is cut.
  if (filePart && filePart > out) *filePart = '\0';
  ToLongForm(out, size);
  return true;
}

bool FullLongPath(const char* path, char* out, DWORD size) {
  char* filePart;
  DWORD n = GetFullPathNameA(path, size, out, &filePart);
  if (n == 0 || n >= size) return false;
  ToLongForm(out, size);
  return true;
}

}  // namespace

void DeleteFiles(const char* pattern, uint8_t flags, int deleteMode) {
  char backupDir[kTextSize] = "";
  if (deleteMode == 1) engine::GetVariable("BACKUPDIR", backupDir, sizeof backupDir);
  Walk(pattern, flags, deleteMode, backupDir);
}

bool RefuseRecursiveDelete(const char* pattern) {
  char full[MAX_PATH], win[MAX_PATH], sys[MAX_PATH], value[kTextSize];
  if (!FullPatternDirectory(pattern, full, sizeof full)) return true;
  win[0] = sys[0] = '\0';
  engine::GetVariable("WIN", value, sizeof value);
  // A value that cannot be resolved refuses the delete, as no comparison could be made. An empty
  // value leaves its buffer empty, and the check passes over it.
  if (*value && !FullLongPath(value, win, sizeof win)) return true;
  engine::GetVariable("SYS", value, sizeof value);
  if (*value && !FullLongPath(value, sys, sizeof sys)) return true;
  return IsProtectedDeleteDirectory(full, win, sys);
}

int DeleteFilesRecord() {
  uint8_t flags = engine::g_ip[1];
  if (g.runMode == kRunTest && !(flags & kDeleteInTestMode)) return engine::kContinue;
  char pattern[kTextSize];
  engine::ExpandVariables(pattern, reinterpret_cast<const char*>(engine::g_ip + 2), kTextSize);
  if ((flags & kDeleteSubdirectories) && RefuseRecursiveDelete(pattern))
    return engine::kContinue;
  DeleteFiles(pattern, flags, 1);
  if (flags & kDeleteRemoveDirectories) {
    uint32_t n = PatternDirectoryLength(pattern);
    if (n > 1) {
      // Turns "C:\a\*.*", where n is 5, into "C:\a". With n 0 or 1 the pattern names no directory
      // or just the root, and nothing is removed.
      pattern[n - 1] = '\0';
      RemoveDirectoryA(pattern);
    }
  }
  return engine::kContinue;
}

}  // namespace kest
