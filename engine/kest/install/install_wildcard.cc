// Wildcard and directory copies of the Install File record. The record's
// destination is expanded once; each found file's part behind the pattern's
// folder is appended as it stands, since found names are data and a "%" in
// them must not reach the variable expander. A join that does not fit is
// refused, never cut.
#include <windows.h>

#include "engine/core/variables.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/install/install_file.h"
#include "engine/kest/install/install_steps.h"

namespace kest {
namespace {

bool Stopped() { return CopyStopped(); }

}  // namespace

int32_t InstallWildcardSource(const InstallRecord& record, const char* destination,
                              const char* pattern, uint32_t baseLength) {
  int32_t slash = LastBackslash(pattern);
  if (slash < 0) return RefusePath(pattern);
  InstallPath folder;
  folder.AppendN(pattern, uint32_t(slash) + 1);

  bool emptyLevel = false;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    emptyLevel = true;
    InstallRecord built = record;
    built.patchSource = "";
    do {
      if (Stopped()) break;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      emptyLevel = false;
      InstallPath path, target;
      if (!path.Assign(folder.c_str()) || !path.Append(found.cFileName) ||
          !JoinWildcardDestination(destination, path.c_str(), baseLength, &target)) {
        FindClose(search);
        return RefusePath(path.c_str());
      }
      int32_t r = InstallFileRecord(built, target.c_str(), path.c_str());
      if (r != 0) {
        FindClose(search);
        return r;
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }

  if (record.flags & InstallFileFlags::kSubdirectories) {
    InstallPath all;
    if (!all.Assign(folder.c_str()) || !all.Append("*.*")) return RefusePath(folder.c_str());
    search = FindFirstFileA(all.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (Stopped()) break;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || found.cFileName[0] == '.')
          continue;
        emptyLevel = false;
        InstallPath below;
        if (!SubdirectoryPattern(pattern, found.cFileName, &below)) {
          FindClose(search);
          return RefusePath(folder.c_str());
        }
        int32_t r = InstallWildcardSource(record, destination, below.c_str(), baseLength);
        if (r != 0) {
          FindClose(search);
          return r;
        }
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
  }

  if (emptyLevel && g.runMode != kRunTest) {
    // Only . and .. were found: an empty source folder gives an empty
    // destination folder.
    InstallPath empty;
    if (!empty.Assign(destination) || !empty.Append(pattern + baseLength))
      return RefusePath(destination);
    CreateDirectoryChain(empty.c_str());
  }
  return 0;
}

}  // namespace kest
