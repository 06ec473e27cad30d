/*
 * Works on Windows paths purely as text, without asking the system whether anything exists.
 * Results go into buffers supplied by the caller, and Put is the shared writer that checks room
 * and keeps the output terminated. PathComponentCount and PathComponent split a browsed path into
 * numbered entries with the drive root as entry 0, and JoinComponents builds a path back from such
 * entries. The other functions clean, check or shorten a path, or compose what the chooser
 * displays.
 */
#include "engine/kest/dialogs/directory_text.h"

#include <string.h>

namespace kest {
namespace dialogs {
namespace {

// Stops at limit, so a result equal to limit means no NUL was found within it.
uint32_t Length(const char* s, uint32_t limit) {
  uint32_t n = 0;
  while (n < limit && s[n]) ++n;
  return n;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool HasDrive(const char* p) { return IsDriveLetter(p[0]) && p[1] == ':'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Copies n bytes of s and a NUL; false when they do not fit.
bool Put(char* out, uint32_t size, uint32_t* at, const char* s, uint32_t n) {
  // Equality is refused too, because the NUL needs a byte: 255 characters fit a buffer of 256, 256
  // do not.
  if (*at + n >= size) return false;
  memcpy(out + *at, s, n);
  *at += n;
  out[*at] = 0;
  return true;
}

}  // namespace

bool NormalizeDirectoryInput(char* path, uint32_t size, char currentDrive) {
  if (size == 0) return false;
  uint32_t n = Length(path, size);
  if (n == size) return false;  // not terminated inside its buffer
  const char* p = path;
  while (*p == ' ') ++p;
  uint32_t len = uint32_t(n - (p - path));
  while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == '\\')) --len;
  if (len == 0) return false;
  if (len >= 2 && p[0] == '\\' && p[1] == '\\') {
    // A network path stays as typed (blanks and the last backslash gone).
    memmove(path, p, len);
    path[len] = 0;
    return true;
  }
  // The result is built aside and copied back at the end, so a failure leaves the typed text
  // untouched.
  char out[kPathTextSize * 2];
  uint32_t at = 0;
  out[0] = 0;
  const char* rest = p;
  uint32_t restLen = len;
  if (len >= 2 && HasDrive(p)) {
    out[at++] = p[0];
    out[at++] = ':';
    rest += 2;
    restLen -= 2;
  } else {
    out[at++] = currentDrive;
    out[at++] = ':';
  }
  // With current drive d, "c:games" becomes "c:\games", "games" becomes "d:\games" and "\games"
  // becomes "d:\games".
  if (restLen == 0 || rest[0] != '\\') out[at++] = '\\';
  if (at + restLen >= sizeof out) return false;
  memcpy(out + at, rest, restLen);
  at += restLen;
  out[at] = 0;
  // Three characters can only be a bare root. "c:\" lost its backslash in the trimming, regained
  // it above and ends here as "c:".
  if (at < 4) {
    at = 2;
    out[2] = 0;
  }
  if (at >= size) return false;
  memcpy(path, out, at + 1);
  return true;
}

PathEntryCheck CheckPathEntry(const char* path) {
  uint32_t n = Length(path, kPathTextSize);
  if (n == 0) return kPathEntryEmpty;
  if (n >= kPathTextSize) return kPathEntryTooLong;
  bool unc = path[0] == '\\' && path[1] == '\\';
  // Reading path[2] is within bounds: HasDrive has matched two characters, so the third is at
  // worst the NUL.
  bool drive = HasDrive(path) && path[2] == '\\';
  for (uint32_t i = 0; i < n; ++i) {
    // Unsigned, so that accented characters above 127 do not turn negative and count as control
    // characters.
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 32 || strchr("<>|*?\"", c)) return kPathEntryBadChar;
    // The system would make a name with a colon in it.
    if (c == ':' && !(i == 1 && HasDrive(path))) return kPathEntryBadChar;
  }
  if (unc) {
    const char* share = strchr(path + 2, '\\');
    if (!share || share == path + 2 || !share[1]) return kPathEntryNotAbsolute;
    return kPathEntryOk;
  }
  return drive ? kPathEntryOk : kPathEntryNotAbsolute;
}

bool ShortenPathToFit(char* text, uint32_t size, int32_t width, TextWidthFn measure, void* user) {
  if (size == 0) return false;
  uint32_t limit = size - 1 < kPathTextSize - 1 ? size - 1 : kPathTextSize - 1;
  uint32_t len = Length(text, limit);
  text[len] = 0;
  bool changed = false;
  // Each pass makes the text at least one character shorter; at four
  // characters nothing shorter can be made.
  while (len > 4 && measure(text, len, user) >= width) {
    const char* first = strchr(text, '\\');
    uint32_t p = first ? uint32_t(first - text) + 1 : len;
    // p is where the dots go and q is where the search for the next backslash starts. Dots from an
    // earlier pass are stepped over, so they are swallowed with the following component:
    // C:\Games\Old\Foo becomes C:\...\Old\Foo, then C:\...\Foo.
    uint32_t q = p;
    if (q + 3 < len && memcmp(text + q, "...", 3) == 0 && text[q + 3] == '\\') q += 4;
    const char* next = q < len ? strchr(text + q, '\\') : nullptr;
    uint32_t e = next ? uint32_t(next - text) : len;
    // Three characters or fewer would not get shorter as "...", so such a component is left and
    // the end of the text is cut instead. This condition guarantees that the loop ends.
    if (next && e > p && e - p > 3) {
      // The dots can be written before the tail is moved because the replaced span is longer than
      // three characters.
      memcpy(text + p, "...", 3);
      memmove(text + p + 3, text + e, len - e + 1);
      len = len - (e - p) + 3;
    } else {
      memcpy(text + len - 4, "...", 4);  // with the NUL
      len -= 1;
    }
    changed = true;
  }
  return changed;
}

bool ChooserEditText(const char* browsed, const char* defaultPath, bool browseDefault, char* out,
                     uint32_t size) {
  uint32_t at = 0;
  if (size == 0) return false;
  out[0] = 0;
  uint32_t b = Length(browsed, kPathTextSize);
  uint32_t d = Length(defaultPath, kPathTextSize);
  bool root = b == 3 && HasDrive(browsed) && browsed[2] == '\\';
  if ((browseDefault && !root) || d == 0) return Put(out, size, &at, browsed, b);
  if (!Put(out, size, &at, browsed, b)) return false;
  if (b == 0 || browsed[b - 1] != '\\')
    if (!Put(out, size, &at, "\\", 1)) return false;
  const char* part = defaultPath;
  if (root) {
    if (HasDrive(part)) part += 2;
    while (*part == '\\') ++part;
  } else {
    for (const char* c = defaultPath; *c; ++c)
      if (*c == '\\' || *c == ':') part = c + 1;
  }
  return Put(out, size, &at, part, Length(part, kPathTextSize));
}

void FolderDisplayName(char* name) {
  // One lowercase letter is enough to keep the name: GAMES is shown as games, while MyGames stays
  // as it is.
  for (const char* c = name; *c; ++c)
    if (*c >= 'a' && *c <= 'z') return;
  for (char* c = name; *c; ++c) *c = Lower(*c);
}

bool ParentOfDefault(const char* defaultPath, char* out, uint32_t size) {
  uint32_t n = Length(defaultPath, kPathTextSize);
  while (n > 0 && defaultPath[n - 1] != '\\') --n;
  if (n > 3) --n;  // keep the root's backslash, drop any other
  uint32_t at = 0;
  if (size) out[0] = 0;
  return n > 0 && Put(out, size, &at, defaultPath, n);
}

int PathComponentCount(const char* browsed) {
  uint32_t n = Length(browsed, kPathTextSize);
  if (n == 0) return 0;
  int count = 1;
  // The drive and its backslash are already counted as entry 0, so C:\Games\Old counts 3.
  uint32_t start = HasDrive(browsed) ? 3 : 0;
  bool inName = false;
  for (uint32_t i = start; i < n; ++i) {
    if (browsed[i] == '\\') {
      inName = false;
    } else if (!inName) {
      inName = true;
      ++count;
    }
  }
  return count;
}

bool PathComponent(const char* browsed, int index, char* out, uint32_t size) {
  uint32_t n = Length(browsed, kPathTextSize);
  uint32_t at = 0;
  if (size) out[0] = 0;
  if (n == 0 || index < 0) return false;
  uint32_t rootLen = HasDrive(browsed) ? (n >= 3 && browsed[2] == '\\' ? 3 : 2) : 0;
  if (index == 0) {
    if (!Put(out, size, &at, browsed, rootLen)) return false;
    // A drive without its backslash still yields a full root, "C:" becoming "C:\".
    return rootLen == 3 || Put(out, size, &at, "\\", 1);
  }
  int current = 0;
  uint32_t i = rootLen;
  while (i < n) {
    while (i < n && browsed[i] == '\\') ++i;
    if (i >= n) break;
    uint32_t start = i;
    while (i < n && browsed[i] != '\\') ++i;
    // Numbering starts at 1 after the root, and runs of backslashes count as one separator, as in
    // PathComponentCount.
    if (++current == index) return Put(out, size, &at, browsed + start, i - start);
  }
  return false;
}

bool JoinComponents(const char* const* entries, int last, char* out, uint32_t size) {
  uint32_t at = 0;
  if (size == 0 || last < 0) return false;
  out[0] = 0;
  for (int i = 0; i <= last; ++i) {
    uint32_t n = Length(entries[i], kPathTextSize);
    // The root entry brings its own backslash, so none is added after it: C:\, Games and Old join
    // to C:\Games\Old.
    if (i > 0 && (at == 0 || out[at - 1] != '\\') && !Put(out, size, &at, "\\", 1)) return false;
    if (!Put(out, size, &at, entries[i], n)) return false;
  }
  return true;
}

}  // namespace dialogs
}  // namespace kest
