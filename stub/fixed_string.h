// A character buffer of fixed capacity whose appends never write past it.
// An append that does not fit keeps what fits (the text is cut) and reports
// false, so a caller can either refuse the text or live with the cut.
// No C runtime: usable in the stub, the engine and on the host.
#ifndef STUB_FIXED_STRING_H_
#define STUB_FIXED_STRING_H_

#include <stddef.h>
#include <stdint.h>

template <size_t N>
class FixedString {
  static_assert(N > 0, "room for the terminator");

 public:
  constexpr FixedString() : buf_{}, len_(0) {}

  // Largest text length the buffer holds (one byte is the terminator).
  static constexpr size_t capacity() { return N - 1; }

  void clear() {
    len_ = 0;
    buf_[0] = 0;
  }
  bool assign(const char* s) {
    clear();
    return append(s);
  }
  bool append(const char* s) {
    for (; *s; ++s)
      if (!append(*s)) return false;
    return true;
  }
  // Appends at most n characters of s (stops early at a NUL).
  bool append(const char* s, size_t n) {
    for (size_t i = 0; i < n && s[i]; ++i)
      if (!append(s[i])) return false;
    return true;
  }
  bool append(char c) {
    if (len_ >= N - 1) return false;
    buf_[len_++] = c;
    buf_[len_] = 0;
    return true;
  }

  const char* c_str() const { return buf_; }
  // The raw buffer, for APIs that fill it; call sync() afterwards.
  char* data() { return buf_; }
  // Takes the length from the buffer's content after an outside fill; a
  // buffer left without a terminator is cut at its last byte.
  void sync() {
    buf_[N - 1] = 0;
    len_ = 0;
    while (buf_[len_]) ++len_;
  }
  size_t length() const { return len_; }
  bool empty() const { return len_ == 0; }

 private:
  char buf_[N];
  size_t len_;
};

#endif  // STUB_FIXED_STRING_H_
