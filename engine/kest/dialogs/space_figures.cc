/*
 * Parses size expressions in one pass from left to right and turns the result into the text of a
 * space label. EvaluateSizeExpression collects the variable names, then walks the terms, where a
 * failed condition makes the next size be skipped. SpaceFigure combines its total and base with a
 * free-space value, and FormatKbFigure writes the number out. Every figure is clamped on the way,
 * and nothing is kept between calls.
 */
#include "engine/kest/dialogs/space_figures.h"

namespace kest {
namespace dialogs {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsEnd(char c) { return c == 0 || c == 0x7F; }

// Reads decimal digits, held at kMaxFigureKb.
int64_t ReadNumber(const char** p) {
  int64_t v = 0;
  while (IsDigit(**p)) {
    // Clamping after each digit keeps v * 10 far inside 64 bits, however many digits follow.
    v = v * 10 + (**p - '0');
    if (v > kMaxFigureKb) v = kMaxFigureKb;
    ++*p;
  }
  return v;
}

struct Name {
  const char* text;
  uint32_t length;
};

// The letters are alternatives and case counts: "AC" matches the value "BC". No letters, or a null
// or empty value, never match.
bool HasAnyLetter(const char* letters, uint32_t n, const char* value) {
  if (!value) return false;
  for (uint32_t i = 0; i < n; ++i)
    for (const char* v = value; *v; ++v)
      if (*v == letters[i]) return true;
  return false;
}

}  // namespace

int64_t SaturateKb(int64_t v) {
  return v > kMaxFigureKb ? kMaxFigureKb : v < -kMaxFigureKb ? -kMaxFigureKb : v;
}

SizeResult EvaluateSizeExpression(const char* text, SizeVariableLookup lookup, void* user) {
  SizeResult r = {false, 0, 0, nullptr};
  const char* p = text;
  if (!IsDigit(*p)) return r;
  r.base = ReadNumber(&p);
  Name names[kMaxSizeVariables];
  int count = 0;
  if (*p == ' ') {
    ++p;
    while (!IsEnd(*p) && *p != '\t') {
      const char* start = p;
      while (!IsEnd(*p) && *p != '\t' && *p != ' ') ++p;
      if (p > start) {
        if (count == kMaxSizeVariables) return r;  // more names than the list holds
        names[count++] = {start, uint32_t(p - start)};
      }
      if (*p == ' ') ++p;
    }
  }
  int64_t total = r.base;
  // Number of sizes still to be passed over. For "1000 V\tA 200 B 300" with V = "B", A fails and
  // sets it to 1, 200 uses it up, B matches and 300 is added: total 1300.
  int skip = 0;
  if (*p == '\t') {
    ++p;
    if (*p == ' ') ++p;
    while (!IsEnd(*p)) {
      if (*p == ' ') {
        ++p;
        continue;
      }
      if (IsDigit(*p)) {
        int64_t size = ReadNumber(&p);
        if (skip == 0)
          total = SaturateKb(total + size);
        else
          --skip;
        continue;
      }
      int index = 0;
      if (*p == '\t') {
        ++p;
        // An indexed condition met while skipping adds one more size to pass over.
        if (skip > 0) ++skip;
        int64_t i = ReadNumber(&p);
        // Clamped before the cast to int; the result is never below count, so the lookup is not
        // made.
        index = i >= kMaxSizeVariables ? kMaxSizeVariables : int(i);
        if (*p == ' ') ++p;
      }
      const char* letters = p;
      while (IsLetter(*p)) ++p;
      uint32_t n = uint32_t(p - letters);
      // An index beyond the list has no variable: the condition is not met.
      const char* value = index < count && lookup
                              ? lookup(names[index].text, names[index].length, user)
                              : nullptr;
      if (!HasAnyLetter(letters, n, value) && skip == 0) skip = 1;
      // Anything else is no term: step over it.
      if (n == 0 && !IsEnd(*p) && *p != ' ' && *p != '\t' && !IsDigit(*p)) ++p;
    }
  }
  r.ok = true;
  r.total = total;
  r.after = *p == 0x7F ? p + 1 : nullptr;
  return r;
}

void FormatKbFigure(int64_t value, char* out, uint32_t size) {
  if (size == 0) return;
  value = SaturateKb(value);
  char digits[24];
  int n = 0;
  bool negative = value < 0;
  uint64_t mag = uint64_t(negative ? -value : value);
  // Runs at least once, so that zero yields "0". Digits come out lowest first and are copied
  // backwards below.
  do {
    digits[n++] = char('0' + mag % 10);
    mag /= 10;
  } while (mag);
  uint32_t at = 0;
  // Each copy leaves room for the NUL, so a small buffer cuts the text short. The longest figure,
  // "-2147483647 k", needs 14 bytes.
  if (negative && at + 1 < size) out[at++] = '-';
  while (n > 0 && at + 1 < size) out[at++] = digits[--n];
  const char* suffix = " k";
  for (const char* s = suffix; *s && at + 1 < size; ++s) out[at++] = *s;
  out[at] = 0;
}

int64_t SpaceFigure(const SizeResult& r, int64_t freeKb) {
  // Free space 5000 with base 1000 and total 1300 shows 3700; without free space the same
  // expression shows 300.
  if (freeKb >= 0) return SaturateKb(SaturateKb(freeKb) - r.total);
  return SaturateKb(r.total - r.base);
}

}  // namespace dialogs
}  // namespace kest
