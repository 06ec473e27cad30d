// Failures of the model decoder. Every failure inside the models is thrown as
// a ModelError; the extractor's seam turns it into its own exception types.
#pragma once

namespace qm::model {

enum class ModelFailure {
  kDamaged,          // channel data that the model cannot have written
  kUnsupported,      // headers the model does not handle (an empty-text failure)
  kLongSectionName,  // a section name beginning with "/" (a user-visible text)
};

struct ModelError {
  ModelFailure kind;
  const char* reason;  // static text: what was wrong, for logs and tests
};

[[noreturn]] inline void Damaged(const char* reason) {
  throw ModelError{ModelFailure::kDamaged, reason};
}
[[noreturn]] inline void Unsupported(const char* reason) {
  throw ModelError{ModelFailure::kUnsupported, reason};
}

// The user-visible text of a kLongSectionName failure.
inline constexpr const char kLongSectionNameText[] =
    "This is not executable, it has 'long section name'. Maybe it's an .obj file";

}  // namespace qm::model
