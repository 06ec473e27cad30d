#include "delta/path_check.h"

#include "base/file_ops.h"

namespace pel {

namespace {

bool SafeComponents(const String& text) {
  uint32_t start = 0;
  for (uint32_t i = 0; i <= text.Length(); ++i) {
    if (i < text.Length() && !IsSeparator(text[i])) {
      char c = text[i];
      // ":" makes a drive letter or a stream name; controls make no file name.
      if (c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
      continue;
    }
    // ".." and what the target trims to it (trailing dots and blanks).
    uint32_t dots = 0;
    bool onlyDots = true;
    for (uint32_t k = start; k < i; ++k) {
      if (text[k] == '.')
        ++dots;
      else if (text[k] != ' ')
        onlyDots = false;
    }
    if (onlyDots && dots >= 2) return false;
    start = i + 1;
  }
  return true;
}

}  // namespace

bool IsSafeDeltaName(const String& name) {
  if (!name.Empty() && IsSeparator(name[0])) return false;
  return SafeComponents(name);
}

bool IsSafeDeltaFolder(const String& folder) {
  if (folder.Length() >= 2 && IsSeparator(folder[0]) && IsSeparator(folder[1])) return false;
  return SafeComponents(folder);
}

}  // namespace pel
