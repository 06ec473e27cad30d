/*
 * Buffers a named stream in a memory window and hands it to inner_ when the window fills, is
 * flushed or is left by a seek. While writing, window_[0] stands for stream position windowStart_
 * and the next byte goes to pos_; while reading, fill_ bounds the valid bytes. The window outlives
 * Close: if no file was opened during writing, memoryData_ is set and the next read is served from
 * memory. Otherwise reading loads the window from the file piece by piece.
 */
#include <string.h>

#include "base/exception.h"
#include "base/file_ops.h"
#include "base/stream.h"
#include "run/run_context.h"

namespace pel {

namespace {
uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }
uint32_t Max(uint32_t a, uint32_t b) { return a > b ? a : b; }
// Room beyond "buffSize" in every window.
constexpr uint32_t kWindowExtra = 100;
}  // namespace

SpillStream::SpillStream(const String& name)
    : Stream(name),
      window_(nullptr),
      capacity_(0),
      fill_(0),
      pos_(0),
      windowStart_(0),
      total_(0),
      inner_(name),
      memoryData_(false),
      fileUsed_(false),
      append_(false) {}

SpillStream::~SpillStream() { delete[] window_; }

void SpillStream::Reserve(uint32_t capacity, bool keep) {
  // An empty file asks for 0 bytes and still gets a window.
  if (capacity == 0) capacity = 1;
  if (window_ && capacity == capacity_) return;
  uint8_t* fresh = new uint8_t[capacity];
  // Writing tracks its data by pos_ and reading by fill_, so the larger of the two covers what
  // must be kept.
  if (keep && window_) memcpy(fresh, window_, Min(Min(capacity, capacity_), Max(fill_, pos_)));
  delete[] window_;
  window_ = fresh;
  capacity_ = capacity;
}

void SpillStream::DoOpenWrite(uint32_t sizeHint) {
  uint32_t b = BufferSizeParam();
  // With a buffer size of 4096, a hint of 5000 gives a window of 4196 bytes and a hint of 0 gives
  // 100. Data of the hinted size, if within the buffer size, close without a spill.
  Reserve(Min(b, sizeHint) + kWindowExtra, false);
  memoryData_ = false;
  fileUsed_ = false;
  pos_ = fill_ = windowStart_ = total_ = 0;
  inner_.Rename(name_);
  uint32_t existing = 0;
  if (append_ && FileSizeOf(name_, &existing)) {
    inner_.SetAppend(true);
    inner_.OpenForWriting(0);
    fileUsed_ = true;
    // Positions continue after the existing bytes: in a file of 500 bytes the first new byte is at
    // 500.
    windowStart_ = total_ = existing;
  } else {
    inner_.SetAppend(false);
  }
}

void SpillStream::SpillFull() {
  // The file is opened only at the first spill, which is what keeps short data off the disk.
  if (!inner_.IsOpen()) {
    inner_.OpenForWriting(0);
    fileUsed_ = true;
  }
  inner_.Write(window_, pos_);
  windowStart_ += pos_;
  pos_ = 0;
}

void SpillStream::Write(const void* buffer, uint32_t n) {
  if (state_ != kWriting) throw Exception(kResultFileFailure);
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  while (n) {
    uint32_t k = Min(n, capacity_ - pos_);
    memcpy(window_ + pos_, p, k);
    pos_ += k;
    p += k;
    n -= k;
    total_ = windowStart_ + pos_;
    // Spilling as soon as the window is full leaves room for at least one byte on the next pass;
    // without it k would be 0 and the loop would not end.
    if (pos_ == capacity_) SpillFull();
  }
}

uint32_t SpillStream::CopyFrom(Stream& source, uint32_t n) {
  if (state_ != kWriting) throw Exception(kResultFileFailure);
  uint32_t done = 0;
  while (done < n) {
    // The source reads straight into the window, without a buffer in between.
    uint32_t got = source.Read(window_ + pos_, Min(capacity_ - pos_, n - done));
    if (got == 0) break;
    pos_ += got;
    done += got;
    total_ = windowStart_ + pos_;
    // A full window left here would make the next request 0 bytes long, and its result would pass
    // for the end of the source.
    if (pos_ == capacity_) SpillFull();
  }
  return done;
}

void SpillStream::Flush() {
  if (state_ != kWriting) return;
  // A flushed stream always has its file, even when its data fit the window.
  SpillFull();
}

void SpillStream::DoClose() {
  // Close changes state_ only after this method returns, so it still tells writing from reading
  // here.
  if (state_ == kWriting) {
    if (inner_.IsOpen()) {
      uint32_t n = pos_;
      pos_ = 0;
      inner_.Write(window_, n);
      windowStart_ += n;
      inner_.Close();
      memoryData_ = false;
    } else {
      memoryData_ = true;
      fill_ = pos_;
    }
    return;
  }
  inner_.Close();
}

