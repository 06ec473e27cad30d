// Bounded text helpers. Every copy into a fixed buffer of the engine goes
// through these, so an overlong text is cut or refused, never written past.
#ifndef ENGINE_CORE_BOUNDED_STRING_H_
#define ENGINE_CORE_BOUNDED_STRING_H_

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace engine {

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

// Length of a NUL-terminated text, looking at no more than max bytes.
inline size_t BoundedLength(const char* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n] != '\0') ++n;
  return n;
}

// A fixed-capacity string on the stack. append() reports overflow and then
// leaves the string cut at capacity - 1 characters.
template <size_t N>
class StackString {
 public:
  StackString() { buf_[0] = '\0'; }
  const char* c_str() const { return buf_; }
  char* data() { return buf_; }
  size_t size() const { return len_; }
  static constexpr size_t capacity() { return N; }
  void clear() { len_ = 0; buf_[0] = '\0'; }
  bool assign(const char* s) { clear(); return append(s); }
  bool append(const char* s) { return append(s, strlen(s)); }
  bool append(const char* s, size_t n) {
    bool fits = len_ + n < N;
    if (!fits) n = N - 1 - len_;
    memcpy(buf_ + len_, s, n);
    len_ += n;
    buf_[len_] = '\0';
    return fits;
  }
  bool append(char c) { return append(&c, 1); }

 private:
  char buf_[N];
  size_t len_ = 0;
};

}  // namespace engine

#endif  // ENGINE_CORE_BOUNDED_STRING_H_
