// Bounded text helpers. Every copy into a fixed buffer of the engine goes
// through these, so an overlong text is cut or refused, never written past.
// The fixed-capacity string itself is the one the extension DLLs share.
#ifndef ENGINE_CORE_BOUNDED_STRING_H_
#define ENGINE_CORE_BOUNDED_STRING_H_

#include <stddef.h>
#include <string.h>

#include "engine/contract/bounded_string.h"

namespace engine {

using contract::BoundedLength;
using contract::BoundedString;

// Copies src into dst of capacity cap (cap >= 1), always NUL-terminated.
// Returns false when src had to be cut.
inline bool BoundedCopy(char* dst, size_t cap, const char* src) {
  size_t n = strlen(src);
  bool fits = n < cap;
  if (!fits) n = cap - 1;
  memmove(dst, src, n);
  dst[n] = '\0';
  return fits;
}

}  // namespace engine

#endif  // ENGINE_CORE_BOUNDED_STRING_H_
