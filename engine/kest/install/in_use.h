// Files in use: the question what to do with one, and their replacement at
// the next restart (move-on-reboot on NT, WININIT.INI on 9x, the
// _MSSETUP.BAT batch under Win32s); and the system's shared-DLL counts.
#ifndef ENGINE_KEST_INSTALL_IN_USE_H_
#define ENGINE_KEST_INSTALL_IN_USE_H_

#include <stdint.h>

namespace kest {

// With inUse, no cancel requested and in-use files not scheduled by the
// package (HeaderFlags bit 13 clear): message 22 with Abort, Retry and
// Ignore. Retry returns 1. Abort requests a cancel with the message as the
// run's error text; Ignore marks the record's file as left out. A silent
// run answers Abort. 0 in every case but Retry.
int32_t AskFileInUse(const char* path, bool inUse);

// Results of ReplaceFileAtRestart.
enum RestartResult : int32_t {
  kNotScheduled = 0,
  kScheduled = 1,
  kScheduleAbort = -2,
};
// Schedules source to replace destination at the next restart, when the
// package asks for that (HeaderFlags bit 13). compareVersions: only when
// the source's version wins; sourceIsPath: the source is the user's file
// and is first copied beside the destination (that copy failing shows
// message 26 and returns -2; cut short, nothing is scheduled). A store that
// cannot be written is not scheduled and RESTART stays as it was.
int32_t ReplaceFileAtRestart(bool compareVersions, bool sourceIsPath, const char* source,
                             const char* destination);

// Counts path in HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs
// (by its long form): a shared file gets count + 1, and 2 when it existed
// without a count; a file that is not shared but has a count gets the log
// line "Shared DLL counter ignored:". Nothing in test mode; failures are
// silent.
void UpdateSharedDllCount(const char* path, bool existed, bool notShared);

}  // namespace kest

#endif  // ENGINE_KEST_INSTALL_IN_USE_H_
