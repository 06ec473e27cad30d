/*
 * Searches, trims and parses NUL-terminated text. Double-byte text cannot be walked backwards
 * reliably, so the searches for a last character or a trailing run go forward from the start and
 * remember the latest candidate. Blank trimming and number reading work on plain bytes.
 */
#include "text_routines.h"

#include <string.h>

#include "bounded_string.h"
#include "core_system.h"

namespace engine {

const char* FindChar(const char* text, char c) {
  for (const char* p = text; *p; p = System().nextChar(p))
    if (*p == c) return p;
  return nullptr;
}

const char* FindLastChar(const char* text, char c) {
  const char* last = nullptr;
  for (const char* p = text; *p; p = System().nextChar(p))
    if (*p == c) last = p;
  return last ? last : text;
}

char LastChar(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p; p = System().nextChar(p)) last = p;
  return last ? *last : '\0';
}

void TrimTrailingChars(char* text, const char* set) {
  char* cut = nullptr;  // start of the trailing run of set characters
  for (char* p = text; *p; p = const_cast<char*>(System().nextChar(p))) {
    // A double-byte character takes the else branch and ends the run, even if its first byte
    // occurs in set.
    if (strchr(set, *p) && (p[1] == '\0' || System().nextChar(p) == p + 1)) {
      if (!cut) cut = p;
    } else {
      cut = nullptr;
    }
  }
  if (cut) *cut = '\0';
}

void TrimBlanks(char* out, uint32_t size, const char* text) {
  if (size == 0) return;
  while (*text == ' ') ++text;
  size_t n = strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  if (n >= size) n = size - 1;
  memmove(out, text, n);
  out[n] = '\0';
}

const char* AfterLastBackslash(const char* path) {
  const char* last = FindLastChar(path, '\\');
  // FindLastChar returns path both for a hit on its first byte and for no hit, so the byte is
  // tested again.
  return *last == '\\' ? last + 1 : path;
}

const char* NextString(const char* p) { return p + strlen(p) + 1; }

int FindListEntry(const char* text, const char* entry) {
  size_t n = strlen(entry);
  if (n == 0 || n > 1023) return 1;
  char probe[1024];
  for (const char* p = text; *p; p = System().nextChar(p)) {
    char before = p[-1];
    if (before != ' ' && before != ';' && before != '=') continue;
    // Later positions have even less text left, so the search can end here.
    if (BoundedLength(p, n) < n) break;
    memcpy(probe, p, n);
    probe[n] = '\0';
    char after = p[n];
    if ((after == ' ' || after == ';' || after == '\0') &&
        System().compareTextNoCase(probe, entry) == 0)
      return 0;
  }
  return 1;
}

bool CreateTempFile(char* out, const char* prefix) {
  if (prefix) return System().createTempFile(prefix, out, 256);
  return System().getTempDirectory(out, 256);
}

int32_t ReadLong(const char* text, const char** end, uint32_t* digits) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  uint32_t n = 0;
  while (*p >= '0' && *p <= '9') {
    // Stops growing once past the limit, so v cannot overflow 64 bits, while the digits are still
    // consumed and counted. "2147483648" is kept exactly: the clamps below make it 2147483647, or
    // -2147483648 with a minus sign.
    if (v <= 2147483648LL) v = v * 10 + (*p - '0');
    ++p;
    ++n;
  }
  if (digits) *digits = n;
  if (end) *end = n ? p : text;
  if (negative) v = -v;
  if (v > 2147483647LL) v = 2147483647LL;
  if (v < -2147483648LL) v = -2147483648LL;
  return static_cast<int32_t>(v);
}

}  // namespace engine
