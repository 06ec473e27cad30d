// Failures inside the extractor are exceptions; the exports turn them into
// result codes. A failure without a code of its own ends a run with code 3.
#ifndef EXTRACTOR_BASE_EXCEPTION_H_
#define EXTRACTOR_BASE_EXCEPTION_H_

#include <stdint.h>

#include "base/pel_string.h"

namespace pel {

// Result codes of an expansion.
enum ResultCode : int32_t {
  kResultSuccess = 0,
  kResultUserAborted = 2,
  kResultNotPackage = 3,     // also every failure that carries no code
  kResultPackageMissing = 4,
  kResultFileFailure = 5,    // a file cannot be opened, read, written or copied
};

class Exception {
 public:
  explicit Exception(int32_t code);
  // A text failure: its code is unset, and it counts as code 3 at the exports.
  Exception(const String& message, const String& location);
  Exception(const Exception& other) = default;
  virtual ~Exception();

  // "    message" and "\n    at location" where those are not empty.
  virtual String Text() const;
  // Copies message and location, not the code.
  virtual Exception& Assign(const Exception& other);
  virtual Exception* Self() { return this; }

  bool HasCode() const { return hasCode_; }
  // The code, or 3 for a failure whose code was never set.
  int32_t ResultCode() const { return hasCode_ ? code_ : kResultNotPackage; }
  const String& Message() const { return message_; }

 protected:
  String location_;
  String message_;
  int32_t code_;
  bool hasCode_;
};

// A failure the user should read as it stands; its text is the message alone.
class UserException : public Exception {
 public:
  explicit UserException(const String& message);
  String Text() const override;
};

// Raises the text failure used for damaged or unsupported delta data.
[[noreturn]] void ThrowText(const char* message);

}  // namespace pel

#endif  // EXTRACTOR_BASE_EXCEPTION_H_
