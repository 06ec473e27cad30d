/*
 * Reads the system version, keeps the flags and the optional entry point in file-level variables,
 * and serves them through two getters that run the detection first if needed.
 */
#include <windows.h>

#include "engine/kest/system/windows_version.h"

namespace kest {
namespace {

WindowsVersionFlags g_flags;
bool g_detected = false;
void* g_diskFreeSpaceEx = nullptr;

}  // namespace

void DetectWindowsVersion() {
  OSVERSIONINFOA v = {};
  // GetVersionExA fails unless the size is set before the call.
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExA(&v)) {
    // Only 16-bit Windows lacks the call; its packed version says enough.
    DWORD packed = GetVersion();
    // Major is the lowest byte, minor the next: 0x0A04 gives 4 and 10.
    v.dwMajorVersion = LOBYTE(LOWORD(packed));
    v.dwMinorVersion = HIBYTE(LOWORD(packed));
    v.dwPlatformId = (packed & 0x80000000u) ? kPlatformWindows : kPlatformNt;
  }
  g_flags = DecideWindowsVersion(v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion);
  HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  g_diskFreeSpaceEx =
      kernel ? reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")) : nullptr;
  // Tells a null entry point already looked up from one not yet looked up.
  g_detected = true;
}

const WindowsVersionFlags& WindowsVersion() {
  if (!g_detected) DetectWindowsVersion();
  return g_flags;
}

void* DiskFreeSpaceExEntry() {
  if (!g_detected) DetectWindowsVersion();
  return g_diskFreeSpaceEx;
}

}  // namespace kest
