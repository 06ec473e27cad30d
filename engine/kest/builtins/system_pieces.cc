/*
 * Wraps Windows calls for disks, paths, version and registry so that failure comes back as a plain
 * 0, false or cleared flags. Registry data is fetched here and handed to RegistryDataAsText for
 * its text form.
 */
#include "engine/kest/builtins/system_pieces.h"

#include <stdlib.h>
#include <string.h>

#include "engine/kest/builtins/registry_text.h"

namespace kest {
namespace builtins {
namespace {

void RootOf(char drive, char (&root)[4]) {
  root[0] = drive;
  root[1] = ':';
  root[2] = '\\';
  root[3] = 0;
}

}  // namespace

uint32_t FreeDiskSpaceKb(char drive) {
  char root[4];
  RootOf(drive, root);
  ULARGE_INTEGER available, total, free;
  if (!GetDiskFreeSpaceExA(root, &available, &total, &free)) return 0;
  uint64_t kb = available.QuadPart / 1024;
  return kb > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(kb);
}

uint32_t DriveClusterBytes(char drive) {
  char root[4];
  RootOf(drive, root);
  DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceA(root, &sectors, &bytes, &freeClusters, &clusters)) return 0;
  // Multiplied in 64 bits, so that a large product saturates instead of wrapping.
  uint64_t size = uint64_t(sectors) * bytes;
  return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(size);
}

bool ConvertPath(bool longForm, const char* path, char* out, uint32_t size) {
  DWORD n = longForm ? GetLongPathNameA(path, out, size) : GetShortPathNameA(path, out, size);
  // On success n is the length without the NUL; when out is too small it is the size needed, so n
  // >= size means nothing usable was written.
  return n > 0 && n < size;
}

VersionFlags ReadVersionFlags() {
  OSVERSIONINFOA v = {};
  v.dwOSVersionInfoSize = sizeof v;
  VersionFlags f = {};
  if (!GetVersionExA(&v)) return f;
  f.winNT = v.dwPlatformId == VER_PLATFORM_WIN32_NT;
  f.win9x = v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
  f.win98 = f.win9x && v.dwMajorVersion == 4 && v.dwMinorVersion == 10;
  f.winNT5 = f.winNT && v.dwMajorVersion >= 5;
  // Tests the major version alone, so NT 4 and Windows 95 both set it.
  f.newShell = v.dwMajorVersion >= 4;
  return f;
}

bool ReadRegistryValueText(HKEY root, const char* key, const char* valueName, char* out,
                           uint32_t size) {
  if (size) out[0] = 0;
  HKEY k;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD type = 0, length = 0;
  // Asks for the length only; the data is read by the second query.
  LONG r = RegQueryValueExA(k, valueName, nullptr, &type, nullptr, &length);
  bool ok = false;
  if (r == ERROR_SUCCESS) {
    // An empty value still gets one byte, so that null means a failed allocation.
    uint8_t* data = static_cast<uint8_t*>(malloc(length ? length : 1));
    if (data && RegQueryValueExA(k, valueName, nullptr, &type, data, &length) == ERROR_SUCCESS)
      ok = RegistryDataAsText(type, data, length, out, size);
    free(data);
  }
  RegCloseKey(k);
  return ok;
}

}  // namespace builtins
}  // namespace kest
