/*
 * Implements what the streams share: little-endian values, whole-stream copies, line reading and
 * the open and close sequence, built on the virtual Read, Write, Seek and Do... methods. Each open
 * closes the stream first and then runs the matching hook. ReadExact turns a short read into a
 * failure, while CopyFrom only reports how much it copied, so its callers compare that with the
 * length they expected.
 */
#include "base/stream.h"

#include <string.h>

#include "base/exception.h"
#include "base/file_ops.h"
#include "run/run_context.h"

namespace pel {

void Stream::PutByte(uint8_t b) { Write(&b, 1); }

void Stream::PutU16(uint16_t v) {
  // Low byte first: 0x1234 is written as 34 12.
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  Write(b, 2);
}

void Stream::PutU32(uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  Write(b, 4);
}

uint8_t Stream::GetByte() {
  uint8_t b;
  ReadExact(&b, 1);
  return b;
}

uint16_t Stream::GetU16() {
  uint8_t b[2];
  ReadExact(b, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t Stream::GetU32() {
  uint8_t b[4];
  ReadExact(b, 4);
  // The top byte is widened to unsigned first, because from 128 on its shifted value does not fit
  // a signed int.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void Stream::ReadExact(void* buffer, uint32_t n) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (n) {
    // Read may deliver fewer bytes than asked; only 0 counts as the end.
    uint32_t got = Read(p, n);
    if (got == 0) ThrowText("unexpected end of data\n");
    p += got;
    n -= got;
  }
}

uint32_t Stream::EnsureWindow(uint32_t, uint32_t) { return 0; }

// Unlike ReplaceFrom, this does not open the target, which must already be open for writing.
void Stream::MoveFrom(Stream& other, bool deleteOther) {
  other.OpenForReading();
  uint32_t n = other.Length();
  // The count is checked before the source file can be deleted, so a short copy never costs the
  // original.
  if (CopyFrom(other, n) != n) ThrowText("unexpected end of data\n");
  other.Close();
  PollRun();
  if (deleteOther) DeleteFilePath(other.Name());
}

uint32_t Stream::CopyFrom(Stream& source, uint32_t n) {
  // Large enough that a typical file goes in one or two reads and writes.
  uint8_t buf[65536];
  uint32_t done = 0;
  while (done < n) {
    uint32_t want = n - done < sizeof buf ? n - done : static_cast<uint32_t>(sizeof buf);
    uint32_t got = source.Read(buf, want);
    if (got == 0) break;
    Write(buf, got);
    done += got;
  }
  return done;
}

void Stream::ReplaceFrom(Stream& other) {
  other.OpenForReading();
  uint32_t n = other.Length();
  OpenForWriting(n);
  uint32_t copied = CopyFrom(other, n);
  Close();
  other.Close();
  // Checked only after both streams are closed, so this failure leaves neither of them open.
  if (copied != n) ThrowText("unexpected end of data\n");
}

void Stream::Rename(const String& name) {
  Close();
  name_ = name;
}

void Stream::OpenForReading() {
  Close();
  state_ = kReading;
  DoOpenRead();
}

void Stream::OpenForReading(const String& name) {
  Rename(name);
  OpenForReading();
}

void Stream::OpenForWriting(uint32_t sizeHint) {
  Close();
  DoOpenWrite(sizeHint);
  // Set only after the hook succeeds: a failed open for writing leaves the stream closed.
  // OpenForReading sets its state before the hook.
  state_ = kWriting;
}

void Stream::OpenForWriting(const String& name, uint32_t sizeHint) {
  Rename(name);
  OpenForWriting(sizeHint);
}

void Stream::Close() {
  if (state_ == kClosed) return;
  // Closed even when closing fails, so that a failure is raised once.
  try {
    DoClose();
  } catch (...) {
    state_ = kClosed;
    throw;
  }
  state_ = kClosed;
}

bool Stream::ReadLine(String* out) {
  *out = String();
  uint8_t b;
  if (Read(&b, 1) == 0) return false;
  String line;
  while (b != '\n' && b != '\r') {
    line.Append(static_cast<char>(b));
    // Text that ends without a line end still counts as a line; the next call then returns false.
    if (Read(&b, 1) == 0) {
      *out = line;
      return true;
    }
  }
  // LF CR (as the writer ends lines), CR LF and LF are one line end each.
  uint8_t partner = b == '\n' ? '\r' : '\n';
  uint8_t next;
  // A byte that does not complete the pair belongs to the next line and is given back. In LF LF
  // the second LF is returned to the stream, so the next call yields an empty line.
  if (Read(&next, 1) == 1 && next != partner) Seek(Tell() - 1);
  *out = line;
  return true;
}

void Stream::WriteU32Array(const uint32_t* values, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) PutU32(values[i]);
}

}  // namespace pel
