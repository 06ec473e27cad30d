// Streams of the extractor: a named byte sequence that is opened for reading
// or writing. FileStream reads and writes a file directly; SpillStream keeps
// its data in a memory window and touches the disk only when they outgrow it.
#ifndef EXTRACTOR_BASE_STREAM_H_
#define EXTRACTOR_BASE_STREAM_H_

#include <stdint.h>

#include "base/pel_string.h"

namespace pel {

class Stream {
 public:
  enum State : int32_t { kClosed = 0, kReading = 1, kWriting = 2, kAtEnd = 3 };

  explicit Stream(const String& name) : name_(name), state_(kClosed) {}
  virtual ~Stream() {}
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Typed access, little-endian. A read that finds fewer bytes than the
  // value needs is a failure, never a silent zero.
  virtual void PutByte(uint8_t b);
  virtual void PutU16(uint16_t v);
  virtual void PutU32(uint32_t v);
  virtual uint8_t GetByte();
  virtual uint16_t GetU16();
  virtual uint32_t GetU32();
  // Up to n bytes; returns the count (0 at the end).
  virtual uint32_t Read(void* buffer, uint32_t n) = 0;
  virtual void Write(const void* buffer, uint32_t n) = 0;
  // The current byte in memory, or null when the stream holds none there.
  virtual const uint8_t* CurrentPointer() { return nullptr; }
  virtual void SpillWindow() {}
  virtual void Seek(uint32_t position) = 0;
  void SeekForReading(uint32_t position) {
    state_ = kReading;
    Seek(position);
  }
  void SetWriting() { state_ = kWriting; }
  void SeekForWriting(uint32_t position) {
    state_ = kWriting;
    Seek(position);
  }
  virtual void Advance() {}
  virtual const uint8_t* Peek() { return nullptr; }
  virtual bool AtEnd() const { return state_ == kAtEnd; }
  virtual bool PastData() const { return AtEnd(); }
  virtual uint32_t Length() = 0;
  virtual const String& Name() const { return name_; }
  // Makes bytes [position, position + n) available at CurrentPointer().
  // Returns how many of them are available (n is cut to what remains).
  virtual uint32_t EnsureWindow(uint32_t position, uint32_t n);
  virtual void SeekTo(uint32_t position) { Seek(position); }
  virtual uint32_t Tell() = 0;
  virtual void Flush() = 0;
  // Appends all of `other`, then deletes its file when asked.
  virtual void MoveFrom(Stream& other, bool deleteOther);
  // Appends up to n bytes of `source`; returns how many were copied, fewer
  // only when the source ended.
  virtual uint32_t CopyFrom(Stream& source, uint32_t n);
  // This stream becomes a copy of all of `other`.
  virtual void ReplaceFrom(Stream& other);
  virtual void Rename(const String& name);

  void OpenForReading();
  void OpenForReading(const String& name);
  void OpenForWriting(uint32_t sizeHint);
  void OpenForWriting(const String& name, uint32_t sizeHint);
  void Close();
  // One line without its end; false (and an empty text) at the end of the
  // stream. A line ends at LF, CR, LF CR or CR LF; a lone CR keeps the byte
  // that follows it.
  bool ReadLine(String* out);
  void WriteU32Array(const uint32_t* values, uint32_t n);
  // Exactly n bytes or a failure.
  void ReadExact(void* buffer, uint32_t n);

  State GetState() const { return state_; }

 protected:
  virtual void DoOpenRead() = 0;
  virtual void DoOpenWrite(uint32_t sizeHint) = 0;
  virtual void DoClose() = 0;

  String name_;
  State state_;
};

// Unbuffered: every typed access is one read or write of the file.
class FileStream : public Stream {
 public:
  explicit FileStream(const String& name) : Stream(name), fd_(-1), append_(false) {}
  ~FileStream() override;

  uint32_t Read(void* buffer, uint32_t n) override;
  void Write(const void* buffer, uint32_t n) override;
  void Seek(uint32_t position) override;
  uint32_t Length() override;
  uint32_t Tell() override;
  void Flush() override {}
  uint32_t CopyFrom(Stream& source, uint32_t n) override;

  // The next open for writing keeps the file and continues at its end.
  void SetAppend(bool append) { append_ = append; }
  bool IsOpen() const { return fd_ >= 0; }
  // Times of the open file (100 ns units since 1601; null leaves one as it
  // is); to be called after the last write. False when they were not set.
  bool SetTimes(const uint64_t* creation, const uint64_t* access, const uint64_t* write);

 protected:
  void DoOpenRead() override;
  void DoOpenWrite(uint32_t sizeHint) override;
  void DoClose() override;

 private:
  int fd_;
  bool append_;
};

// A read-only view of bytes [start, start + length) of a file: a sub-stream
// read where it lies instead of being copied out first. Offsets are the
// view's own; reads never pass its end, which reads as the end of the data.
class FileSliceStream : public Stream {
 public:
  FileSliceStream(const String& name, uint32_t start, uint32_t length)
      : Stream(name), file_(name), start_(start), length_(length), pos_(0), filePos_(0) {}

  uint32_t Read(void* buffer, uint32_t n) override;
  void Write(const void* buffer, uint32_t n) override;
  void Seek(uint32_t position) override;
  uint32_t Length() override { return length_; }
  uint32_t Tell() override { return pos_; }
  void Flush() override {}

 protected:
  void DoOpenRead() override;
  void DoOpenWrite(uint32_t sizeHint) override;
  void DoClose() override;

 private:
  FileStream file_;
  uint32_t start_, length_;
  uint32_t pos_;
  uint32_t filePos_;  // where the file stands, so that reading on needs no seek
};

// A memory window in front of a FileStream of the same name. Data shorter
// than the window never reach the disk.
class SpillStream : public Stream {
 public:
  explicit SpillStream(const String& name);
  ~SpillStream() override;

  uint32_t Read(void* buffer, uint32_t n) override;
  void Write(const void* buffer, uint32_t n) override;
  const uint8_t* CurrentPointer() override { return window_ ? window_ + pos_ : nullptr; }
  const uint8_t* Peek() override { return CurrentPointer(); }
  void SpillWindow() override { Flush(); }
  void Seek(uint32_t position) override;
  uint32_t Length() override { return total_; }
  uint32_t EnsureWindow(uint32_t position, uint32_t n) override;
  uint32_t Tell() override { return windowStart_ + pos_; }
  void Flush() override;
  uint32_t CopyFrom(Stream& source, uint32_t n) override;
  void Rename(const String& name) override;

  void SetAppend(bool append) { append_ = append; }
  // Whether the data exist as a file (tests of the spill boundary).
  bool TouchedDisk() const { return fileUsed_; }

 protected:
  void DoOpenRead() override;
  void DoOpenWrite(uint32_t sizeHint) override;
  void DoClose() override;

 private:
  void Reserve(uint32_t capacity, bool keep);
  void SpillFull();
  void LoadWindow(uint32_t start);

  uint8_t* window_;
  uint32_t capacity_;
  uint32_t fill_;         // bytes of the window holding data (reading)
  uint32_t pos_;          // current byte inside the window
  uint32_t windowStart_;  // stream position of window_[0]
  uint32_t total_;
  FileStream inner_;
  bool memoryData_;  // the whole data sit in the window, no file holds them
  bool fileUsed_;
  bool append_;
};

}  // namespace pel

#endif  // EXTRACTOR_BASE_STREAM_H_
