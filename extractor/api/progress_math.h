// Position of the extractor's progress bar: files done as a share of the
// script's file count, truncated; the first file shows 0.
#ifndef EXTRACTOR_API_PROGRESS_MATH_H_
#define EXTRACTOR_API_PROGRESS_MATH_H_

#include <stdint.h>

namespace pel {

inline int32_t ProgressPosition(int32_t filesDone, uint32_t count) {
  if (count == 0) return 0;
  return static_cast<int32_t>(static_cast<double>(filesDone) / static_cast<double>(count) * 100.0);
}

// The decimal conversion of a count text: leading blanks and a sign, digits
// up to the first other character, 0 without a number; clamped to 32 bits.
inline int32_t ParseCount(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
         *text == '\f')
    ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + (*text - '0');
    if (v > 0x80000000ll) v = 0x80000000ll;
  }
  if (negative) v = -v;
  if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  return static_cast<int32_t>(v);
}

// The texts handed back in CABE_ERROR for a result code.
inline const char* ExtractErrorText(int32_t code) {
  switch (code) {
    case 0: return "No error";
    case 2: return "User aborted";
    case 3: return "Not a cabinet";
    case 4: return "Cabinet not found";
    case 5: return "Failure writing to target file";
    default: return "Unknown error";
  }
}

}  // namespace pel

#endif  // EXTRACTOR_API_PROGRESS_MATH_H_
