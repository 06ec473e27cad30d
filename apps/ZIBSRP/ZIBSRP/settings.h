// Where the reporter finds its settings, and the settings it reads.
#ifndef ZIBSRP_SETTINGS_H_
#define ZIBSRP_SETTINGS_H_

#include <windows.h>

#include "apps/ZIBSRP/ZIBSRP/guid_crc.h"

namespace zibsrp {

constexpr char kAppPathsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zib.exe";
constexpr char kPrefsKeyCb[] = "SOFTWARE\\Quillford\\Zib\\DefaultPrefs";
constexpr char kPrefsKey[] = "Software\\Quillford\\Zib\\DefaultPrefs";
constexpr char kInternetSettingsKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The whole report, every transport and step included, ends within this
// long: the setup waits for the last report. The environment variable
// ZIBSRP_TIMEOUT_MS sets a shorter one (100 to 20,000), so that tests of a
// server that never answers need not wait.
constexpr DWORD kDefaultReportDeadlineMs = 20000;
DWORD ReportDeadlineMs();

// The GUIDCRC key: the "GUIDCRCKey" value under kPrefsKey, else the default.
GuidCrcKey CheckValueKey();

}  // namespace zibsrp

#endif  // ZIBSRP_SETTINGS_H_
