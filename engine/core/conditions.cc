/*
 * Decides whether a script condition holds. TestCondition fetches the variable's value for the
 * operators that compare one, then picks a text search, a system comparison, the expression
 * evaluator or the password check. The ordered operators go through CompareOrdered, which works on
 * copies because it rewrites dates in them before it walks both texts number by number. The large
 * buffers are static and refilled on use, so two calls must not overlap.
 */
#include "conditions.h"

#include <string.h>

#include "bounded_string.h"
#include "core_system.h"
#include "expression.h"
#include "install_password.h"
#include "text_routines.h"
#include "variables.h"

namespace engine {
namespace {

// The engine's large text buffers used by conditions.
char g_variableValue[kLargeTextSize];
char g_expressionResult[kLargeTextSize];
char g_orderedCopy[kLargeTextSize + 1];

bool ContainsAnyOf(const char* v, const char* s) {
  if (!*s) return false;
  for (; *v; ++v)
    if (strchr(s, *v)) return true;
  return false;
}

// An empty V gives false; an empty S makes every character of V a foreign one, so any non-empty V
// gives true.
bool ContainsOtherThan(const char* v, const char* s) {
  for (; *v; ++v)
    if (!strchr(s, *v)) return true;
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reorders a month/day/year date so that texts sort by year first: a
// two-digit year moves to the front ("12/31/99" -> "99/12/31", years 00-59
// get a leading 1 so they sort after 60-99); a four-digit year moves whole
// ("12/31/1999" -> "1999/12/31"). t has room for cap bytes.
void ReorderDate(char* t, size_t cap) {
  size_t n = strlen(t);
  if (n < 8 || !strchr(t, '/')) return;
  char head[12];
  size_t take;
  if (n >= 10 && t[2] == '/' && t[5] == '/' && IsDigit(t[6]) && IsDigit(t[7]) && IsDigit(t[8]) &&
      IsDigit(t[9]) && (n == 10 || !IsDigit(t[10]))) {
    memcpy(head, t + 6, 4);
    head[4] = '/';
    memcpy(head + 5, t, 5);
    take = 10;
  } else {
    bool early = false;
    head[0] = t[6];
    head[1] = t[7];
    head[2] = '/';
    memcpy(head + 3, t, 5);
    // Years 00-59 become three digits: "01/02/05" turns into "105/01/02", and 105 ranks above the
    // 99 of "99/12/31".
    early = IsDigit(head[0]) && head[0] <= '5';
    take = 8;
    if (early) {
      // The leading 1 costs one byte: the last character yields when full.
      if (n + 1 >= cap) t[--n] = '\0';
      memmove(t + 1, t, n + 1);
      t[0] = '1';
      memcpy(t + 1, head, take);
      return;
    }
  }
  memcpy(t, head, take);
}

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Letters, control characters and bytes from 0x7F up end the number walk; what is left is a digit,
// punctuation or a space, which the walk can step over.
bool StopsNumbers(unsigned char c) {
  bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return letter || c < 0x20 || c >= 0x7F;
}
bool IsPunctOrSpace(unsigned char c) {
  return IsWhiteSpace(static_cast<char>(c)) || (c > 0x20 && c < 0x7F && !IsDigit(static_cast<char>(c)) &&
                                               !StopsNumbers(c));
}

// Multiplies by ten once per missing digit and stops at the limit of int64_t instead of
// overflowing.
int64_t Scale(int64_t v, uint32_t missing) {
  for (uint32_t i = 0; i < missing; ++i) {
    if (v > INT64_MAX / 10 || v < INT64_MIN / 10) return v < 0 ? INT64_MIN : INT64_MAX;
    v *= 10;
  }
  return v;
}

}  // namespace

int CompareOrdered(const char* vText, const char* sText) {
  char v[257];
  BoundedCopy(v, 256, vText);
  char* s = g_orderedCopy;
  BoundedCopy(s, sizeof g_orderedCopy, sText);
  ReorderDate(v, 256);
  ReorderDate(s, sizeof g_orderedCopy);
  const char* a = v;
  const char* b = s;
  while (IsWhiteSpace(*a)) ++a;
  while (IsWhiteSpace(*b)) ++b;
  bool first = true;
  while (*a && *b) {
    // Only the remaining texts go to the system comparison: "2 beta" against "2 alpha" is decided
    // by the words alone.
    if (StopsNumbers(static_cast<unsigned char>(*a)) || StopsNumbers(static_cast<unsigned char>(*b))) {
      int r = System().compareText(a, b);
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    const char* ea;
    const char* eb;
    uint32_t da = 0, db = 0;
    int64_t na = ReadLong(a, &ea, &da);
    int64_t nb = ReadLong(b, &eb, &db);
    a = ea;
    b = eb;
    while (IsPunctOrSpace(static_cast<unsigned char>(*a))) ++a;
    while (IsPunctOrSpace(static_cast<unsigned char>(*b))) ++b;
    // Later groups compare like decimals, so "1.5" beats "1.25" as 50 against 25. The first group
    // stays unscaled, or the year 99 would grow to 990 and pass 105.
    if (!first) {
      if (da < db) na = Scale(na, db - da);
      if (db < da) nb = Scale(nb, da - db);
    }
    first = false;
    if (na != nb) return na > nb ? 1 : -1;
  }
  // All shared groups were equal, so the text with more left is the greater: "1.0" ranks above
  // "1".
  if (!*a && *b) return -1;
  if (*a && !*b) return 1;
  return 0;
}

int TestCondition(int op, const char* name, const char* s) {
  const char* v = g_variableValue;
  // Relies on the enum order: the operators after kCondLength use only S and leave name untouched.
  if (op <= kCondLength) GetVariable(name, g_variableValue, sizeof g_variableValue);
  switch (op) {
    case kCondEqual: return System().compareText(v, s) == 0;
    case kCondNotEqual: return System().compareText(v, s) != 0;
    case kCondContains: return strstr(v, s) != nullptr;
    case kCondNotContains: return strstr(v, s) == nullptr;
    case kCondEqualNoCase: return System().compareTextNoCase(v, s) == 0;
    case kCondNotEqualNoCase: return System().compareTextNoCase(v, s) != 0;
    case kCondGreater: return CompareOrdered(v, s) == 1;
    case kCondGreaterEqual: return CompareOrdered(v, s) >= 0;
    case kCondLess: return CompareOrdered(v, s) == -1;
    case kCondLessEqual: return CompareOrdered(v, s) <= 0;
    case kCondAnyOf: return ContainsAnyOf(v, s);
    case kCondNotOnlyOf: return ContainsOtherThan(v, s);
    case kCondLength: return static_cast<int64_t>(strlen(v)) == ReadLong(s);
    case kCondExpression:
      EvaluateExpression(s, g_expressionResult, sizeof g_expressionResult);
      return ReadLong(g_expressionResult) != 0;
    case kCondPassword: return CheckInstallPassword(s);
    case kCondNotPassword: return !CheckInstallPassword(s);
    default: return 0;
  }
}

}  // namespace engine
