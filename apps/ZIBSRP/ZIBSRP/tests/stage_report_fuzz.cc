// Any command line and any base URL: no crash, nothing out of bounds, and a
// request that is built always fits its buffer and ends properly.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "apps/ZIBSRP/ZIBSRP/report_request.h"
#include "apps/ZIBSRP/ZIBSRP/stage_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t cut = text.find('\n');
  std::string args = text.substr(0, cut);
  std::string url = cut == std::string::npos ? "http://h/p" : text.substr(cut + 1);
  zibsrp::StageReport r;
  if (!zibsrp::ParseStageReport(args.c_str(), &r)) return 0;
  zibsrp::ReportFields f{"G", 1, "0123456789ABCDEF", r.stage, r.param.c_str()};
  zibsrp::Url u;
  zibsrp::BuildReportUrl(url.c_str(), f, &u);
  zibsrp::ServerAddress a;
  if (!zibsrp::ParseBaseUrl(url.c_str(), &a)) return 0;
  zibsrp::Request q;
  if (zibsrp::BuildSocketRequest(a, f, &q) != zibsrp::kTooLong) {
    size_t n = strlen(q.c_str());
    if (n > 259 || n < 13 || memcmp(q.c_str() + n - 13, " HTTP/1.0\r\n\r\n", 13) != 0)
      __builtin_trap();
  }
  return 0;
}
