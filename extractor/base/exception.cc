/*
 * Builds failures from either a result code or a message with a location, and turns the texts into
 * printable form; the constructor used decides whether HasCode() is true.
 */
#include "base/exception.h"

namespace pel {

Exception::Exception(int32_t code) : code_(code), hasCode_(true) {}

Exception::Exception(const String& message, const String& location)
    : location_(location), message_(message), code_(0), hasCode_(false) {}

Exception::~Exception() = default;

String Exception::Text() const {
  String out;
  if (!message_.Empty()) out = String("    ") + message_;
  // A location without a message leaves the text starting with the line break.
  if (!location_.Empty()) out += String("\n    at ") + location_;
  return out;
}

Exception& Exception::Assign(const Exception& other) {
  message_ = other.message_;
  location_ = other.location_;
  return *this;
}

UserException::UserException(const String& message) : Exception(message, String()) {}

String UserException::Text() const { return message_; }

void ThrowText(const char* message) { throw Exception(String(message), String()); }

}  // namespace pel
