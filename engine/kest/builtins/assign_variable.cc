/*
 * Sets one variable from a packed parameter text and reports whether the host stored it.
 * AssignVariable splits off the flags and the name, then builds the new value in the caller's work
 * buffer: the old value if asked for, then an expanded answer-file value or the literal text, then
 * an optional cut and one operation. FindAnswerLine pulls lines through LineReader, which fetches
 * blocks with the host's read callback. Variables, conversions and files are reached through
 * AssignHost, so the logic here makes no system call of its own.
 */
#include "engine/kest/builtins/assign_variable.h"

#include <stdio.h>
#include <string.h>

#include "engine/core/variables.h"

namespace kest {
namespace builtins {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Buffered reading of the answer file, one line at a time.
class LineReader {
 public:
  LineReader(ReadBytes read, void* user) : read_(read), user_(user) {}
  // The next line (kept part) in line; false at the end of the file.
  bool Next(char (&line)[kAnswerLineKept + 1]) {
    uint32_t n = 0;
    bool any = false;
    for (;;) {
      int c = Get();
      if (c < 0) break;
      any = true;
      if (c == '\r') {
        afterCr_ = true;
        line[n] = 0;
        return true;
      }
      if (c == '\n') {
        // The LF of a CR LF pair belongs to the line the CR already ended, so it is dropped.
        // Resetting any keeps a file that ends in CR LF from yielding one more, empty line.
        if (afterCr_) {
          afterCr_ = false;
          any = n > 0;
          continue;
        }
        line[n] = 0;
        return true;
      }
      afterCr_ = false;
      if (n < kAnswerLineKept) line[n++] = char(c);
    }
    line[n] = 0;
    return any;
  }

 private:
  int Get() {
    if (pos_ == len_) {
      len_ = read_(user_, buffer_, sizeof buffer_);
      pos_ = 0;
      if (len_ == 0 || len_ > sizeof buffer_) {
        len_ = 0;
        return -1;
      }
    }
    // The cast keeps bytes from 0x80 up positive; as negative values they would look like the end
    // of the file to Next.
    return uint8_t(buffer_[pos_++]);
  }
  ReadBytes read_;
  void* user_;
  char buffer_[512];
  uint32_t pos_ = 0, len_ = 0;
  bool afterCr_ = false;
};

void AppendCut(char* work, uint32_t size, const char* text) {
  size_t n = strlen(work);
  while (*text && n + 1 < size) work[n++] = *text++;
  work[n] = 0;
}

}  // namespace

int32_t ReadDecimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  // Unsigned arithmetic makes an overflow wrap instead of being undefined: "4294967295" gives -1.
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + uint32_t(*p++ - '0');
  return int32_t(negative ? 0u - v : v);
}

bool FindAnswerLine(ReadBytes read, void* user, const char* name,
                    int (*compareNoCase)(const char*, const char*), char* out, uint32_t size) {
  LineReader reader(read, user);
  char line[kAnswerLineKept + 1];
  while (reader.Next(line)) {
    size_t n = strlen(line);
    while (n && IsBlank(line[n - 1])) line[--n] = 0;
    char* p = line;
    while (IsBlank(*p)) ++p;
    char* eq = strchr(p, '=');
    if (!IsLetter(*p) || !eq) continue;
    *eq = 0;
    // The first blank ends the name, so "Dir = C:\A" names "Dir", while its value keeps the blank
    // behind "=".
    for (char* q = p; *q; ++q)
      if (IsBlank(*q)) *q = 0;
    if (compareNoCase(p, name) != 0) continue;
    const char* value = eq + 1;
    size_t v = strlen(value);
    if (v >= size) v = size - 1;
    memcpy(out, value, v);
    out[v] = 0;
    return true;
  }
  return false;
}

AssignResult AssignVariable(const char* parameters, const AssignHost& host, char* work,
                            uint32_t workSize) {
  char field[256], name[256];
  const char* p = engine::NextParameterField(field, sizeof field, parameters);
  uint32_t flags = uint32_t(ReadDecimal(field));
  p = engine::NextParameterField(name, sizeof name, p);
  const char* value = p;  // the rest of the text
  uint32_t op = (flags >> 2) & 15;

  work[0] = 0;
  // Operations run on the joined text: old value "4", flags 0x05 and value "1" give "41", then 42.
  // Operation 8 leaves the old value out here, since it would become part of the expression, and
  // fetches it after evaluating.
  if ((flags & kAssignAppend) && op != 8) host.getVariable(name, work, workSize);
  bool answered = false;
  void* answers = nullptr;
  if ((flags & kAssignFromAnswerFile) && host.openAnswers(&answers)) {
    char line[kAnswerLineKept + 1];
    if (FindAnswerLine(host.readAnswers, answers, name, host.compareNoCase, line, sizeof line)) {
      char expanded[256];
      host.expand(expanded, line, sizeof expanded);
      AppendCut(work, workSize, expanded);
      answered = true;
    }
    host.closeAnswers(answers);
  }
  // Without a matching answer line the literal value is used, and unlike an answer it is not
  // expanded here.
  if (!answered) AppendCut(work, workSize, value);

  if ((flags & kAssignCutFileName) && work[0]) {
    // "C:\A\B.TXT" becomes "C:\A"; a text without a backslash stays whole.
    char* slash = strrchr(work, '\\');
    if (slash) *slash = 0;
  }
  char converted[256];
  switch (op) {
    case 1:
    case 2: {
      uint32_t v = uint32_t(ReadDecimal(work));
      v = op == 1 ? v + 1 : v - 1;  // wraps at 32 bits
      snprintf(work, workSize, "%ld", long(int32_t(v)));
      break;
    }
    case 3: {
      size_t n = strlen(work);
      while (n && work[n - 1] == '\\') work[--n] = 0;
      break;
    }
    case 4:
    case 5:
      // A text the path conversion cannot hold stays as it is.
      if (strlen(work) < sizeof converted &&
          host.convertPath(op == 4, work, converted, sizeof converted))
        snprintf(work, workSize, "%s", converted);
      break;
    case 6: host.upperCase(work); break;
    case 7: host.lowerCase(work); break;
    case 8: {
      char result[256];
      host.evaluate(work, result, sizeof result);
      work[0] = 0;
      if (flags & kAssignAppend) host.getVariable(name, work, workSize);
      AppendCut(work, workSize, result);
      break;
    }
    default: break;
  }
  if (strcmp(name, "KESTPROGMAXBAR") == 0 && work[0]) {
    int32_t v = ReadDecimal(work);
    if (v > 0) host.setProgressMaximum(uint32_t(v));
  }
  return host.setVariable(name, work) ? kAssigned : kAssignNotStored;
}

}  // namespace builtins
}  // namespace kest
