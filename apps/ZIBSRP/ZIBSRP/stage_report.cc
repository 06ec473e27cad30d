#include "apps/ZIBSRP/ZIBSRP/stage_report.h"

namespace zibsrp {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWith(const char* text, const char* prefix) {
  while (*prefix != '\0') {
    if (*text++ != *prefix++) return false;
  }
  return true;
}

// The decimal number that starts at p (the caller checked the first digit).
int32_t ReadNumber(const char* p) {
  int64_t v = 0;
  for (; IsDigit(*p); ++p) {
    v = v * 10 + (*p - '0');
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  }
  return static_cast<int32_t>(v);
}

}  // namespace

bool ParseStageReport(const char* arguments, StageReport* report) {
  if (arguments == nullptr) return false;
  bounded::BoundedString<kCommandLineSize> line;
  line.Append(arguments);  // a longer command line is cut to 259 characters
  const char* text = line.c_str();
  const uint32_t length = line.length();

  if (!StartsWith(text, "STPARAM=")) return false;
  uint32_t s = 8;
  bool negative = text[s] == '-';
  if (negative) ++s;
  if (s >= length || !IsDigit(text[s])) return false;
  int32_t stage = ReadNumber(text + s);
  // Position s + 1 is the separator, skipped without a test.
  uint32_t v = s + 2;
  if (v >= length || !IsDigit(text[v])) return false;

  report->stage = negative ? -stage : stage;
  report->version = ReadNumber(text + v);
  report->param.Clear();
  uint32_t p = v + 4;
  if (p < length && StartsWith(text + p, "PARAM=")) report->param.Append(text + p + 6);
  return true;
}

}  // namespace zibsrp
