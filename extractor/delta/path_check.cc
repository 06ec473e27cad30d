/*
 * Splits a name or folder line at its separators and returns a fixed text for the first problem
 * found, or null. The two entry points differ only in how many leading separators they refuse,
 * then share one left-to-right scan of the components.
 */
#include "delta/path_check.h"

#include "base/file_ops.h"

namespace pel {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The device names the system opens whatever folder they stand in, with or
// without an extension.
bool IsDeviceName(const String& text, uint32_t start, uint32_t end) {
  uint32_t stem = start;
  while (stem < end && text[stem] != '.') ++stem;
  while (stem > start && text[stem - 1] == ' ') --stem;  // "aux .txt" is AUX too
  uint32_t n = stem - start;
  char u[4] = {0, 0, 0, 0};
  // Also keeps the copy below within the four bytes of u.
  if (n != 3 && n != 4) return false;
  for (uint32_t k = 0; k < n; ++k) u[k] = Upper(text[start + k]);
  auto is = [&](const char* w) { return u[0] == w[0] && u[1] == w[1] && u[2] == w[2]; };
  if (n == 3) return is("CON") || is("PRN") || is("AUX") || is("NUL");
  return (is("COM") || is("LPT")) && u[3] >= '1' && u[3] <= '9';
}

const char* ComponentsProblem(const String& text) {
  uint32_t start = 0;
  // Runs one past the last character, so the end of the text closes the last component as a
  // separator would.
  for (uint32_t i = 0; i <= text.Length(); ++i) {
    if (i < text.Length() && !IsSeparator(text[i])) {
      char c = text[i];
      if (c == ':') return "has a drive or stream colon";
      if (static_cast<unsigned char>(c) < 0x20) return "has a control character";
      continue;
    }
    // Empty components, as in "/a//b/", are passed over.
    if (i > start) {
      // ".." and what the target trims to it (trailing dots and blanks).
      uint32_t dots = 0;
      bool onlyDots = true;
      for (uint32_t k = start; k < i; ++k) {
        if (text[k] == '.')
          ++dots;
        else if (text[k] != ' ')
          onlyDots = false;
      }
      // "..." and ". ." stop here; "a.." has another character and falls to the next test.
      if (onlyDots && dots >= 2) return "leads out of the destination";
      // A lone "." passes, but ". " is two characters long and is refused.
      if (!(onlyDots && dots == 1 && i - start == 1) &&
          (text[i - 1] == '.' || text[i - 1] == ' '))
        return "ends in a dot or a blank";
      if (IsDeviceName(text, start, i)) return "is a device name";
    }
    start = i + 1;
  }
  return nullptr;
}

}  // namespace

const char* DeltaNameProblem(const String& name) {
  if (!name.Empty() && IsSeparator(name[0])) return "is absolute";
  return ComponentsProblem(name);
}

const char* DeltaFolderProblem(const String& folder) {
  if (folder.Length() >= 2 && IsSeparator(folder[0]) && IsSeparator(folder[1]))
    return "is absolute";
  return ComponentsProblem(folder);
}

}  // namespace pel
