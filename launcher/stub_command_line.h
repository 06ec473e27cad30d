// The launcher's portable pieces: finding the user's arguments in the process
// command line, finding the stub image in the launcher's file and formatting
// the stub's command line. No C runtime: the launcher links without one, and
// the host tests include the same code.
#ifndef LAUNCHER_STUB_COMMAND_LINE_H_
#define LAUNCHER_STUB_COMMAND_LINE_H_

#include <stddef.h>
#include <stdint.h>

namespace launcher {

// Bytes copied out of the launcher's file, whatever the stub's own size.
constexpr uint32_t kStubCopyLength = 71680;
// The scan tests file offsets 1 .. kScanLimit - 1; no match means kScanLimit.
constexpr uint32_t kScanLimit = 32768;
// The byte between the user's arguments and the image offset.
constexpr char kMarker = 0x7F;
// CreateProcess takes at most 32,767 characters including the NUL.
constexpr size_t kMaxCommandLine = 32767;

// Returns where the user's arguments start in a process command line: behind
// the first token (quoted, or up to the first blank; a tab does not end it)
// and the blanks that follow it. Text glued to a closing quote already
// belongs to the arguments.
inline const char* FindUserArguments(const char* cmd) {
  const char* p = cmd;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p && *p != ' ') ++p;
  }
  while (*p == ' ') ++p;
  return p;
}

// True when the five bytes at p are a stub image signature: "MZ", then
// 0x90 0x00 or 0x9A 0x00, then 0x03.
inline bool IsStubSignature(const uint8_t* p) {
  uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
  return (v == 0x00905A4Du || v == 0x009A5A4Du) && p[4] == 0x03;
}

// Returns the first offset in 1 .. kScanLimit - 1 at which a signature
// starts, or kScanLimit. Only the first `size` bytes are looked at.
inline uint32_t FindStubImage(const uint8_t* data, size_t size) {
  for (uint32_t off = 1; off < kScanLimit; ++off) {
    if (size < 5 || off > size - 5) break;
    if (IsStubSignature(data + off)) return off;
  }
  return kScanLimit;
}

inline size_t TextLength(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

inline bool ContainsBlank(const char* s) {
  for (; *s; ++s)
    if (*s == ' ') return true;
  return false;
}

// Appends to a bounded buffer; false once the text does not fit.
class BoundedText {
 public:
  BoundedText(char* buf, size_t cap) : buf_(buf), cap_(cap), len_(0), ok_(cap > 0) {
    if (ok_) buf_[0] = 0;
  }
  void Append(const char* s) {
    while (ok_ && *s) AppendChar(*s++);
  }
  void AppendChar(char c) {
    if (!ok_ || len_ + 1 >= cap_) {
      ok_ = false;
      return;
    }
    buf_[len_++] = c;
    buf_[len_] = 0;
  }
  void AppendDecimal(int32_t v) {
    char digits[12];
    int n = 0;
    uint32_t u = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    do {
      digits[n++] = char('0' + u % 10);
      u /= 10;
    } while (u);
    if (v < 0) AppendChar('-');
    while (n) AppendChar(digits[--n]);
  }
  bool ok() const { return ok_; }
  size_t length() const { return len_; }

 private:
  char* buf_;
  size_t cap_;
  size_t len_;
  bool ok_;
};

// Formats the stub's command line: copy path, blank, user arguments, 0x7F,
// image offset in decimal, blank, package path. A copy path with a blank in
// it is quoted (the stub takes a quoted first token whole). Returns the
// length, or 0 when the result would not fit `cap` bytes with its NUL; the
// buffer then holds nothing usable and the stub must not be started.
inline size_t FormatStubCommandLine(char* out, size_t cap, const char* copyPath,
                                    const char* userArgs, int32_t imageOffset,
                                    const char* packagePath) {
  BoundedText t(out, cap);
  bool quote = ContainsBlank(copyPath);
  if (quote) t.AppendChar('"');
  t.Append(copyPath);
  if (quote) t.AppendChar('"');
  t.AppendChar(' ');
  t.Append(userArgs);
  t.AppendChar(kMarker);
  t.AppendDecimal(imageOffset);
  t.AppendChar(' ');
  t.Append(packagePath);
  if (!t.ok()) {
    if (cap) out[0] = 0;
    return 0;
  }
  return t.length();
}

}  // namespace launcher

#endif  // LAUNCHER_STUB_COMMAND_LINE_H_
