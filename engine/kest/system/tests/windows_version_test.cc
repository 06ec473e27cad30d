/*
 * Runs a table of platform, major and minor numbers through DecideWindowsVersion and compares the
 * five flags of each result. The decision takes plain numbers and asks the system for nothing, so
 * rows for other systems than the host's can be checked too.
 */
#include "engine/kest/system/windows_version.h"

#include <gtest/gtest.h>

namespace kest {
namespace {

struct VersionCase {
  const char* name;
  uint32_t platform, major, minor;
  bool newShell, win9x, win98, winNt, winNt5;
};

TEST(WindowsVersion, FlagsFromPlatformAndVersion) {
  // Minor version 10 occurs under all three platforms, but sets win98 only in the kPlatformWindows
  // row.
  const VersionCase cases[] = {
      {"Windows 95", kPlatformWindows, 4, 0, true, true, false, false, false},
      {"Windows 98", kPlatformWindows, 4, 10, true, true, true, false, false},
      {"Windows Me", kPlatformWindows, 4, 90, true, true, false, false, false},
      {"NT 3.51", kPlatformNt, 3, 51, false, false, false, true, false},
      {"NT 4.0", kPlatformNt, 4, 0, true, false, false, true, false},
      {"Windows 2000", kPlatformNt, 5, 0, true, false, false, true, true},
      {"Windows 7", kPlatformNt, 6, 1, true, false, false, true, true},
      {"NT minor 10 is not Win98", kPlatformNt, 4, 10, true, false, false, true, false},
      {"Win32s", kPlatformWin32s, 3, 10, false, false, false, false, false},
  };
  for (const VersionCase& c : cases) {
    WindowsVersionFlags f = DecideWindowsVersion(c.platform, c.major, c.minor);
    // EXPECT lets the loop go on after a mismatch, and the name tells which row failed.
    EXPECT_EQ(f.NewShell, c.newShell) << c.name;
    EXPECT_EQ(f.Win9x, c.win9x) << c.name;
    EXPECT_EQ(f.Win98, c.win98) << c.name;
    EXPECT_EQ(f.WinNT, c.winNt) << c.name;
    EXPECT_EQ(f.WinNT5, c.winNt5) << c.name;
  }
}

}  // namespace
}  // namespace kest
