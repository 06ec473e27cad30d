// The Install File record (opcodes 0x00 package entry, 0x12 path, URL or
// wildcard): decides whether the file is installed (date rule, version
// rule, an identical copy), gets its data into a temporary file beside the
// destination, replaces the destination (directly, through the version
// service, or at the next restart when it is in use), keeps a numbered
// backup, counts shared DLLs, queues self-registration, shows progress and
// logs. Its outcome goes to INSTALL_RESULT: "" installed or no decision,
// "E" an existing file kept (date rule 0x18), "D" refused by the date rule,
// "V" refused by the version service, "I" in use (scheduled or left out).
#ifndef ENGINE_KEST_INSTALL_INSTALL_FILE_H_
#define ENGINE_KEST_INSTALL_INSTALL_FILE_H_

#include <stdint.h>

#include "engine/kest/install/install_record.h"

namespace kest {

// The record at the instruction pointer. 0 continue, -2 abort the run.
int32_t InstallFileOrWildcard();

// One directory level of a wildcard copy: every file matching pattern is
// installed under destination (already expanded) followed by the part of
// its path behind baseLength; with Subdirectories the levels below follow.
// Found names are data and are never expanded. 0 or -2.
int32_t InstallWildcardSource(const InstallRecord& record, const char* destination,
                              const char* pattern, uint32_t baseLength);

// One file. destination and source: already expanded (a wildcard's found
// file), or null to expand the record's own texts. 0 or -2.
int32_t InstallFileRecord(const InstallRecord& record, const char* destination,
                          const char* source);

// Decodes the Install File record at p inside the loaded script with the
// chosen language; false when it does not frame.
bool DecodeScriptInstallRecord(const uint8_t* p, InstallRecord* out);

// Registers the executor of opcodes 0x00 and 0x12.
void RegisterInstallFileExecutors();

}  // namespace kest

#endif  // ENGINE_KEST_INSTALL_INSTALL_FILE_H_
