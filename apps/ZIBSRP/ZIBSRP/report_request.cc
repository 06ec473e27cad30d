/*
 * Builds the report's URL and raw request, and takes a base URL apart into host, port and path.
 * BuildReportUrl and BuildSocketRequest both encode the GUID in a scratch buffer, append the fixed
 * query and add PARAM last, so PARAM is the one part that can be shortened. The ServerAddress that
 * ParseBaseUrl fills gives BuildSocketRequest its path.
 */
#include "apps/ZIBSRP/ZIBSRP/report_request.h"

namespace zibsrp {
namespace {

constexpr char kRequestTail[] = " HTTP/1.0\r\n\r\n";
// Without the literal's terminating zero: 13 characters.
constexpr uint32_t kRequestTailLength = sizeof kRequestTail - 1;

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Host names may hold hyphens and underscores besides letters, digits, dots.
bool IsHostChar(char c) { return IsAlnum(c) || c == '.' || c == '-' || c == '_'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

const char* FindFirst(const char* s, char c) {
  for (; *s != '\0'; ++s)
    if (*s == c) return s;
  return nullptr;
}

const char* FindLast(const char* s, char c) {
  const char* found = nullptr;
  for (; *s != '\0'; ++s)
    if (*s == c) found = s;
  return found;
}

// When s ends before the prefix, its zero differs from *prefix, so the loop stops there and the
// result is false.
bool StartsWith(const char* s, const char* prefix) {
  while (*prefix != '\0' && *s == *prefix) ++s, ++prefix;
  return *prefix == '\0';
}

// The query up to and including "PARAM=", values as the caller prepares them.
template <uint32_t N>
bool AppendFixedQuery(bounded::BoundedString<N>* out, const char* guid, const ReportFields& f) {
  bool ok = out->Append("?GUID=");
  ok = ok && out->Append(guid);
  ok = ok && out->Append("&TIME_T=") && out->AppendHex(f.timeT);
  ok = ok && out->Append("&GUIDCRC=") && out->Append(f.guidCrc);
  ok = ok && out->Append("&STAGE=") && out->AppendSigned(f.stage, 2);
  ok = ok && out->Append("&PARAM=");
  return ok;
}

}  // namespace

bool BuildBaseUrlFromHost(const char* host, int32_t version, Url* out) {
  out->Clear();
  bool ok = out->Append("http://") && out->Append(host) && out->Append("/cb/zibsrp/") &&
            out->AppendSigned(version) && out->Append("/srp.cb");
  if (!ok) out->Clear();
  return ok;
}

BuildResult BuildReportUrl(const char* baseUrl, const ReportFields& f, Url* out) {
  out->Clear();
  bounded::BoundedString<kRequestSize> guid;
  if (!AppendPercentEncoded(&guid, f.guid, guid.capacity()) || !out->Append(baseUrl) ||
      !AppendFixedQuery(out, guid.c_str(), f)) {
    out->Clear();
    return kTooLong;
  }
  // Whatever part of PARAM fitted stays in out, so a cut URL can still be sent.
  return AppendPercentEncoded(out, f.param, out->capacity()) ? kBuilt : kBuiltParamCut;
}

void StripBraces(const char* guid, bounded::BoundedString<64>* out) {
  out->Clear();
  if (*guid == '{') ++guid;
  out->Append(guid);
  // An empty identifier or a lone "{" leaves length 0; the first test keeps length() - 1 from
  // wrapping round.
  if (out->length() > 0 && out->c_str()[out->length() - 1] == '}') out->Truncate(out->length() - 1);
}

bool ParseBaseUrl(const char* baseUrl, ServerAddress* out) {
  bounded::BoundedString<4096> copy;
  copy.Append(baseUrl);  // longer base URLs cannot be sent anyway
  for (char* p = copy.data(); *p != '\0'; ++p) *p = Lower(*p);

  const char* rest = copy.c_str();
  // Only a leading scheme is skipped: "http" further on (in the path) must
  // not move the start of the host name.
  if (StartsWith(rest, "http") && copy.length() > 4) {
    rest += 4;  // past the scheme, then past "://"
    while (*rest != '\0' && !IsAlnum(*rest)) ++rest;
  }

  out->port = 80;
  if (const char* colon = FindLast(rest, ':')) {
    uint32_t port = 0;
    for (const char* p = colon + 1; *p >= '0' && *p <= '9'; ++p) {
      port = port * 10 + static_cast<uint32_t>(*p - '0');
      // Tested after each digit, so port is at most 65535 before the next multiplication and
      // cannot overflow.
      if (port > 65535) return false;
    }
    // A colon with no digits behind it, or with 0, keeps port 80.
    if (port != 0) out->port = port;
  }

  out->path.Clear();
  const char* slash = FindFirst(rest, '/');
  if (slash == nullptr) slash = FindFirst(rest, '\\');
  if (slash != nullptr) {
    out->path.Append(slash);
    // The port may also stand behind the path: "srv/cb:8080" gave port 8080 above, and here the
    // path is cut to "/cb".
    if (const char* colon = FindLast(out->path.c_str(), ':'))
      out->path.Truncate(static_cast<uint32_t>(colon - out->path.c_str()));
  }
  // A URL without a path asks for the server's root.
  if (out->path.empty()) out->path.AppendChar('/');

  out->host.Clear();
  // The first character that a host name cannot hold, such as ":" or "/", ends it, so port and
  // path drop away.
  for (const char* p = rest; IsHostChar(*p); ++p) {
    if (!out->host.AppendChar(*p)) break;  // at most 255 characters
  }
  return !out->host.empty();
}

BuildResult BuildSocketRequest(const ServerAddress& address, const ReportFields& f, Request* out) {
  out->Clear();
  bounded::BoundedString<kRequestSize> guid;
  bool ok = AppendPercentEncoded(&guid, f.guid, guid.capacity());
  ok = ok && out->Append("GET ") && out->Append(address.path.c_str()) &&
       AppendFixedQuery(out, guid.c_str(), f) &&
       out->length() + kRequestTailLength <= out->capacity();
  if (!ok) {
    out->Clear();
    return kTooLong;
  }
  // The tail's room is kept back: of 259 characters, the request with PARAM may fill 246, so the
  // 13 of the tail still fit.
  bool whole = AppendPercentEncoded(out, f.param, out->capacity() - kRequestTailLength);
  out->Append(kRequestTail);
  return whole ? kBuilt : kBuiltParamCut;
}

}  // namespace zibsrp
