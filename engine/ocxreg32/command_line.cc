/*
 * Finds the file path in a command line by scanning a copy, so the pointer it returns lives only
 * as long as the caller's buffer, and measures the folder part of such a path.
 */
#include "engine/ocxreg32/command_line.h"

namespace ocxreg32 {

bool FilePathOf(const char* line, CommandLine* copy, const char** path) {
  *path = nullptr;
  if (!line || !copy->Assign(line)) return false;
  const char* p = copy->c_str();
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') ++p;
    if (*p == '"') ++p;
  }
  while (*p != '\0' && *p != ' ') ++p;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '\0') return false;
  *path = p;
  return true;
}

uint32_t FolderLength(const char* path) {
  // A result of 0 can also mean a single backslash at index 0, as in "\b.dll".
  uint32_t last = 0;
  for (uint32_t i = 0; path[i] != '\0'; ++i)
    if (path[i] == '\\') last = i;
  return last;
}

}  // namespace ocxreg32
