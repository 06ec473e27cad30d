// The package form of the Install File record (opcode 0x00): one entry of
// the package written to its destination, with the progress dialog and its
// status line. Version and date rules, backups, the replacement of files in
// use, shared-DLL counts, self-registration and the install log belong to
// the full record and are not done here.
#ifndef ENGINE_KEST_DLL_INSTALL_ENTRY_H_
#define ENGINE_KEST_DLL_INSTALL_ENTRY_H_

#include <stdint.h>

namespace kest {

constexpr uint32_t InstallRecordFixedSize() { return 43; }

// The patch source string of the record at `record`; null when the record
// does not frame inside the script.
const char* InstallRecordPatchSource(const uint8_t* record);

// Makes the executor the one of opcode 0x00.
void RegisterInstallEntryExecutor();

}  // namespace kest

#endif  // ENGINE_KEST_DLL_INSTALL_ENTRY_H_
