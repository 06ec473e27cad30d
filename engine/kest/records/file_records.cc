// Create Directory (0x11), Rename (0x1D) and Temporary File Name (0x16).
#include <windows.h>

#include "engine/contract/bounded_string.h"
#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/records/records_family.h"

namespace kest {
namespace {

constexpr uint32_t kTextSize = 256;

const char* NextString(const char* s) { return s + lstrlenA(s) + 1; }

// The target of a rename: the existing path's directory, a backslash and
// the new name, both made full while the current directory still holds.
bool RenamePaths(const char* existing, const char* newName, char* fullExisting,
                 char* fullTarget) {
  char* filePart = nullptr;
  DWORD n = GetFullPathNameA(existing, MAX_PATH, fullExisting, &filePart);
  if (n == 0 || n >= MAX_PATH) return false;
  // "C:\dir\" names dir itself.
  char trimmed[MAX_PATH];
  lstrcpynA(trimmed, fullExisting, MAX_PATH);
  int len = lstrlenA(trimmed);
  while (len > 3 && trimmed[len - 1] == '\\') trimmed[--len] = '\0';
  int slash = len;
  while (slash > 0 && trimmed[slash - 1] != '\\') --slash;
  if (slash == 0) return false;
  contract::BoundedString<MAX_PATH> target;
  if (!target.AppendN(trimmed, uint32_t(slash)) || !target.Append(newName)) return false;
  lstrcpynA(fullExisting, trimmed, MAX_PATH);
  lstrcpynA(fullTarget, target.c_str(), MAX_PATH);
  return true;
}

}  // namespace

int CreateDirectoryRecord() {
  if (g.runMode == kRunTest) return engine::kContinue;
  char path[kTextSize];
  engine::ExpandVariables(path, reinterpret_cast<const char*>(engine::g_ip + 1), kTextSize);
  // A path ending in a file name makes only its parents: link-folder
  // records name the link file itself.
  CreateDirectoryChain(path);
  return engine::kContinue;
}

int RenameRecord() {
  if (g.runMode == kRunTest) return engine::kContinue;
  const char* existingText = reinterpret_cast<const char*>(engine::g_ip + 1);
  const char* newNameText = NextString(existingText);
  char existing[kTextSize], newName[kTextSize];
  engine::ExpandVariables(existing, existingText, kTextSize);
  engine::ExpandVariables(newName, newNameText, kTextSize);
  char from[MAX_PATH], to[MAX_PATH];
  if (!RenamePaths(existing, newName, from, to)) return engine::kContinue;
  char remembered[kTextSize];
  DWORD n = GetCurrentDirectoryA(sizeof remembered, remembered);
  bool haveCurrent = n > 0 && n < sizeof remembered;
  // The engine must not hold a directory that is to move.
  char root[4] = {remembered[0], ':', '\\', '\0'};
  SetCurrentDirectoryA(haveCurrent && remembered[1] == ':' ? root : "\\");
  MoveFileA(from, to);
  if (haveCurrent) SetCurrentDirectoryA(remembered);
  return engine::kContinue;
}

int TempFileNameRecord() {
  const char* name = reinterpret_cast<const char*>(engine::g_ip + 1);
  char dir[MAX_PATH], path[MAX_PATH];
  DWORD n = GetTempPathA(sizeof dir, dir);
  if (n == 0 || n >= sizeof dir || !GetTempFileNameA(dir, "QMF", 0, path))
    return engine::kContinue;
  const char* file = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\') file = p + 1;
  engine::SetVariable(name, file);
  RememberTempFile(path);
  return engine::kContinue;
}

}  // namespace kest
