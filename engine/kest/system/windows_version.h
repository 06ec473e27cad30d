// The Windows version flags that every version test of the engine reads.
// DetectWindowsVersion sets them once at start-up; the decision itself is
// portable so that a table can test it on the host.
#ifndef ENGINE_KEST_SYSTEM_WINDOWS_VERSION_H_
#define ENGINE_KEST_SYSTEM_WINDOWS_VERSION_H_

#include <stdint.h>

namespace kest {

struct WindowsVersionFlags {
  bool NewShell;  // major version 4 or later
  bool Win9x;     // the Windows 95 family
  bool Win98;     // Windows 95 family, minor version exactly 10
  bool WinNT;     // the Windows NT family
  bool WinNT5;    // Windows NT family, major version 5 or later
  // Neither Win9x nor WinNT: Win32s on 16-bit Windows.
};

// Platform identifiers as the system reports them.
constexpr uint32_t kPlatformWin32s = 0;
constexpr uint32_t kPlatformWindows = 1;  // the Windows 95 family
constexpr uint32_t kPlatformNt = 2;

WindowsVersionFlags DecideWindowsVersion(uint32_t platformId, uint32_t major, uint32_t minor);

// Win32 tree only. Sets WindowsVersion() from the system and looks up the
// optional GetDiskFreeSpaceExA of KERNEL32.DLL for GetFreeDiskSpaceKb.
void DetectWindowsVersion();
// The flags of the run; detected on first use when start-up has not done
// it yet (tests, helpers running outside a run).
const WindowsVersionFlags& WindowsVersion();
// GetDiskFreeSpaceExA, or null on systems without it.
void* DiskFreeSpaceExEntry();

}  // namespace kest

#endif  // ENGINE_KEST_SYSTEM_WINDOWS_VERSION_H_
