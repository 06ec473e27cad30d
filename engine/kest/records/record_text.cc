/*
 * Holds the text handling and small decisions behind the record handlers: INI lines, program
 * manager commands, delete patterns, show commands and command lines. The functions keep no state
 * between calls and work on the caller's buffers or on the stack. NormalizePath brings paths to
 * one spelling, and IsProtectedDeleteDirectory relies on that to compare them with a plain prefix
 * test.
 */
#include "engine/kest/records/record_text.h"

#include <string.h>

namespace kest {
namespace {

constexpr uint32_t kGuardPathSize = 1024;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool IsSlash(char c) { return c == '\\' || c == '/'; }

// A path in one spelling: lower case, backslashes, "." and ".." resolved,
// one backslash behind every component. *rootLength is the length of its
// root ("c:\", "\\srv\share\", "\"). False for a relative path or one that
// does not fit.
bool NormalizePath(const char* in, char* out, uint32_t* rootLength) {
  uint32_t n = 0;
  const char* p = in;
  auto put = [&](char c) {
    if (n + 1 >= kGuardPathSize) return false;
    out[n++] = Lower(c == '/' ? '\\' : c);
    return true;
  };
  if (IsSlash(p[0]) && IsSlash(p[1])) {
    // \\server\share\ is the root of a share.
    put('\\');
    put('\\');
    p += 2;
    for (int part = 0; part < 2; ++part) {
      while (IsSlash(*p)) ++p;
      while (*p && !IsSlash(*p))
        if (!put(*p++)) return false;
      if (!put('\\')) return false;
    }
  } else if (p[0] && p[1] == ':') {
    put(p[0]);
    put(':');
    put('\\');
    p += 2;
  } else if (IsSlash(p[0])) {
    put('\\');
  } else {
    return false;
  }
  uint32_t root = n;
  while (*p) {
    while (IsSlash(*p)) ++p;
    const char* start = p;
    while (*p && !IsSlash(*p)) ++p;
    uint32_t len = uint32_t(p - start);
    if (len == 0 || (len == 1 && start[0] == '.')) continue;
    if (len == 2 && start[0] == '.' && start[1] == '.') {
      // Up one component, never above the root.
      if (n > root) {
        // With "c:\a\b\" in out, this drops the last backslash and the loop then drops "b", which
        // leaves "c:\a\".
        --n;
        while (n > root && out[n - 1] != '\\') --n;
      }
      continue;
    }
    for (uint32_t i = 0; i < len; ++i)
      if (!put(start[i])) return false;
    // The closing backslash keeps StartsWith to whole components: "c:\win\" is no prefix of
    // "c:\windows\".
    if (!put('\\')) return false;
  }
  out[n] = '\0';
  *rootLength = root;
  return true;
}

// True when normalized `inner` lies in or is normalized `outer`.
bool StartsWith(const char* inner, const char* outer) {
  size_t n = strlen(outer);
  return strncmp(inner, outer, n) == 0;
}

}  // namespace

bool IniFileNeedsWindowsFolder(const char* text) {
  // A leading variable is taken to supply the folder itself. "sub\x.ini" has neither root nor
  // drive, so it goes below the Windows directory.
  if (text[0] == '%' || IsSlash(text[0])) return false;
  if (text[0] && text[1] == ':') return false;
  return true;
}

bool NextIniLine(const char** cursor, IniLine* line) {
  const char* p = *cursor;
  for (;;) {
    while (*p == '\r' || *p == '\n') ++p;
    if (!*p) {
      *cursor = p;
      return false;
    }
    const char* start = p;
    while (*p && *p != '\r' && *p != '\n') ++p;
    const char* end = p;
    const char* eq = start;
    while (eq < end && *eq != '=') ++eq;
    // name and value point into the caller's text without a NUL of their own, so the lengths must
    // be used. The first "=" splits the line: "a=b=c" gives "a" and "b=c".
    line->name = start;
    line->nameLength = uint32_t(eq - start);
    line->hasValue = eq < end;
    line->value = line->hasValue ? eq + 1 : end;
    line->valueLength = uint32_t(end - line->value);
    // A line such as "=x" has no name and is skipped.
    if (line->nameLength == 0) continue;
    *cursor = p;
    return true;
  }
}

// Appends the end of the command: with lastArgument 1 this is ",1)]" on NT and ")]" elsewhere.
// When it does not fit, the command is left as it was and the result is false.
bool CompleteProgManCommand(char* command, uint32_t capacity, bool windowsNt, int lastArgument) {
  char tail[16];
  uint32_t t = 0;
  if (windowsNt) {
    tail[t++] = ',';
    // Unsigned subtraction gives the magnitude even of the smallest int, which cannot be negated
    // as an int.
    uint32_t v = lastArgument < 0 ? 0u - uint32_t(lastArgument) : uint32_t(lastArgument);
    if (lastArgument < 0) tail[t++] = '-';
    char digits[10];
    int d = 0;
    do {
      digits[d++] = char('0' + v % 10);
      v /= 10;
    } while (v);
    while (d) tail[t++] = digits[--d];
  }
  tail[t++] = ')';
  tail[t++] = ']';
  size_t n = strlen(command);
  if (n + t + 1 > capacity) return false;
  memcpy(command + n, tail, t);
  command[n + t] = '\0';
  return true;
}

uint32_t PatternDirectoryLength(const char* pattern) {
  const char* last = strrchr(pattern, '\\');
  return last ? uint32_t(last - pattern + 1) : 0;
}

bool IsProtectedDeleteDirectory(const char* dir, const char* win, const char* sys) {
  char d[kGuardPathSize], other[kGuardPathSize];
  uint32_t root, otherRoot;
  // What cannot be read as a full path is not walked.
  if (!NormalizePath(dir, d, &root)) return true;
  if (strlen(d) == root) return true;
  const char* const guarded[2] = {win, sys};
  for (const char* protectedDir : guarded) {
    if (!protectedDir || !*protectedDir) continue;
    if (!NormalizePath(protectedDir, other, &otherRoot)) continue;
    // Asks whether the guarded directory lies in d, not the reverse: with the system directory
    // "c:\windows\system32\", "c:\windows\" is refused and "c:\windows\temp\" is not.
    if (StartsWith(other, d)) return true;
  }
  return false;
}

bool WalkIntoEntry(uint32_t attributes, const char* name) {
  constexpr uint32_t kDirectory = 0x10, kReparsePoint = 0x400;
  // A reparse point can lead elsewhere, so following it could delete files outside the tree.
  return (attributes & kDirectory) && !(attributes & kReparsePoint) && name[0] != '.';
}

int ExecuteShowCommand(uint8_t flags) {
  // The numbers are SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED and SW_SHOWNORMAL; maximized wins when both
  // flags are set.
  if (flags & 0x01) return 3;
  if (flags & 0x04) return 2;
  return 1;
}

bool BuildCommandLine(const char* program, const char* arguments, char* out, uint32_t size) {
  EntryText t;
  EntryTextInit(&t, out, size);
  EntryTextAppend(&t, "\"");
  EntryTextAppend(&t, program);
  EntryTextAppend(&t, "\"");
  if (arguments && *arguments) {
    EntryTextAppend(&t, " ");
    EntryTextAppend(&t, arguments);
  }
  // A cut line is emptied, so that a caller cannot run part of a command.
  if (t.cut && size) out[0] = '\0';
  return !t.cut;
}

}  // namespace kest
