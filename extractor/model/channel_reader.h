// Bounded reading of one file's portion of a channel. Every read past the
// portion is damage: the data cannot have been written by the model.
#pragma once
#include <cstdint>
#include <cstring>

#include "model_error.h"

namespace qm::model {

class ChannelReader {
 public:
  ChannelReader() = default;
  ChannelReader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  uint32_t size() const { return size_; }
  uint32_t tell() const { return pos_; }
  uint32_t remaining() const { return size_ - pos_; }
  void seek(uint32_t pos) {
    if (pos > size_) Damaged("seek past a channel");
    pos_ = pos;
  }
  // Pointer to the unread bytes; remaining() of them are valid.
  const uint8_t* peek() const { return data_ + pos_; }

  uint8_t byte() {
    if (pos_ >= size_) Damaged("channel ends early");
    return data_[pos_++];
  }
  void read(uint8_t* out, uint32_t n) {
    if (n > remaining()) Damaged("channel ends early");
    // Fields of one to four bytes are most reads: no call for them.
    const uint8_t* from = data_ + pos_;
    switch (n) {
      case 0: break;
      case 1: out[0] = from[0]; break;
      case 2: std::memcpy(out, from, 2); break;
      case 4: std::memcpy(out, from, 4); break;
      default: std::memcpy(out, from, n); break;
    }
    pos_ += n;
  }
  void skip(uint32_t n) {
    if (n > remaining()) Damaged("channel ends early");
    pos_ += n;
  }
  uint16_t u16() {
    uint8_t b[2];
    read(b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  uint32_t u32() {
    uint8_t b[4];
    read(b, 4);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  }

 private:
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t pos_ = 0;
};

inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace qm::model
