// The two ways a report reaches the server: the system HTTP library, and a
// TCP connection of our own when that library is missing or could not send.
// Both libraries are loaded at run time.
#ifndef ZIBSRP_TRANSPORTS_H_
#define ZIBSRP_TRANSPORTS_H_

#include <windows.h>

#include "apps/ZIBSRP/ZIBSRP/report_request.h"

namespace zibsrp {

enum class WinInetOutcome {
  kSent,         // a URL handle came back, whatever the server answered
  kNotSent,      // no library, no connection: the socket path may try
  kNoAnswer,     // the request went out and only its answer was late: the
                 // server has the report, a second one would count twice
};
// Waits at most `timeoutMs` in all. Nothing is read.
WinInetOutcome SendReportWinInet(const char* baseUrl, const ReportFields& f, DWORD timeoutMs);

// True when the request went out with one send call; connect and send each
// wait at most `timeoutMs`. Nothing is read.
bool SendReportWinsock(const char* baseUrl, const ReportFields& f, DWORD timeoutMs);

}  // namespace zibsrp

#endif  // ZIBSRP_TRANSPORTS_H_