void SpillStream::LoadWindow(uint32_t start) {
  windowStart_ = start;
  pos_ = 0;
  fill_ = 0;
  // A start at or past the end leaves the window empty, which Read takes as the end of the data.
  if (start >= total_) return;
  uint32_t want = Min(capacity_, total_ - start);
  inner_.Seek(start);
  while (fill_ < want) {
    uint32_t got = inner_.Read(window_ + fill_, want - fill_);
    if (got == 0) break;
    fill_ += got;
  }
}

void SpillStream::DoOpenRead() {
  uint32_t want = Max(capacity_, BufferSizeParam() + kWindowExtra);
  if (memoryData_) {
    // The contents must be kept, since the window is their only copy.
    Reserve(Max(want, total_), true);
    fill_ = total_;
    pos_ = windowStart_ = 0;
    return;
  }
  inner_.Rename(name_);
  inner_.OpenForReading();
  fileUsed_ = true;
  total_ = inner_.Length();
  Reserve(Min(want, total_), false);
  LoadWindow(0);
}

uint32_t SpillStream::Read(void* buffer, uint32_t n) {
  if (state_ != kReading) return 0;
  uint8_t* p = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < n) {
    if (pos_ == fill_) {
      // The end is noticed only when a read wants more than is left: reading exactly the last byte
      // still leaves the state at kReading.
      if (memoryData_ || windowStart_ + fill_ >= total_) {
        state_ = kAtEnd;
        break;
      }
      LoadWindow(windowStart_ + fill_);
      if (fill_ == 0) {
        state_ = kAtEnd;
        break;
      }
    }
    uint32_t k = Min(n - done, fill_ - pos_);
    memcpy(p + done, window_ + pos_, k);
    pos_ += k;
    done += k;
  }
  return done;
}

void SpillStream::Seek(uint32_t position) {
  if (state_ == kWriting) {
    // Within the window a seek while writing also cuts the data: after 300 bytes from position 0,
    // a seek to 100 makes the length 100, and the next write continues there.
    if (position >= windowStart_ && position <= windowStart_ + pos_) {
      pos_ = position - windowStart_;
      total_ = position;
      return;
    }
    // Outside the window: what it holds goes to the file first.
    SpillFull();
    inner_.Seek(position);
    windowStart_ = total_ = position;
    pos_ = 0;
    return;
  }
  if (state_ == kClosed) return;
  // Seeking also revives a stream that had reached its end.
  state_ = kReading;
  if (memoryData_) {
    pos_ = Min(position, fill_);
    return;
  }
  // The upper bound is exclusive, so a position just behind the window loads the next part.
  if (position >= windowStart_ && position < windowStart_ + fill_) {
    pos_ = position - windowStart_;
    return;
  }
  LoadWindow(position);
}

uint32_t SpillStream::EnsureWindow(uint32_t position, uint32_t n) {
  if (state_ != kReading && state_ != kAtEnd) return 0;
  state_ = kReading;
  uint32_t remain = total_ > position ? total_ - position : 0;
  if (n > remain) n = remain;
  // In these cases there is nothing to load, and moving the position is enough.
  if (n == 0 || memoryData_ ||
      (position >= windowStart_ && position - windowStart_ + n <= fill_)) {
    Seek(position);
    return n;
  }
  // Rebuild the window at the position, keeping what it already holds of it.
  uint32_t keep = 0;
  if (position >= windowStart_ && position < windowStart_ + fill_) {
    // With a window of 100 bytes at 100, a request for 80 bytes at 150 keeps the last 50, moves
    // them to the front and reads on from 200.
    keep = windowStart_ + fill_ - position;
    memmove(window_, window_ + (position - windowStart_), keep);
  }
  // fill_ and pos_ are set before Reserve, which uses them to decide how many bytes to carry over.
  fill_ = keep;
  pos_ = 0;
  if (n > capacity_) Reserve(n, true);
  windowStart_ = position;
  uint32_t want = Min(capacity_, total_ - position);
  inner_.Seek(position + keep);
  while (fill_ < want) {
    uint32_t got = inner_.Read(window_ + fill_, want - fill_);
    if (got == 0) break;
    fill_ += got;
  }
  // The result falls below n when the file delivers less than its length promised.
  return Min(n, fill_);
}

void SpillStream::Rename(const String& name) {
  Close();
  // Data held only in memory belong to the old name and are dropped when the name changes; the
  // same name keeps them readable. The test must come before name_ is overwritten.
  if (name != name_) memoryData_ = false;
  name_ = name;
  inner_.Rename(name);
}

}  // namespace pel
