#include "apps/ZIBSRP/ZIBSRP/report_stage.h"

#include <time.h>
#include <windows.h>

#include "apps/ZIBSRP/ZIBSRP/autodial.h"
#include "apps/ZIBSRP/ZIBSRP/guid_crc.h"
#include "apps/ZIBSRP/ZIBSRP/installation_guid.h"
#include "apps/ZIBSRP/ZIBSRP/registry.h"
#include "apps/ZIBSRP/ZIBSRP/report_request.h"
#include "apps/ZIBSRP/ZIBSRP/settings.h"
#include "apps/ZIBSRP/ZIBSRP/srp_log.h"
#include "apps/ZIBSRP/ZIBSRP/transports.h"

namespace zibsrp {
namespace {

// SRPPath when present, else the address built from CBPath.
bool BaseUrl(int32_t version, Url* base) {
  if (RegReadString(HKEY_LOCAL_MACHINE, kAppPathsKey, "SRPPath", base) == ERROR_SUCCESS)
    return true;
  bounded::BoundedString<260> host;
  if (RegReadString(HKEY_CURRENT_USER, kPrefsKeyCb, "CBPath", &host) != ERROR_SUCCESS) return false;
  return BuildBaseUrlFromHost(host.c_str(), version, base);
}

// The current UTC time taken apart and put together again as local time:
// the server expects the machine's offset from UTC in it.
uint32_t ReportTime() {
  time_t now = time(nullptr);
  struct tm* utc = gmtime(&now);
  if (utc == nullptr) return 0;
  time_t t = mktime(utc);
  return t == static_cast<time_t>(-1) ? 0 : static_cast<uint32_t>(t);
}

}  // namespace

bool ReportStage(int32_t stage, int32_t version, const char* param) {
  Url base;
  if (!BaseUrl(version, &base)) return false;

  InstallationGuid guid;
  switch (ObtainInstallationGuid(&guid)) {
    case GuidOutcome::kCreateFailed:
      SrpLog("Failed to create GUID");
      return false;
    case GuidOutcome::kWriteFailed:
      SrpLog("Failed to write GUID to Registry");
      return false;
    case GuidOutcome::kStored:
    case GuidOutcome::kCreated:
      break;
  }

  uint32_t timeT = ReportTime();
  char crc[17];
  ComputeGuidCrc(guid.c_str(), timeT, CheckValueKey(), crc);

  if (DisableAutodial() != ERROR_SUCCESS) {
    SrpLog("Failed to disable autodial in Registry");
    return false;
  }
  bounded::BoundedString<64> bare;
  StripBraces(guid.c_str(), &bare);
  ReportFields fields{bare.c_str(), timeT, crc, stage, param};
  // One deadline for the report: the socket path gets what the HTTP library
  // left, and only when that library could not send at all.
  DWORD deadline = ReportDeadlineMs();
  DWORD start = GetTickCount();
  WinInetOutcome outcome = SendReportWinInet(base.c_str(), fields, deadline);
  // A request that went out counts: the server has it, answer or not.
  bool sent = outcome != WinInetOutcome::kNotSent;
  DWORD spent = GetTickCount() - start;
  if (outcome == WinInetOutcome::kNotSent && spent < deadline)
    sent = SendReportWinsock(base.c_str(), fields, (deadline - spent) / 2);
  RestoreAutodial();
  return sent;
}

}  // namespace zibsrp
