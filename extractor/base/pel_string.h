// Text value of the extractor: owned, NUL-terminated, 32-bit length.
#ifndef EXTRACTOR_BASE_PEL_STRING_H_
#define EXTRACTOR_BASE_PEL_STRING_H_

#include <stdint.h>

namespace pel {

class String {
 public:
  String();
  String(const char* text);  // NOLINT: texts convert implicitly, as literals do
  String(const char* text, uint32_t length);
  String(const String& other);
  String(String&& other) noexcept;
  ~String();

  static String FromInt(int32_t value);

  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  String& operator=(const char* text);

  String& Append(char c);
  String& Append(const char* text);
  String& Append(const char* text, uint32_t length);
  String& Append(const String& other);
  String& operator+=(const String& other) { return Append(other); }
  String& operator+=(const char* text) { return Append(text); }
  String& operator+=(char c) { return Append(c); }

  // Index of `text` at or after `start`, -1 when absent.
  int32_t Find(const char* text, uint32_t start = 0) const;
  // The first n characters (all of them when n exceeds the length).
  String Left(uint32_t n) const;
  // "..." with \ before every ", LF, TAB, \ and /; a trailing \ gets one more pair.
  String Quoted() const;

  const char* c_str() const { return text_; }
  uint32_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  char operator[](uint32_t i) const { return text_[i]; }

  friend bool operator==(const String& a, const String& b);
  friend bool operator!=(const String& a, const String& b) { return !(a == b); }

 private:
  void Assign(const char* text, uint32_t length);

  char* text_;
  uint32_t length_;
};

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);
String operator+(const String& a, int32_t n);

}  // namespace pel

#endif  // EXTRACTOR_BASE_PEL_STRING_H_
