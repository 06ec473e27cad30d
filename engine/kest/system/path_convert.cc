/*
 * Rebuilds a path from left to right, swapping known components for their long or short names
 * through the callbacks in PathLookup. ConvertPathNameWith completes a bare name with the current
 * directory, RootLength finds the part to copy without a lookup, and KeepAsItStands picks out
 * components that must not be looked up. The caller's buffer is written only after the whole
 * result has been built, so a refusal leaves it intact.
 */
#include "engine/kest/system/path_convert.h"

#include "engine/contract/bounded_string.h"

namespace kest {
namespace {

typedef contract::BoundedString<kConvertPathSize> PathText;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the root that the walk passes over.
uint32_t RootLength(const char* p, uint32_t len) {
  if (len >= 3 && IsLetter(p[0]) && p[1] == ':' && p[2] == '\\') return 3;
  uint32_t i = 0;
  if (len >= 2 && p[0] == '\\' && p[1] == '\\') {
    i = 2;
    // Passes the server and then the share, each with its backslash: \\srv\pub\dir gives 10.
    for (int part = 0; part < 2; ++part) {
      while (i < len && p[i] != '\\') ++i;
      if (i < len) ++i;
    }
    return i;
  }
  while (i < len && p[i] != '\\') ++i;
  // Without a drive root or UNC prefix the first component counts as the root: dir\file gives 4.
  return i < len ? i + 1 : len;
}

// A component the walk must not look up: a search would answer for a
// wildcard or a relative step with some other entry.
bool KeepAsItStands(const char* c, uint32_t n) {
  if (n == 0) return true;
  if (n == 1 && c[0] == '.') return true;
  if (n == 2 && c[0] == '.' && c[1] == '.') return true;
  for (uint32_t i = 0; i < n; ++i)
    if (c[i] == '*' || c[i] == '?') return true;
  return false;
}

}  // namespace

bool ConvertPathNameWith(char* path, bool toLong, const PathLookup& lookup) {
  uint32_t len = contract::BoundedLength(path, kConvertPathSize);
  if (len >= kConvertPathSize) return false;
  if (len == 2 && IsLetter(path[0]) && path[1] == ':') return true;

  PathText in;
  bool hasSlash = false;
  for (uint32_t i = 0; i < len; ++i) hasSlash = hasSlash || path[i] == '\\';
  if (!hasSlash) {
    char cwd[kConvertPathSize];
    cwd[0] = 0;
    if (!lookup.currentDirectory || !lookup.currentDirectory(lookup.user, cwd, sizeof cwd))
      cwd[0] = 0;
    uint32_t n = contract::BoundedLength(cwd, sizeof cwd);
    if (!in.AppendN(cwd, n)) return false;
    if (n > 0 && cwd[n - 1] != '\\' && !in.AppendChar('\\')) return false;
  }
  if (!in.AppendN(path, len)) return false;

  char text[kConvertPathSize];
  uint32_t total = in.length();
  for (uint32_t i = 0; i <= total; ++i) text[i] = in.c_str()[i];
  if (total >= 2 && text[1] == ':' && text[0] >= 'a' && text[0] <= 'z')
    text[0] = char(text[0] - 'a' + 'A');

  uint32_t root = RootLength(text, total);
  PathText out;
  if (!out.AppendN(text, root)) return false;
  uint32_t pos = root;
  while (pos < total) {
    uint32_t end = pos;
    while (end < total && text[end] != '\\') ++end;
    const char* comp = text + pos;
    uint32_t n = end - pos;
    uint32_t before = out.length();
    if (!out.AppendN(comp, n)) return false;
    if (!KeepAsItStands(comp, n) && lookup.findEntry) {
      char longName[260], shortName[14];
      longName[0] = shortName[0] = 0;
      // At this point out holds the components already converted plus this one as it was given, so
      // the lookup sees the full prefix.
      if (lookup.findEntry(lookup.user, out.c_str(), longName, shortName)) {
        // An entry without a short alternate gets its long name even when the short form was asked
        // for.
        const char* name = toLong || !shortName[0] ? longName : shortName;
        if (*name) {
          out.Truncate(before);
          if (!out.Append(name)) return false;
        }
      }
    }
    if (end < total && !out.AppendChar('\\')) return false;
    pos = end + 1;
  }
  for (uint32_t i = 0; i <= out.length(); ++i) path[i] = out.c_str()[i];
  return true;
}

}  // namespace kest
