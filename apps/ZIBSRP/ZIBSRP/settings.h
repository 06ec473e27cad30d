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

// Each network step (connect, send, receive) gives up after this long. The
// environment variable ZIBSRP_TIMEOUT_MS overrides it (100 to 60,000), so
// that tests of a server that never answers need not wait.
constexpr DWORD kDefaultStepTimeoutMs = 15000;
DWORD StepTimeoutMs();

// The GUIDCRC key: the "GUIDCRCKey" value under kPrefsKey, else the default.
GuidCrcKey CheckValueKey();

}  // namespace zibsrp

#endif  // ZIBSRP_SETTINGS_H_
