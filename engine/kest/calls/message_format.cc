/*
 * Walks the pattern once, copying plain text character by character and replacing a recognised
 * mark when the next unused argument has the same kind. Output goes through a bounded writer that
 * keeps one byte back for the terminator. The writer also notes when a character was dropped, and
 * that note becomes the return value.
 */
#include "engine/kest/calls/message_format.h"

#include <stdio.h>
#include <string.h>

namespace kest {
namespace calls {
namespace {

struct Out {
  char* p;
  uint32_t size, used;
  bool cut;
  void Put(char c) {
    if (used + 1 < size) p[used++] = c;
    else cut = true;
  }
  void Put(const char* s) {
    while (s && *s) Put(*s++);
  }
};

// Length of the placeholder at p ("%s", "%ld", ...) and its kind; 0 when p
// holds none.
int Placeholder(const char* p, MessageArg::Kind* kind) {
  int n = 1;
  if (p[n] == 'l') ++n;
  switch (p[n]) {
    case 's': *kind = MessageArg::kText; break;
    case 'd': case 'i': case 'u': *kind = MessageArg::kNumber; break;
    case 'c': *kind = MessageArg::kChar; break;
    default: return 0;
  }
  // The length mark is accepted with numbers alone, so "%ls" and "%lc" stay as text.
  if (n == 2 && *kind != MessageArg::kNumber) return 0;
  return n + 1;
}

}  // namespace

bool FillPlaceholders(char* out, uint32_t size, const char* pattern, const MessageArg* args,
                      int count) {
  Out o{out, size, 0, false};
  int next = 0;
  for (const char* p = pattern ? pattern : ""; *p;) {
    if (p[0] == '%' && p[1] == '%') {
      o.Put('%');
      p += 2;
      continue;
    }
    MessageArg::Kind kind;
    int n = p[0] == '%' ? Placeholder(p, &kind) : 0;
    // A mismatch does not use up the argument: with a number first, "%c then %ld" copies "%c" and
    // fills "%ld".
    if (n && next < count && args[next].kind == kind) {
      const MessageArg& a = args[next++];
      if (kind == MessageArg::kText) {
        o.Put(a.text);
      } else if (kind == MessageArg::kChar) {
        o.Put(char(a.number));
      } else {
        char digits[24];
        snprintf(digits, sizeof digits, "%lld", static_cast<long long>(a.number));
        o.Put(digits);
      }
      p += n;
      continue;
    }
    o.Put(*p++);
  }
  out[o.used] = 0;
  return !o.cut;
}

}  // namespace calls
}  // namespace kest
