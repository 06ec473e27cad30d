// The two ways a report reaches the server: the system HTTP library, and a
// TCP connection of our own when that library is missing or fails. Both
// libraries are loaded at run time. Each step waits at most `timeoutMs`.
#ifndef ZIBSRP_TRANSPORTS_H_
#define ZIBSRP_TRANSPORTS_H_

#include <windows.h>

#include "apps/ZIBSRP/ZIBSRP/report_request.h"

namespace zibsrp {

// True when the report counts as sent: a URL handle came back, whatever
// the server answered. Nothing is read.
bool SendReportWinInet(const char* baseUrl, const ReportFields& f, DWORD timeoutMs);

// True when the request went out with one send call. Nothing is read.
bool SendReportWinsock(const char* baseUrl, const ReportFields& f, DWORD timeoutMs);

}  // namespace zibsrp

#endif  // ZIBSRP_TRANSPORTS_H_
