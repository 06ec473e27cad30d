// The report's URL (for the system HTTP library) and the raw HTTP/1.0
// request (for the socket fallback), each in a 260-byte buffer.
//
// GUID and PARAM are percent-encoded on both paths (all but letters, digits
// and "-._~"): an error text with "&", "#" or "%" would otherwise split or
// cut the query, and a blank would make the socket request line invalid.
// The server decodes them as it decodes the HTTP library's own "%20".
//
// Neither is ever sent half-built: when the fixed part (address, GUID,
// TIME_T, GUIDCRC, STAGE and the "PARAM=" key) does not fit, the report is
// refused; a PARAM that does not fit is cut, on the socket path between
// escapes, so the request stays well-formed.
#ifndef ZIBSRP_REPORT_REQUEST_H_
#define ZIBSRP_REPORT_REQUEST_H_

#include <stdint.h>

#include "common/bounded_string.h"

namespace zibsrp {

constexpr uint32_t kRequestSize = 260;
using Url = bounded::BoundedString<kRequestSize>;
using Request = bounded::BoundedString<kRequestSize>;

enum BuildResult : int32_t {
  kBuilt = 0,
  kBuiltParamCut = 1,  // complete, with PARAM shortened
  kTooLong = 2,        // refused: nothing to send
};

struct ReportFields {
  const char* guid;  // without braces
  uint32_t timeT;
  const char* guidCrc;  // 16 characters
  int32_t stage;
  const char* param;
};

// "http://<host>/cb/zibsrp/<version>/srp.cb" when there is no SRPPath;
// false when it does not fit.
bool BuildBaseUrlFromHost(const char* host, int32_t version, Url* out);

// base + "?GUID=%s&TIME_T=%x&GUIDCRC=%s&STAGE=%02d&PARAM=%s".
BuildResult BuildReportUrl(const char* baseUrl, const ReportFields& f, Url* out);

// The identifier without one leading "{" and one trailing "}".
void StripBraces(const char* guid, bounded::BoundedString<64>* out);

// Where the socket path connects, read from the base URL in lower case.
struct ServerAddress {
  bounded::BoundedString<256> host;   // letters, digits, ".", "-", "_"
  uint32_t port;                       // 80 when none is given
  bounded::BoundedString<4096> path;  // "/" when the URL has none
};

// False when no host can be read or the port is above 65535.
bool ParseBaseUrl(const char* baseUrl, ServerAddress* out);

// "GET <path>?GUID=..&PARAM=.. HTTP/1.0\r\n\r\n", no headers.
BuildResult BuildSocketRequest(const ServerAddress& address, const ReportFields& f, Request* out);

// Appends text percent-encoded, whole escapes only, while out stays within
// `limit` characters; false when something was left out.
template <uint32_t N>
bool AppendPercentEncoded(bounded::BoundedString<N>* out, const char* text, uint32_t limit) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    unsigned char c = *p;
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    uint32_t need = plain ? 1 : 3;
    if (out->length() + need > limit || out->length() + need > out->capacity()) return false;
    if (plain) {
      out->AppendChar(static_cast<char>(c));
    } else {
      out->AppendChar('%');
      out->AppendChar(kHex[c >> 4]);
      out->AppendChar(kHex[c & 15]);
    }
  }
  return true;
}

}  // namespace zibsrp

#endif  // ZIBSRP_REPORT_REQUEST_H_
