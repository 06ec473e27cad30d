// The system primitives the built-ins of this folder use. They stand in
// for the shared engine primitives (free space, cluster size, path forms,
// Windows version, registry text) until those are linked; each has the
// contract the shared one keeps, so that callers need no change then.
#ifndef ENGINE_KEST_BUILTINS_SYSTEM_PIECES_H_
#define ENGINE_KEST_BUILTINS_SYSTEM_PIECES_H_

#include <windows.h>

#include <stdint.h>

namespace kest {
namespace builtins {

// Free kilobytes of drive letter `drive` for the caller; 0 when it cannot
// be read; at most 0xFFFFFFFF (4 TB and more saturate).
uint32_t FreeDiskSpaceKb(char drive);

// Bytes per sector times sectors per cluster of `drive`; 0 when unreadable.
uint32_t DriveClusterBytes(char drive);

// The long (true) or short form of an existing path into out; false when
// the system gives none or it does not fit.
bool ConvertPath(bool longForm, const char* path, char* out, uint32_t size);

struct VersionFlags {
  bool winNT, win9x, win98, winNT5, newShell;
};
VersionFlags ReadVersionFlags();

// The value of root\key\valueName as text (see registry_text.h); false when
// the key or value is missing or of another type.
bool ReadRegistryValueText(HKEY root, const char* key, const char* valueName, char* out,
                           uint32_t size);

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_SYSTEM_PIECES_H_
