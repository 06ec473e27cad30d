// Rewrites a path in its long or its short form, component by component.
// The portable core asks the file system through a small table, so that a
// host table can test the walk over a fake tree.
#ifndef ENGINE_KEST_SYSTEM_PATH_CONVERT_H_
#define ENGINE_KEST_SYSTEM_PATH_CONVERT_H_

#include <stdint.h>

namespace kest {

constexpr uint32_t kConvertPathSize = 256;  // path buffer, NUL included

struct PathLookup {
  // The current directory as the system gives it; false when none.
  bool (*currentDirectory)(void* user, char* out, uint32_t size);
  // Looks up the entry that names exactly prefix: true with its long name
  // (longName, 260 bytes) and its short alternate name (shortName, 14
  // bytes, empty when the system keeps none).
  bool (*findEntry)(void* user, const char* prefix, char* longName, char* shortName);
  void* user;
};

// path: kConvertPathSize bytes, rewritten in place. A bare "X:" stays; a
// path without a backslash is taken relative to the current directory; a
// leading drive letter is upper-cased; the root is kept and every
// component that the file system knows is replaced by its long (toLong) or
// short name. Components that are not found, empty, "." or "..", or
// contain wildcards stay as they are. Returns false and leaves path as it
// was when the result would not fit.
bool ConvertPathNameWith(char* path, bool toLong, const PathLookup& lookup);

// Win32 tree only: the same over the real file system.
bool ConvertPathName(char* path, bool toLong);

}  // namespace kest

#endif  // ENGINE_KEST_SYSTEM_PATH_CONVERT_H_
