// The checks of an accepting button on a path entry: a path that must be
// creatable is tried level by level, a path that exists is asked about.
#include <string.h>

#include "engine/contract/bounded_string.h"
#include "engine/kest/dialogs/custom_dialog.h"
#include "engine/kest/dialogs/directory_text.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"

namespace kest {
namespace dialogs {
namespace {

constexpr int32_t kStyleOk = 2;
constexpr int32_t kStyleYesNo = 3;
constexpr int32_t kAnswerNo = 3;

void Refuse(HWND dialog, int message, const char* fallback) {
  ShowMessage(dialog, StandardMessage(message, fallback), StandardMessage(18, "Install"), kStyleOk);
}

// Length of the root: "X:\" or "\\server\share\" (without the last
// backslash when nothing follows); 0 when the path has neither.
uint32_t RootLength(const char* p) {
  if (((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z') && p[1] == ':') return p[2] == '\\' ? 3 : 2;
  if (p[0] == '\\' && p[1] == '\\') {
    const char* s = strchr(p + 2, '\\');
    if (!s) return uint32_t(strlen(p));
    const char* e = strchr(s + 1, '\\');
    return e ? uint32_t(e - p + 1) : uint32_t(strlen(p));
  }
  return 0;
}

bool IsBareDrive(const char* p) { return p[0] && p[1] == ':' && p[2] == '\0'; }

bool Exists(const char* p, bool* isDirectory) {
  DWORD a = GetFileAttributesA(p);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  *isDirectory = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

}  // namespace

bool CheckPathToCreate(HWND dialog, const char* path) {
  if (g.runMode == kRunTest) return true;
  // Over 255 characters, with a character the system refuses in names, or
  // not absolute: nothing is created (Wine would make "a:b").
  if (CheckPathEntry(path) != kPathEntryOk) {
    Refuse(dialog, 21, "Invalid directory name specified.");
    return false;
  }
  uint32_t root = RootLength(path);
  if (path[root] == '\0') {
    contract::BoundedString<MAX_PATH + 8> pattern;
    pattern.Append(path);
    if (pattern.length() && pattern.c_str()[pattern.length() - 1] != '\\') pattern.AppendChar('\\');
    pattern.Append("*.*");
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
      Refuse(dialog, 21, "Invalid directory name specified.");
      return false;
    }
    FindClose(h);
    return true;
  }
  char prefix[kValueBufferSize];
  uint32_t length = uint32_t(strlen(path));
  for (uint32_t i = root; i <= length; ++i) {
    if (path[i] != '\\' && path[i] != '\0') continue;
    if (i == root) continue;
    memcpy(prefix, path, i);
    prefix[i] = '\0';
    bool last = path[i] == '\0' || (path[i] == '\\' && path[i + 1] == '\0');
    bool isDirectory = false;
    bool exists = Exists(prefix, &isDirectory);
    if (exists && !isDirectory) {
      Refuse(dialog, 20, "A file with that name already exists.");
      return false;
    }
    if (IsBareDrive(prefix) || exists) {
      if (last) break;
      continue;
    }
    if (!CreateDirectoryA(prefix, nullptr)) {
      if (!Exists(prefix, &isDirectory)) {
        Refuse(dialog, 21, "Invalid directory name specified.");
        return false;
      }
    } else if (last) {
      RemoveDirectoryA(prefix);
    } else {
      contract::BoundedString<kValueBufferSize + 16> line;
      line.Append("Made Dir: ");
      line.Append(prefix);
      line.Append("\r\n");
      seam::WriteInstallLogText(line.c_str());
    }
    if (last) break;
  }
  return true;
}

bool CheckPathToAsk(HWND dialog, const char* path) {
  if (IsBareDrive(path)) return true;
  uint32_t root = RootLength(path);
  if (path[0] == '\\' && path[1] == '\\' && path[root] == '\0') return true;
  bool isDirectory;
  if (!Exists(path, &isDirectory)) return true;
  // Message 12 with the path in place of its "%s".
  const char* text = StandardMessage(12, "The directory %s already exists, would you like to install into that directory anyway?");
  contract::BoundedString<1024> shown;
  const char* at = strstr(text, "%s");
  if (at) {
    shown.AppendN(text, uint32_t(at - text));
    shown.Append(path);
    shown.Append(at + 2);
  } else {
    shown.Append(text);
  }
  return ShowMessage(dialog, shown.c_str(), StandardMessage(18, "Install"), kStyleYesNo) != kAnswerNo;
}

}  // namespace dialogs
}  // namespace kest
