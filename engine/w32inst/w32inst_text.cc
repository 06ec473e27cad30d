/*
 * Does the text work behind shortcuts and services: it splits parameter strings into fields and
 * builds backup names, registry key paths, link targets and service command lines. Nothing here
 * calls Windows directly; where a file has to be looked up, the caller passes in an ExistsFn with
 * its user pointer. Results go into bounded buffers owned by the caller, and after a false or
 * error result their contents must not be used. No state is kept between calls.
 */
#include "engine/w32inst/w32inst_text.h"

namespace w32inst {
namespace {

// Folds only A to Z, independent of the locale. Other bytes, such as accented letters, must match
// exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The position of the last `c` in text, or -1.
int32_t LastIndexOf(const char* text, char c) {
  int32_t last = -1;
  for (int32_t i = 0; text[i] != '\0'; ++i)
    if (text[i] == c) last = i;
  return last;
}

}  // namespace

bool EqualNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  // At least one text has ended here, so this is true only if both have: "Desk" against "Desktop"
  // compares a null with 't' and fails.
  return *a == *b;
}

// An empty prefix matches any text, which is why PerUserLinkKey rejects an empty profile itself.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (*text == '\0' || Lower(*text) != Lower(*prefix)) return false;
  return true;
}

// Reads up to the first character that is not a digit, so "-12abc" gives -12, and text without
// digits gives 0.
int32_t ReadNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '-') {
    negative = true;
    ++text;
  }
  // Unsigned arithmetic wraps on overflow where signed would be undefined: "4294967295" comes out
  // as -1.
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + uint32_t(*text - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// The order of the TakeField calls is the order of the fields in the script's string. A null text
// is read as an empty one.
FieldsError ParseLinkFields(const char* text, LinkFields* out) {
  const char* p = text ? text : "";
  LinkText show;
  bool ok = TakeField(&p, &show);
  out->showAndFlags = ReadNumber(show.c_str());
  // The call stands to the left of && ok so that it still runs after an earlier field failed.
  // Swapped, the remaining fields would be skipped.
  ok = TakeField(&p, &out->target) && ok;
  ok = TakeField(&p, &out->shortcut) && ok;
  ok = TakeField(&p, &out->arguments) && ok;
  ok = TakeField(&p, &out->workingDirectory) && ok;
  ok = TakeField(&p, &out->iconIndexText) && ok;
  out->iconIndex = ReadNumber(out->iconIndexText.c_str());
  ok = TakeField(&p, &out->iconPath) && ok;
  ok = TakeField(&p, &out->description) && ok;
  ok = TakeField(&p, &out->hotKeyText) && ok;
  out->hotKey = ReadNumber(out->hotKeyText.c_str());
  if (!ok) return FieldsError::kFieldTooLong;
  if (out->shortcut.empty()) return FieldsError::kNoShortcut;
  return FieldsError::kNone;
}

bool AppShortcutTarget(const char* appTitle, const char* target, LinkText* out) {
  out->Clear();
  bool ok = out->Append("::{9db1186f-40df-11d1-aa8c-00c04fb67863}:");
  ok = out->Append(appTitle) && ok;
  ok = out->Append("::") && ok;
  return out->Append(target) && ok;
}

bool MakeBackupName(const char* backupDir, const char* shortcut, ExistsFn exists, void* user,
                    PathText* out) {
  out->Clear();
  int32_t slash = LastIndexOf(shortcut, '\\');
  bool ok = out->Append(backupDir);
  // The text is taken from the backslash on, which then serves as separator: "D:\Bak" and
  // "C:\Desk\Tool.lnk" give "D:\Bak\Tool.lnk".
  ok = out->Append(shortcut + (slash < 0 ? 0 : slash)) && ok;
  if (!ok) return false;
  if (!exists(out->c_str(), user)) return true;
  // The numbered names replace the extension behind the last backslash.
  int32_t nameStart = LastIndexOf(out->c_str(), '\\') + 1;
  // Searching only behind the last backslash keeps a dot in a folder name from being taken for the
  // extension. For "D:\Bak\Tool.lnk" nameStart is 7 and dot is 4, so the stem is 11 characters
  // long.
  int32_t dot = LastIndexOf(out->c_str() + nameStart, '.');
  uint32_t stem = dot < 0 ? out->length() : uint32_t(nameStart + dot);
  for (int32_t n = 1; n <= 999; ++n) {
    out->Truncate(stem);
    if (!out->AppendChar('.') || !out->AppendSigned(n, 3)) return false;
    if (!exists(out->c_str(), user)) return true;
  }
  // All 999 numbers are taken; the caller then goes on without a backup.
  out->Clear();
  return false;
}

bool ProfileFolderOf(const char* startMenu, PathText* out) {
  out->Clear();
  int32_t slash = LastIndexOf(startMenu, '\\');
  if (slash < 0) return false;
  return out->AppendN(startMenu, uint32_t(slash + 1));
}

bool PerUserLinkKey(const char* perUserId, const char* profile, const char* shortcut,
                    contract::BoundedString<1024>* out) {
  out->Clear();
  if (*profile == '\0' || !StartsWithNoCase(shortcut, profile)) return false;
  const char* rest = shortcut + contract::BoundedLength(profile, 0xFFFFFFFFu);
  bool ok = out->Append("Software\\Kest Solutions\\PUXUser\\");
  ok = out->Append(perUserId) && ok;
  ok = out->Append("\\Icons\\") && ok;
  // A backslash would split the name into nested keys, so "Desktop\Tool.lnk" becomes the single
  // key name "Desktop/Tool.lnk".
  for (; *rest != '\0'; ++rest) ok = out->AppendChar(*rest == '\\' ? '/' : *rest) && ok;
  return ok;
}

FieldsError ParseServiceFields(const char* text, ServiceFields* out) {
  const char* p = text ? text : "";
  // One buffer serves all three numbers, so each must be converted before the next TakeField
  // overwrites it.
  ServiceText number;
  bool ok = TakeField(&p, &out->name);
  ok = TakeField(&p, &out->binaryPath) && ok;
  ok = TakeField(&p, &out->account) && ok;
  ok = TakeField(&p, &out->password) && ok;
  ok = TakeField(&p, &number) && ok;
  out->serviceType = ReadNumber(number.c_str());
  ok = TakeField(&p, &number) && ok;
  out->startType = ReadNumber(number.c_str());
  ok = TakeField(&p, &number) && ok;
  out->errorControl = ReadNumber(number.c_str());
  ok = TakeField(&p, &out->displayName) && ok;
  return ok ? FieldsError::kNone : FieldsError::kFieldTooLong;
}

bool QuoteServicePath(const char* path, ExistsFn exists, void* user, ServiceText* out) {
  out->Clear();
  bool blank = false;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == ' ') blank = true;
  // Quotes are added only if the whole text names an existing file. Unquoted, a path with a blank
  // can be read as a shorter program name plus arguments; a text that already carries arguments
  // does not exist as a file and is passed on unchanged.
  if (path[0] == '"' || !blank || !exists(path, user)) return out->Append(path);
  bool ok = out->AppendChar('"');
  ok = out->Append(path) && ok;
  return out->AppendChar('"') && ok;
}

// On Windows 9x the common folders map to the user's own: "Common Desktop" gives 0x19 on NT and
// 0x10 on 9x. Case is ignored, and an unknown name gives -1.
int32_t SpecialFolderId(const char* valueName, bool windows9x) {
  struct Row {
    const char* name;
    int32_t nt, w9x;
  };
  static const Row kRows[] = {
      {"StartUp", 0x07, 0x07},           {"Desktop", 0x10, 0x10},
      {"Start Menu", 0x0B, 0x0B},        {"Programs", 0x02, 0x02},
      {"Common Startup", 0x18, 0x07},    {"Common Desktop", 0x19, 0x10},
      {"Common Start Menu", 0x16, 0x0B}, {"Common Programs", 0x17, 0x02},
  };
  for (const Row& row : kRows)
    if (EqualNoCase(valueName, row.name)) return windows9x ? row.w9x : row.nt;
  return -1;
}

}  // namespace w32inst
