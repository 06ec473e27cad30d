// A character buffer of fixed capacity that is always NUL-terminated and can
// never be written past. Every append reports whether the whole text fitted;
// what does not fit is cut off. Freestanding: no allocation, no C runtime,
// so that the stub, the engine and every helper module share this one.
#ifndef COMMON_BOUNDED_STRING_H_
#define COMMON_BOUNDED_STRING_H_

#include <stdint.h>

namespace bounded {

// Length of a NUL-terminated text, reading at most `limit` bytes.
inline uint32_t BoundedLength(const char* s, uint32_t limit) {
  uint32_t n = 0;
  while (n < limit && s[n] != '\0') ++n;
  return n;
}

template <uint32_t Size>
class BoundedString {
  static_assert(Size >= 1, "room for the NUL");

 public:
  BoundedString() { buf_[0] = '\0'; }
  BoundedString(const BoundedString&) = delete;
  BoundedString& operator=(const BoundedString&) = delete;

  // Characters it can hold, without the NUL.
  static constexpr uint32_t capacity() { return Size - 1; }
  uint32_t length() const { return len_; }
  bool empty() const { return len_ == 0; }
  const char* c_str() const { return buf_; }
  // For an API that fills the buffer itself; call Adopt() afterwards.
  char* data() { return buf_; }
  void Adopt() {
    buf_[Size - 1] = '\0';
    len_ = BoundedLength(buf_, Size - 1);
  }

  void Clear() { Truncate(0); }
  void Truncate(uint32_t len) {
    if (len < len_) {
      len_ = len;
      buf_[len_] = '\0';
    }
  }
  bool Assign(const char* s) {
    Clear();
    return Append(s);
  }
  // Appends at most n characters of s (stopping at its NUL).
  bool AppendN(const char* s, uint32_t n) {
    if (s == nullptr) return true;
    uint32_t i = 0;
    for (; i < n && s[i] != '\0'; ++i) {
      if (len_ == Size - 1) {
        buf_[len_] = '\0';
        return false;
      }
      buf_[len_++] = s[i];
    }
    buf_[len_] = '\0';
    return true;
  }
  bool Append(const char* s) { return AppendN(s, 0xFFFFFFFFu); }
  bool AppendChar(char c) {
    if (len_ == Size - 1) return false;
    buf_[len_++] = c;
    buf_[len_] = '\0';
    return true;
  }
  bool AppendUnsigned(uint32_t v) {
    char digits[10];
    uint32_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    bool ok = true;
    while (n > 0) ok = AppendChar(digits[--n]) && ok;
    return ok;
  }
  // Decimal with a sign, zero-padded to at least `width` digits ("%02d").
  bool AppendSigned(int32_t v, uint32_t width = 1) {
    bool ok = true;
    uint32_t mag = static_cast<uint32_t>(v);
    if (v < 0) {
      ok = AppendChar('-');
      mag = 0u - mag;
      if (width > 0) --width;  // printf counts the sign in the width
    }
    uint32_t digits = 1;
    for (uint32_t t = mag; t >= 10; t /= 10) ++digits;
    for (; digits < width; ++digits) ok = AppendChar('0') && ok;
    return AppendUnsigned(mag) && ok;
  }
  // Hexadecimal without leading zeros ("%x" or "%X").
  bool AppendHex(uint32_t v, bool upper = false) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[8];
    uint32_t n = 0;
    do {
      digits[n++] = set[v & 15];
      v >>= 4;
    } while (v != 0);
    bool ok = true;
    while (n > 0) ok = AppendChar(digits[--n]) && ok;
    return ok;
  }

 private:
  char buf_[Size];
  uint32_t len_ = 0;
};

}  // namespace bounded

#endif  // COMMON_BOUNDED_STRING_H_
