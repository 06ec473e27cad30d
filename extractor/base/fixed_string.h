// A text in a buffer of fixed capacity. Appends that would not fit are
// refused whole and reported, so a fixed-size buffer is never overrun.
#ifndef EXTRACTOR_BASE_FIXED_STRING_H_
#define EXTRACTOR_BASE_FIXED_STRING_H_

#include <stdint.h>
#include <string.h>

namespace pel {

template <uint32_t kCapacity>
class FixedString {
 public:
  static_assert(kCapacity > 0, "room for the NUL");
  FixedString() { Clear(); }

  void Clear() {
    length_ = 0;
    text_[0] = 0;
  }
  // False, leaving the text unchanged, when the result would not fit.
  bool Append(const char* text, uint32_t length) {
    if (length >= kCapacity - length_) return false;
    memcpy(text_ + length_, text, length);
    length_ += length;
    text_[length_] = 0;
    return true;
  }
  bool Append(const char* text) { return Append(text, static_cast<uint32_t>(strlen(text))); }
  bool Assign(const char* text) {
    Clear();
    return Append(text);
  }

  const char* c_str() const { return text_; }
  char* Buffer() { return text_; }
  uint32_t Length() const { return length_; }
  static constexpr uint32_t Capacity() { return kCapacity; }

 private:
  char text_[kCapacity];
  uint32_t length_;
};

}  // namespace pel

#endif  // EXTRACTOR_BASE_FIXED_STRING_H_
