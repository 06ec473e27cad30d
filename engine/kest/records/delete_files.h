// The file-pattern walker of Delete Files and of the attribute built-in.
#ifndef ENGINE_KEST_RECORDS_DELETE_FILES_H_
#define ENGINE_KEST_RECORDS_DELETE_FILES_H_

#include <stdint.h>

namespace kest {

constexpr uint8_t kDeleteInTestMode = 0x01;
constexpr uint8_t kDeleteWildcard = 0x02;   // no effect on deleting
constexpr uint8_t kDeleteRemoveDirectories = 0x04;
constexpr uint8_t kDeleteSubdirectories = 0x08;

// Walks the entries that match pattern (an expanded path whose last
// component may hold wildcards). deleteMode 1: every matching file loses
// its attributes, gets a numbered backup when BACKUPDIR is not empty and
// is deleted; a file whose backup failed stays. deleteMode 0: every
// matching entry whose name does not begin with "." gets the archive
// attribute (not with flag 0x10) plus read-only 0x01, hidden 0x02, system
// 0x04. Flag 0x08 walks subdirectories with the same last component, never
// into a reparse point; with deleteMode 1 and flag 0x04 each walked
// subdirectory is removed when it is then empty.
void DeleteFiles(const char* pattern, uint8_t flags, int deleteMode);

// The guard of a recursive delete, on the full long path of the pattern's
// directory: true when it is a drive or share root, the Windows or system
// directory or one of their parents.
bool RefuseRecursiveDelete(const char* pattern);

}  // namespace kest

#endif  // ENGINE_KEST_RECORDS_DELETE_FILES_H_
