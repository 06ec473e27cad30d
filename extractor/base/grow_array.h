// Arrays that grow by doubling when an index beyond their room is used.
#ifndef EXTRACTOR_BASE_GROW_ARRAY_H_
#define EXTRACTOR_BASE_GROW_ARRAY_H_

#include <stdint.h>
#include <string.h>

#include <new>

#include "base/pel_string.h"

namespace pel {

// Elements are default-constructible values (String, pointers, integers).
template <typename T>
class GrowArray {
 public:
  explicit GrowArray(uint32_t capacity = 10) : items_(nullptr), count_(0), capacity_(0) {
    Grow(capacity ? capacity : 1);
  }
  ~GrowArray() { delete[] items_; }
  GrowArray(const GrowArray&) = delete;
  GrowArray& operator=(const GrowArray&) = delete;

  // Access grows the room by doubling until i fits and raises the count to i + 1.
  T& operator[](uint32_t i) {
    if (i >= capacity_) {
      uint32_t room = capacity_;
      while (room <= i) {
        if (room > UINT32_MAX / 2) throw std::bad_alloc();
        room *= 2;
      }
      Grow(room);
    }
    if (i >= count_) count_ = i + 1;
    return items_[i];
  }
  const T& At(uint32_t i) const { return items_[i]; }

  void Append(const T& value) { (*this)[count_] = value; }

  // Grows to exactly n (filling new elements with `fill`) when n exceeds the
  // room; otherwise only sets the count.
  void Reserve(uint32_t n, const T& fill = T()) {
    if (n > capacity_) {
      uint32_t old = capacity_;
      Grow(n);
      for (uint32_t i = old; i < n; ++i) items_[i] = fill;
    }
    count_ = n;
  }

  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }
  T* Data() { return items_; }

 private:
  void Grow(uint32_t room) {
    T* fresh = new T[room];
    for (uint32_t i = 0; i < count_; ++i) fresh[i] = static_cast<T&&>(items_[i]);
    delete[] items_;
    items_ = fresh;
    capacity_ = room;
  }

  T* items_;
  uint32_t count_;
  uint32_t capacity_;
};

// Owned texts; appending stores a copy.
class StringList : public GrowArray<String> {
 public:
  explicit StringList(uint32_t capacity = 10) : GrowArray<String>(capacity) {}
};

// Bytes that double their room when an appended byte does not fit.
class ByteBuffer {
 public:
  ByteBuffer() : data_(nullptr), size_(0), capacity_(0) {}
  ~ByteBuffer() { delete[] data_; }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  void Append(const void* bytes, uint32_t n) {
    if (n > UINT32_MAX - size_) throw std::bad_alloc();
    if (size_ + n > capacity_) {
      uint32_t room = capacity_ ? capacity_ : 16;
      while (room < size_ + n) {
        if (room > UINT32_MAX / 2) throw std::bad_alloc();
        room *= 2;
      }
      uint8_t* fresh = new uint8_t[room];
      if (size_) memcpy(fresh, data_, size_);
      delete[] data_;
      data_ = fresh;
      capacity_ = room;
    }
    if (n) memcpy(data_ + size_, bytes, n);
    size_ += n;
  }
  void AppendByte(uint8_t b) { Append(&b, 1); }
  void Clear() { size_ = 0; }

  const uint8_t* Data() const { return data_; }
  uint32_t Size() const { return size_; }

 private:
  uint8_t* data_;
  uint32_t size_;
  uint32_t capacity_;
};

}  // namespace pel

#endif  // EXTRACTOR_BASE_GROW_ARRAY_H_
