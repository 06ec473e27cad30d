/*
 * Implements a stream over one file descriptor, where fd_ is negative while no file is open.
 * Opening stores the descriptor, reading and seeking move state_ between kReading and kAtEnd, and
 * closing gives the descriptor back. Failed system calls raise code 5, except in the size,
 * position and time queries, which answer 0 or false.
 */
#include <stdlib.h>

#include "base/exception.h"
#include "base/file_ops.h"
#include "base/fsys.h"
#include "base/stream.h"
#include "run/run_context.h"

namespace pel {

FileStream::~FileStream() {
  if (fd_ >= 0) fsys::Close(fd_);
}

void FileStream::DoOpenRead() {
  PollRun();
  fd_ = OpenReadOrThrow(name_);
}

void FileStream::DoOpenWrite(uint32_t) { fd_ = OpenWriteOrThrow(name_, append_); }

void FileStream::DoClose() {
  PollRun();
  int fd = fd_;
  // Cleared before the close, so that the destructor does not close the same descriptor again when
  // this raises.
  fd_ = -1;
  if (fd >= 0 && fsys::Close(fd) != 0) throw Exception(kResultFileFailure);
}

uint32_t FileStream::Read(void* buffer, uint32_t n) {
  if (fd_ < 0 || n == 0) return 0;
  uint32_t got = ReadOrThrow(fd_, buffer, n);
  if (got == 0) state_ = kAtEnd;
  return got;
}

void FileStream::Write(const void* buffer, uint32_t n) {
  PollRun();
  if (fd_ < 0) throw Exception(kResultFileFailure);
  WriteOrThrow(fd_, buffer, n);
}

void FileStream::Seek(uint32_t position) {
  PollRun();
  if (fd_ < 0 || fsys::Seek(fd_, position, 0) < 0) throw Exception(kResultFileFailure);
  // Moving the position makes a stream that had reached its end readable again.
  if (state_ == kAtEnd) state_ = kReading;
}

bool FileStream::SetTimes(const uint64_t* creation, const uint64_t* access,
                          const uint64_t* write) {
  return fd_ >= 0 && fsys::SetOpenFileTimes(fd_, creation, access, write);
}

uint32_t FileStream::Length() {
  if (fd_ < 0) {
    uint32_t size = 0;
    // Without an open descriptor the size is looked up by name, and stays 0 when that fails.
    fsys::FileSize(name_.c_str(), &size);
    return size;
  }
  int64_t size = fsys::SizeOf(fd_);
  return size < 0 ? 0 : static_cast<uint32_t>(size);
}

uint32_t FileStream::Tell() {
  int64_t at = fd_ < 0 ? -1 : fsys::Seek(fd_, 0, 1);
  return at < 0 ? 0 : static_cast<uint32_t>(at);
}

uint32_t FileStream::CopyFrom(Stream& source, uint32_t n) {
  // Never more than the source still holds: n may come from damaged data.
  uint32_t length = source.Length(), at = source.Tell();
  uint32_t remain = length > at ? length - at : 0;
  // With a length of 50, a position of 20 and n = 100, remain is 30 and n drops to 30, which also
  // bounds the allocation below.
  if (n > remain) n = remain;
  if (n == 0) return 0;
  // One block of the full length, as a stored file is copied.
  uint8_t* block = new uint8_t[n];
  uint32_t got = 0;
  try {
    while (got < n) {
      uint32_t k = source.Read(block + got, n - got);
      // A source that ends early leaves got below n, and only the bytes received are written.
      if (k == 0) break;
      got += k;
    }
    Write(block, got);
  } catch (...) {
    delete[] block;
    throw;
  }
  delete[] block;
  return got;
}

}  // namespace pel
