// f13, SearchForFile: the drives (fixed, network or both) or one directory
// tree searched for a file name; the variable receives the matches or the
// default.
#include <windows.h>

#include <string>
#include <vector>

#include "engine/core/text_routines.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/builtins/builtin_support.h"
#include "engine/kest/builtins/drive_search.h"
#include "engine/kest/builtins/file_queries_win.h"
#include "engine/kest/dialogs/engine_dialogs.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/pump.h"

namespace kest {
namespace builtins {
namespace {

// The walker over the real file system. Its strings go through the ANSI calls, so names are in the
// system's code page.
class SystemWalker : public DirectoryWalker {
 public:
  void List(const std::string& pattern, std::vector<DirEntry>* out) override {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    // No match and an unreadable directory look the same to the search: nothing is added.
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      DirEntry e;
      e.name = fd.cFileName;
      e.directory = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      e.reparsePoint = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      out->push_back(e);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  bool Identify(const std::string& directory, DirIdentity* out) override {
    // Windows opens a directory this way only with the backup flag. Access 0 is enough to read its
    // identity, and full sharing avoids blocking others who use it.
    HANDLE h = CreateFileA(directory.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != FALSE;
    CloseHandle(h);
    if (!ok) return false;
    out->volumeSerial = info.dwVolumeSerialNumber;
    // The index comes in two halves of 32 bits; the high one is widened before the shift so that
    // no bits are lost.
    out->fileIndex = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
  }
  bool PumpAndCancelled() override {
    // Messages are handled first, so that a cancel waiting in the queue is seen by the test that
    // follows.
    PumpMessages();
    return g.ctx && g.ctx->cancelRequested != 0;
  }
};

}  // namespace

std::string SearchForFile(uint32_t flags, const std::string& target) {
  SearchOptions options;
  options.directoryOnly = (flags & 0x01) != 0;
  options.everyMatch = (flags & 0x80) != 0;
  options.depthLimit = (flags >> 3) & 15;
  SystemWalker walker;
  std::string list;
  // With both bits set the target is one tree, split at its last backslash: "C:\A\X.TXT" searches
  // "C:\A" for "X.TXT". A target with no backslash, or with just one at its start, gives an empty
  // result.
  if ((flags & 0x06) == 0x06) {
    size_t slash = target.rfind('\\');
    if (slash == std::string::npos || slash == 0) return list;
    SearchDrivesForFile(walker, target.substr(0, slash), target.substr(slash + 1), options, &list);
    return list;
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    char root[4] = {letter, ':', '\\', 0};
    UINT kind = GetDriveTypeA(root);
    // Neither bit takes the fixed drives, 0x02 the network drives alone, and 0x04 both kinds.
    bool take = (kind == DRIVE_FIXED && !(flags & 0x02)) || (kind == DRIVE_REMOTE && (flags & 0x06));
    if (!take) continue;
    // GetDriveTypeA needs the trailing backslash, but the search adds its own, so it is cut off
    // here.
    root[2] = 0;
    // A cancel leaves out the remaining drives, but the matches found so far are still returned.
    if (!SearchDrivesForFile(walker, root, target, options, &list)) break;
    if (!options.everyMatch && !list.empty()) break;
  }
  return list;
}

// The task has to be finished when this returns, because f13 hands it pointers to its own local
// variables.
void RunBehindWait(const char* message, void (*task)(void*), void* user) {
  // A wait dialog that cannot be made still runs the task.
  if (!dialogs::RunWaitDialog(message, task, user)) task(user);
}

}  // namespace builtins
}  // namespace kest

// SearchForFile: flags; variable; name (or with flags 0x06 a directory and
// name); default; wait message. The search pumps messages and stops at a
// cancel.
extern "C" int32_t f13(contract::CompactDllCallParams* params) {
  std::string text = params->parameterString ? params->parameterString : "";
  std::string f[5];
  size_t at = 0;
  // Missing fields stay empty, and text after a fifth separator is dropped. When no separator is
  // left, at moves past the end and stops the loop.
  for (int i = 0; i < 5 && at <= text.size(); ++i) {
    size_t end = text.find('\x7f', at);
    if (end == std::string::npos) end = text.size();
    f[i] = text.substr(at, end - at);
    at = end + 1;
  }
  uint32_t flags = uint32_t(engine::ReadLong(f[0].c_str()));
  std::string list;
  // The wait message is passed over in a silent run and when one directory tree is searched.
  if (!f[4].empty() && !kest::Silent() && (flags & 0x06) != 0x06) {
    struct Search {
      uint32_t flags;
      const std::string* target;
      std::string* list;
    } search = {flags, &f[2], &list};
    kest::builtins::RunBehindWait(f[4].c_str(), [](void* user) {
      Search* s = static_cast<Search*>(user);
      *s->list = kest::builtins::SearchForFile(s->flags, *s->target);
    }, &search);
  } else {
    list = kest::builtins::SearchForFile(flags, f[2]);
  }
  // The default also applies when a cancel came before the first match.
  if (list.empty()) list = f[3];
  return kest::builtins::StoreVariable(f[1].c_str(), list.c_str()) ? 0 : 1;
}
