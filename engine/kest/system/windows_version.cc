/*
 * Derives the five flags from three numbers alone, with no system call and no stored state.
 */
#include "engine/kest/system/windows_version.h"

namespace kest {

WindowsVersionFlags DecideWindowsVersion(uint32_t platformId, uint32_t major, uint32_t minor) {
  WindowsVersionFlags f = {};
  f.NewShell = major >= 4;
  f.Win9x = platformId == kPlatformWindows;
  // Equality keeps 4.90 out: Win9x, but not Win98.
  f.Win98 = f.Win9x && minor == 10;
  f.WinNT = platformId == kPlatformNt;
  f.WinNT5 = f.WinNT && major >= 5;
  return f;
}

}  // namespace kest
