// Template part of progress_estimate.h.
#ifndef ENGINE_KEST_LOGIC_PROGRESS_ESTIMATE_INL_H_
#define ENGINE_KEST_LOGIC_PROGRESS_ESTIMATE_INL_H_

namespace kest {

// Walks the pattern once, copying text and replacing "%d" and bracket groups. A group looks back
// at the last number written, so "%d [minute ^ minutes]" gives "1 minute" for 1 and "5 minutes"
// for 5. Before the first number that value is 0, which takes the plural. Only the first "^"
// divides a group.
template <uint32_t N>
bool FormatTimeRemaining(const char* pattern, int32_t minutes, int32_t seconds,
                         contract::BoundedString<N>* out) {
  out->Clear();
  const int32_t values[2] = {minutes, seconds};
  int used = 0;
  int32_t last = 0;
  bool ok = true;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      // A third "%d" and later ones print 0 instead of reading past the array.
      last = used < 2 ? values[used] : 0;
      ++used;
      // The append comes before "&& ok", so it still runs after an earlier one failed.
      ok = out->AppendSigned(last) && ok;
      ++p;
    } else if (*p == '[') {
      const char* caret = nullptr;
      const char* end = p + 1;
      for (; *end && *end != ']'; ++end)
        if (*end == '^' && !caret) caret = end;
      if (!*end || !caret) {  // not a group: copy as it stands
        // Copies just the "["; the text behind it is scanned as usual.
        ok = out->AppendChar(*p) && ok;
        continue;
      }
      const char* from = last == 1 ? p + 1 : caret + 1;
      const char* to = last == 1 ? caret : end;
      while (from < to && *from == ' ') ++from;
      while (to > from && to[-1] == ' ') --to;
      ok = out->AppendN(from, uint32_t(to - from)) && ok;
      p = end;
    } else {
      ok = out->AppendChar(*p) && ok;
    }
  }
  return ok;
}

}  // namespace kest

#endif  // ENGINE_KEST_LOGIC_PROGRESS_ESTIMATE_INL_H_
