#include <windows.h>

#include "engine/kest/system/path_convert.h"

namespace kest {
namespace {

bool CurrentDirectory(void*, char* out, uint32_t size) {
  // As the system gives it: converting it from the OEM set would turn
  // C:\caf\xe9 into another folder.
  DWORD n = GetCurrentDirectoryA(size, out);
  return n > 0 && n < size;
}

bool FindEntry(void*, const char* prefix, char* longName, char* shortName) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(prefix, &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  lstrcpynA(longName, fd.cFileName, 260);
  lstrcpynA(shortName, fd.cAlternateFileName, 14);
  return true;
}

}  // namespace

bool ConvertPathName(char* path, bool toLong) {
  PathLookup lookup = {CurrentDirectory, FindEntry, nullptr};
  return ConvertPathNameWith(path, toLong, lookup);
}

}  // namespace kest
