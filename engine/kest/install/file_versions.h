// Version and date decisions on files, and installation through the
// system's version-aware installation service.
#ifndef ENGINE_KEST_INSTALL_FILE_VERSIONS_H_
#define ENGINE_KEST_INSTALL_FILE_VERSIONS_H_

#include <windows.h>

#include <stdint.h>

#include "engine/kest/install/install_record.h"
#include "engine/kest/install/install_rules.h"

namespace kest {

// 0 with stamp filled from the file's fixed version information; 1 when the
// file has none that can be read. A version block of any size is read
// whole.
int32_t ReadFileVersion(const char* path, VersionStamp* stamp);

// 1 to install the new file, 0 to keep the existing one. newStamp null:
// read from newPath. An existing file without version information is
// always replaced.
int32_t CompareFileVersions(const char* newPath, const char* existingPath,
                            const VersionStamp* newStamp, bool numbersOnly);

// The version service's find operation with all but sourcePath; returns
// IsWin32Executable(sourcePath).
int32_t FindVersionTarget(const char* sourcePath, DWORD flags, const char* fileName,
                          const char* windowsDirectory, const char* applicationDirectory,
                          char* currentDirectory, UINT currentLength,
                          char* destinationDirectory, UINT destinationLength);

// Installs through the version service: the result bits of VerInstallFileA.
// A Win32 executable whose target is missing goes in under a temporary name
// and is moved to the target; a failed move adds 0x80 (in use).
DWORD VersionInstallFile(int32_t isExecutable, DWORD flags, const char* sourceName,
                         const char* destinationName, const char* sourceDirectory,
                         const char* destinationDirectory, const char* currentDirectory,
                         char* temporaryName, UINT temporaryLength);
constexpr DWORD kVifTempFile = 0x01;
constexpr DWORD kVifSrcOld = 0x04;
constexpr DWORD kVifDiffLang = 0x08;
constexpr DWORD kVifFileInUse = 0x80;
constexpr DWORD kVifAccessViolation = 0x200;

// The date rule of record against the existing destination: 1 refuses
// (with the log lines), 0 installs. The new stamp is the record's, or the
// source file's for a path source; a missing destination or source, or a
// URL record without a date, installs.
int32_t CheckFileDateTime(const char* destination, const char* source, bool isUrl,
                          bool sharedLogging, const InstallRecord& record);

}  // namespace kest

#endif  // ENGINE_KEST_INSTALL_FILE_VERSIONS_H_
