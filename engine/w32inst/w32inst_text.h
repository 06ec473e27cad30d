// The texts W32INST.DLL reads and builds: ParameterString fields, backup
// names of shortcuts, the per-user shortcut key, the application-shortcut
// target and a service's binary path. Freestanding (the DLL has no C
// runtime), so the host tests run the same code.
#ifndef ENGINE_W32INST_W32INST_TEXT_H_
#define ENGINE_W32INST_W32INST_TEXT_H_

#include <stdint.h>

#include "engine/contract/bounded_string.h"

namespace w32inst {

constexpr char kFieldSeparator = '\x7F';
// A link field holds at most 519 characters, the shortcut path 259.
constexpr uint32_t kLinkFieldSize = 520;
constexpr uint32_t kPathSize = 260;
// A service field holds at most 255 characters.
constexpr uint32_t kServiceFieldSize = 256;

typedef contract::BoundedString<kLinkFieldSize> LinkText;
typedef contract::BoundedString<kPathSize> PathText;
typedef contract::BoundedString<kServiceFieldSize> ServiceText;

// Optional blanks or tabs, an optional "-", decimal digits; no digits → 0.
int32_t ReadNumber(const char* text);

// Copies the field that starts at *cursor (up to 0x7F or the end) into out
// and moves *cursor behind its separator. False when the field does not fit
// out: it is refused, never cut.
template <uint32_t Size>
bool TakeField(const char** cursor, contract::BoundedString<Size>* out) {
  out->Clear();
  const char* p = *cursor;
  bool fits = true;
  while (*p != '\0' && *p != kFieldSeparator) {
    if (!out->AppendChar(*p)) fits = false;
    ++p;
  }
  if (*p == kFieldSeparator) ++p;
  *cursor = p;
  return fits;
}

enum class FieldsError : uint8_t {
  kNone = 0,
  kFieldTooLong,  // some field runs past its buffer
  kNoShortcut,    // the shortcut path is empty
};

struct LinkFields {
  int32_t showAndFlags = 0;
  LinkText target;
  PathText shortcut;
  LinkText arguments, workingDirectory;
  int32_t iconIndex = 0;
  LinkText iconIndexText;  // "IconIndex" stores the field as written
  LinkText iconPath, description;
  int32_t hotKey = 0;
  LinkText hotKeyText;
};

// The nine fields of ShellLink.
FieldsError ParseLinkFields(const char* parameterString, LinkFields* out);

// Show command of field 1: bits 0-2, 0 meaning 1 (normal).
inline int32_t ShowCommandOf(int32_t showAndFlags) {
  int32_t show = showAndFlags & 7;
  return show == 0 ? 1 : show;
}
constexpr int32_t kAppShortcutFlag = 0x80;

// "::{9db1186f-40df-11d1-aa8c-00c04fb67863}:%s::%s" of the application
// title and the target; false when it does not fit.
bool AppShortcutTarget(const char* appTitle, const char* target, LinkText* out);

// Whether a name exists; the DLL asks the file system, tests a table.
typedef bool (*ExistsFn)(const char* path, void* user);

// The backup name of `shortcut` in `backupDir`: the folder followed by the
// shortcut's name from its last backslash on; while that exists, its
// extension (a name without one gets it appended) becomes ".001", ".002"
// up to ".999". False when every number is taken or a name does not fit.
bool MakeBackupName(const char* backupDir, const char* shortcut, ExistsFn exists, void* user,
                    PathText* out);

// The user's profile folder: the "Start Menu" folder cut after its last
// backslash. False when it has none.
bool ProfileFolderOf(const char* startMenu, PathText* out);

// "Software\Kest Solutions\PUXUser\<id>\Icons\<rest>" when `shortcut` lies
// in `profile` (compared without regard to case), the rest with every
// backslash turned into "/". False when it lies elsewhere or does not fit.
bool PerUserLinkKey(const char* perUserId, const char* profile, const char* shortcut,
                    contract::BoundedString<1024>* out);

struct ServiceFields {
  ServiceText name, binaryPath, account, password;
  int32_t serviceType = 0, startType = 0, errorControl = 0;
  ServiceText displayName;
};

// The eight fields of DoService.
FieldsError ParseServiceFields(const char* parameterString, ServiceFields* out);

// An unquoted binary path with a blank that names an existing file is
// quoted, so the service manager cannot start a shorter name in front of
// the blank ("C:\Program.exe" for "C:\Program Files\a.exe"). Anything else
// stays as it is. False when the quoted form does not fit.
bool QuoteServicePath(const char* path, ExistsFn exists, void* user, ServiceText* out);

// Folder ids of g's value names: NT ids, or the 9x column. -1: not a name.
int32_t SpecialFolderId(const char* valueName, bool windows9x);

// ASCII letters compared without regard to case.
bool EqualNoCase(const char* a, const char* b);
bool StartsWithNoCase(const char* text, const char* prefix);

}  // namespace w32inst

#endif  // ENGINE_W32INST_W32INST_TEXT_H_
