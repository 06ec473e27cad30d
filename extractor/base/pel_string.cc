/*
 * Implements an owned text whose heap buffer holds its length plus a closing NUL.
 * Default-constructed and moved-from strings share kEmpty instead of owning a buffer, so text_ is
 * compared with it before each delete. Assign and Append fill a new buffer before they release the
 * old one, which leaves the string intact when allocation throws and lets the source lie inside
 * the old buffer.
 */
#include "base/pel_string.h"

#include <stdio.h>
#include <string.h>

#include <new>

namespace pel {

namespace {
char kEmpty[1] = {0};

char* Allocate(uint32_t length) {
  // The largest length is refused because adding the NUL would wrap the size to 0.
  if (length == UINT32_MAX) throw std::bad_alloc();
  return new char[length + 1];
}
}  // namespace

String::String() : text_(kEmpty), length_(0) {}

String::String(const char* text) : text_(kEmpty), length_(0) {
  if (text) Assign(text, static_cast<uint32_t>(strlen(text)));
}

String::String(const char* text, uint32_t length) : text_(kEmpty), length_(0) {
  // A null text gives an empty string, whatever length came with it.
  if (text) Assign(text, length);
}

String::String(const String& other) : text_(kEmpty), length_(0) {
  Assign(other.text_, other.length_);
}

String::String(String&& other) noexcept : text_(other.text_), length_(other.length_) {
  // The source goes back to the shared empty text, so its destructor does not free the buffer
  // taken here.
  other.text_ = kEmpty;
  other.length_ = 0;
}

String::~String() {
  if (text_ != kEmpty) delete[] text_;
}

String String::FromInt(int32_t value) {
  // The longest result, -2147483648, takes 11 characters and a NUL.
  char buf[16];
  snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
  return String(buf);
}

void String::Assign(const char* text, uint32_t length) {
  char* fresh = Allocate(length);
  if (length) memcpy(fresh, text, length);
  fresh[length] = 0;
  if (text_ != kEmpty) delete[] text_;
  text_ = fresh;
  length_ = length;
}

String& String::operator=(const String& other) {
  if (this != &other) Assign(other.text_, other.length_);
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    if (text_ != kEmpty) delete[] text_;
    text_ = other.text_;
    length_ = other.length_;
    other.text_ = kEmpty;
    other.length_ = 0;
  }
  return *this;
}

String& String::operator=(const char* text) {
  if (!text) text = "";
  // The source may lie inside our own buffer.
  String copy(text);
  // The cast selects the move assignment, which takes over the buffer of the copy instead of
  // copying once more.
  return *this = static_cast<String&&>(copy);
}

// Each call allocates an exact-size buffer and copies the whole text, so building a long string
// one character at a time costs quadratic time.
String& String::Append(const char* text, uint32_t length) {
  if (!text || length == 0) return *this;
  // Written as a subtraction so that the check itself cannot wrap: at length 4294967290 at most 4
  // more bytes fit.
  if (length > UINT32_MAX - 1 - length_) throw std::bad_alloc();
  char* fresh = Allocate(length_ + length);
  memcpy(fresh, text_, length_);
  memcpy(fresh + length_, text, length);
  fresh[length_ + length] = 0;
  if (text_ != kEmpty) delete[] text_;
  text_ = fresh;
  length_ += length;
  return *this;
}

String& String::Append(char c) { return Append(&c, 1); }

String& String::Append(const char* text) {
  return text ? Append(text, static_cast<uint32_t>(strlen(text))) : *this;
}

String& String::Append(const String& other) {
  if (this == &other) {
    String copy(other);
    return Append(copy.text_, copy.length_);
  }
  return Append(other.text_, other.length_);
}

int32_t String::Find(const char* text, uint32_t start) const {
  // A start equal to the length is allowed; there only an empty text can match.
  if (!text || start > length_) return -1;
  // strstr stops at the first NUL, so text behind an embedded NUL is not found.
  const char* hit = strstr(text_ + start, text);
  return hit ? static_cast<int32_t>(hit - text_) : -1;
}

String String::Left(uint32_t n) const {
  return String(text_, n < length_ ? n : length_);
}

String String::Quoted() const {
  String out("\"");
  for (uint32_t i = 0; i < length_; ++i) {
    char c = text_[i];
    if (c == '"' || c == '\n' || c == '\t' || c == '\\' || c == '/') out.Append('\\');
    out.Append(c);
  }
  // The loop has already doubled a final backslash; with this pair, a text ending in one backslash
  // ends in four before the closing quote.
  if (length_ && text_[length_ - 1] == '\\') out.Append("\\\\");
  out.Append('"');
  return out;
}

bool operator==(const String& a, const String& b) {
  // Equal lengths are checked first, which keeps memcmp inside both buffers. Embedded NULs are
  // compared like other bytes.
  return a.length_ == b.length_ && memcmp(a.text_, b.text_, a.length_) == 0;
}

String operator+(const String& a, const String& b) { return String(a).Append(b); }
String operator+(const String& a, const char* b) { return String(a).Append(b); }
String operator+(const char* a, const String& b) { return String(a).Append(b); }
String operator+(const String& a, int32_t n) { return String(a).Append(String::FromInt(n)); }

}  // namespace pel
