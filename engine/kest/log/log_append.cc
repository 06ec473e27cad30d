/*
 * Copies the source to the end of the target in blocks of 16 KB. The target's folders are made
 * only once the source is open, so a missing source creates nothing. The old end is noted before
 * the first write, as it is the point to return to if a later block fails.
 */
#include "engine/kest/log/log_append.h"

#include <windows.h>

#include "engine/contract/bounded_string.h"

namespace kest {
namespace {

// Creates the folder in front of each backslash. For C:\a\b.log the first one is skipped, as "C:"
// has length 2, the second creates C:\a, and b.log is left alone. Folders that exist merely make
// the call fail, which is ignored.
void CreateFoldersOf(const char* path) {
  contract::BoundedString<MAX_PATH> part;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' && part.length() > 2) CreateDirectoryA(part.c_str(), nullptr);
    if (!part.AppendChar(*p)) return;
  }
}

}  // namespace

bool AppendLogFile(const char* source, const char* target) {
  HANDLE in = CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  CreateFoldersOf(target);
  // OPEN_ALWAYS keeps existing content, and share mode 0 keeps others from adding to the file
  // meanwhile.
  HANDLE out = CreateFileA(target, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return false;
  }
  LARGE_INTEGER zero = {}, oldEnd = {};
  bool ok = SetFilePointerEx(out, zero, &oldEnd, FILE_END) != 0;
  char buffer[16384];
  while (ok) {
    DWORD n = 0, written = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &n, nullptr)) {
      ok = false;
      break;
    }
    // A successful read of 0 bytes marks the end of the source.
    if (n == 0) break;
    // A full disk can show as a short write, so the count is checked too.
    if (!WriteFile(out, buffer, n, &written, nullptr) || written != n) ok = false;
  }
  if (!ok) {
    // Cut back what a part-way append left.
    SetFilePointerEx(out, oldEnd, nullptr, FILE_BEGIN);
    SetEndOfFile(out);
  }
  CloseHandle(out);
  CloseHandle(in);
  return ok;
}

}  // namespace kest
