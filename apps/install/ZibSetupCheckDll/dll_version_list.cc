/*
 * Decides whether the installed DLLs meet a list of required versions that is divided into
 * sections by Windows family. EvaluateDllVersionList reads the list line by line and acts only in
 * sections whose tag equals the caller's, which OsSectionTag supplies. It remembers the current
 * package's error text and URL, and stops at the first file that cannot be read or is too old, so
 * both belong to the package that failed. File versions come through a function that the caller
 * passes in.
 */
#include "apps/install/ZibSetupCheckDll/dll_version_list.h"

namespace zibcheck {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of `keyword` when `line` starts with it, ignoring ASCII case; else 0.
uint32_t KeywordAt(const char* line, const char* keyword) {
  uint32_t i = 0;
  for (; keyword[i] != '\0'; ++i) {
    if (Lower(line[i]) != Lower(keyword[i])) return 0;
  }
  return i;
}

bool Equal(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

// Copies text into out with every backslash-n pair turned into a line feed.
template <uint32_t N>
void SetPending(bounded::BoundedString<N>* out, const char* text) {
  out->Clear();
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      out->AppendChar('\n');
      ++p;
    } else {
      out->AppendChar(*p);
    }
  }
}

// Decimal digits after leading blanks; stops at the first other character.
uint32_t ReadPart(const char* p, const char* end) {
  while (p < end && *p == ' ') ++p;
  uint64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + static_cast<uint32_t>(*p - '0');
    // Holding the value at the 32-bit maximum keeps the 64-bit arithmetic from overflowing,
    // however many digits follow.
    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(v);
}

}  // namespace

const char* OsSectionTag(uint32_t platform, uint32_t major, uint32_t minor) {
  switch (platform) {
    case kPlatformWindows:
      // Version 4.0 gives "95"; 4.10 and later give "98".
      return (major > 4 || (major == 4 && minor > 0)) ? "98" : "95";
    case kPlatformWin32s:
      return "3.1";
    case kPlatformNt:
      // Any NT major version other than 3 uses the "4.0" section, so 5 does too.
      return major == 3 ? "3.5" : "4.0";
    default:
      return "";
  }
}

// Returns how many parts were written, one to four, and sets the rest to 0: "4.72" gives 4, 72, 0,
// 0 and returns 2. Text after a fourth part is ignored.
uint32_t ParseRequiredVersion(const char* text, FileVersion* required) {
  uint32_t parts = 0;
  const char* start = text;
  for (;;) {
    const char* end = start;
    while (*end != '\0' && *end != '.') ++end;
    required->part[parts++] = ReadPart(start, end);
    if (*end == '\0' || parts == 4) break;
    start = end + 1;
  }
  for (uint32_t i = parts; i < 4; ++i) required->part[i] = 0;
  return parts;
}

bool MeetsRequirement(const FileVersion& installed, const FileVersion& required, uint32_t parts) {
  for (uint32_t i = 0; i < parts && i < 4; ++i) {
    if (required.part[i] > installed.part[i]) return false;
  }
  return true;
}

void EvaluateDllVersionList(TextPieces* text, const char* tag, VersionReader readVersion, void* ctx,
                            ListVerdict* verdict) {
  // A list without a section for this system, or with no file lines in it, therefore passes.
  verdict->pass = true;
  verdict->errorText.Clear();
  verdict->url.Clear();
  bool active = false;
  Piece piece;
  while (NextPiece(text, &piece)) {
    if (piece.c_str()[piece.length() - 1] == '\n') piece.Truncate(piece.length() - 1);
    if (piece.empty()) continue;
    const char* line = piece.c_str();
    if (line[0] == '#') {
      active = Equal(line + 1, tag);
      continue;
    }
    if (line[0] == ';' || !active) continue;
    uint32_t k;
    if (KeywordAt(line, "PACKAGE:") != 0) {
      // Without this, a package that has no texts of its own would fail with those of the package
      // before it.
      verdict->errorText.Clear();
      verdict->url.Clear();
      continue;
    }
    if ((k = KeywordAt(line, "ERROR:")) != 0) {
      SetPending(&verdict->errorText, line + k);
      continue;
    }
    if ((k = KeywordAt(line, "URL:")) != 0) {
      SetPending(&verdict->url, line + k);
      continue;
    }
    uint32_t blank = 0;
    while (line[blank] != '\0' && line[blank] != ' ') ++blank;
    // A line with no blank names no version and is skipped.
    if (line[blank] == '\0') continue;

    bounded::BoundedString<kPieceSize> fileName;
    fileName.AppendN(line, blank);
    FileVersion required;
    uint32_t parts = ParseRequiredVersion(line + blank + 1, &required);
    FileVersion installed;
    // The version must be read first, because the comparison uses what that call fills in.
    if (!readVersion(ctx, fileName.c_str(), &installed) ||
        !MeetsRequirement(installed, required, parts)) {
      verdict->pass = false;
      return;
    }
  }
}

}  // namespace zibcheck
