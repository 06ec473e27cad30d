/*
 * Reads two optional settings, one from the environment and one from the registry, and falls back
 * to a built-in default when a value is missing or unusable.
 */
#include "apps/ZIBSRP/ZIBSRP/settings.h"

#include "apps/ZIBSRP/ZIBSRP/registry.h"

namespace zibsrp {

DWORD ReportDeadlineMs() {
  char text[16];
  DWORD n = GetEnvironmentVariableA("ZIBSRP_TIMEOUT_MS", text, sizeof text);
  if (n == 0 || n >= sizeof text) return kDefaultReportDeadlineMs;
  DWORD ms = 0;
  for (DWORD i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return kDefaultReportDeadlineMs;
    ms = ms * 10 + static_cast<DWORD>(text[i] - '0');
    // Tested after each digit, so ms stays small enough that the next multiplication by ten cannot
    // overflow.
    if (ms > kDefaultReportDeadlineMs) return kDefaultReportDeadlineMs;
  }
  return ms < 100 ? kDefaultReportDeadlineMs : ms;
}

GuidCrcKey CheckValueKey() {
  contract::BoundedString<32> text;
  GuidCrcKey key = kDefaultGuidCrcKey;
  if (RegReadString(HKEY_CURRENT_USER, kPrefsKey, "GUIDCRCKey", &text) == ERROR_SUCCESS)
    ParseGuidCrcKey(text.c_str(), &key);
  return key;
}

}  // namespace zibsrp
