/*
 * Decides whether a new file may replace an existing one, by version numbers or by file date, and
 * carries out installs through the Windows version service. Version stamps come from the file or
 * from the caller and go to a shared rule that picks the winner; dates are brought to local DOS
 * form so that they compare with the stamps kept in records. The install side adapts names and
 * folders to the target before it calls the service, and reports in the service's own result bits.
 * Version blocks that fit are read into the engine-wide work buffer, so its earlier contents are
 * lost.
 */
#include "engine/kest/install/file_versions.h"

#include <stdlib.h>

#include "engine/kest/log/install_log.h"
#include "engine/kest/install/file_helpers.h"

namespace kest {
namespace {

// Shares reading and writing, so that a file another program holds open for writing can still be
// dated. False covers a file that cannot be opened as well as a time that DOS form cannot hold,
// and CheckFileDateTime then lets the install go ahead.
bool LocalDosTime(const char* path, WORD* date, WORD* time) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME write, local;
  bool ok = GetFileTime(h, nullptr, nullptr, &write) && FileTimeToLocalFileTime(&write, &local) &&
            FileTimeToDosDateTime(&local, date, time);
  CloseHandle(h);
  return ok;
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// mingw declares the version service's text arguments without const.
char* Text(const char* s) { return const_cast<char*>(s); }

DWORD Install(DWORD flags, const char* sourceName, const char* destinationName,
              const char* sourceDirectory, const char* destinationDirectory,
              const char* currentDirectory, char* temporaryName, UINT* temporaryLength) {
  return VerInstallFileA(flags, Text(sourceName), Text(destinationName), Text(sourceDirectory),
                         Text(destinationDirectory), Text(currentDirectory), temporaryName,
                         temporaryLength);
}

}  // namespace

int32_t ReadFileVersion(const char* path, VersionStamp* stamp) {
  *stamp = VersionStamp();
  // Set before the version lookup, so the flag is filled in even when the function returns 1.
  stamp->isWin32Executable = uint32_t(IsWin32Executable(path));
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0) return 1;
  // A block larger than the work buffer is read whole into memory of its
  // own: a cut block would lose the values behind the cut.
  uint8_t* block = size <= kWorkBufferSize ? WorkBuffer() : static_cast<uint8_t*>(malloc(size));
  if (!block) return 1;
  int32_t result = 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The fixed block must be present and at least as long as the structure; a shorter one counts as
  // no version information.
  if (GetFileVersionInfoA(path, 0, size, block) &&
      VerQueryValueA(block, "\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
      length >= sizeof(VS_FIXEDFILEINFO)) {
    stamp->versionMS = fixed->dwFileVersionMS;
    stamp->versionLS = fixed->dwFileVersionLS;
    stamp->versionOS = fixed->dwFileOS;
    stamp->versionType = fixed->dwFileType;
    stamp->versionSubtype = fixed->dwFileSubtype;
    DWORD* translation = nullptr;
    // The translation is optional: without it the result is still 0 and the field keeps its
    // default. Of a table with several languages just the first four bytes are taken.
    if (VerQueryValueA(block, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                       &length) &&
        translation && length >= 4)
      stamp->translation = *translation;
    result = 0;
  }
  // The pointer tells the two cases apart: the work buffer is shared and must not be freed, a
  // block of its own must be.
  if (block != WorkBuffer()) free(block);
  return result;
}

int32_t CompareFileVersions(const char* newPath, const char* existingPath,
                            const VersionStamp* newStamp, bool numbersOnly) {
  VersionStamp existing, incoming;
  if (ReadFileVersion(existingPath, &existing) != 0) return 1;
  if (newStamp) {
    incoming = *newStamp;
    // The executable flag is taken from the existing file, so that both stamps agree on it when
    // the caller supplies the numbers.
    incoming.isWin32Executable = existing.isWin32Executable;
  } else if (ReadFileVersion(newPath, &incoming) != 0) {
    return 1;
  }
  return NewVersionWins(incoming, existing, numbersOnly) ? 1 : 0;
}

int32_t FindVersionTarget(const char* sourcePath, DWORD flags, const char* fileName,
                          const char* windowsDirectory, const char* applicationDirectory,
                          char* currentDirectory, UINT currentLength,
                          char* destinationDirectory, UINT destinationLength) {
  // Both results start as empty strings, so they stay readable when the service fills in nothing.
  currentDirectory[0] = destinationDirectory[0] = '\0';
  VerFindFileA(flags, Text(fileName), Text(windowsDirectory), Text(applicationDirectory),
               currentDirectory,
               &currentLength, destinationDirectory, &destinationLength);
  return IsWin32Executable(sourcePath);
}

DWORD VersionInstallFile(int32_t isExecutable, DWORD flags, const char* sourceName,
                         const char* destinationName, const char* sourceDirectory,
                         const char* destinationDirectory, const char* currentDirectory,
                         char* temporaryName, UINT temporaryLength) {
  temporaryName[0] = '\0';
  InstallPath source, destination, current;
  // Files that are not Win32 executables go to the service with their folders in short form. An
  // empty current directory is passed on empty instead of being converted.
  if (!isExecutable) {
    ShortPathOf(sourceDirectory, &source);
    ShortPathOf(destinationDirectory, &destination);
    if (*currentDirectory) ShortPathOf(currentDirectory, &current);
    return Install(flags, sourceName, destinationName, source.c_str(), destination.c_str(),
                   current.c_str(), temporaryName, &temporaryLength);
  }
  InstallPath target;
  if (!target.Assign(destinationDirectory) || !target.AppendChar('\\') ||
      !target.Append(destinationName))
    return kVifAccessViolation;
  // An existing target is addressed by its short file name, the part behind the last backslash of
  // its short path, while the folders keep the form the caller gave.
  if (Exists(target.c_str())) {
    InstallPath shortTarget;
    ShortPathOf(target.c_str(), &shortTarget);
    const char* shortName = shortTarget.c_str() + LastBackslash(shortTarget.c_str()) + 1;
    return Install(flags, sourceName, shortName, sourceDirectory, destinationDirectory,
                   currentDirectory, temporaryName, &temporaryLength);
  }
  char temp[kInstallPathSize];
  if (!MakeTempName(temp, target.c_str())) return kVifAccessViolation;
  const char* tempName = temp + LastBackslash(temp) + 1;
  DWORD r = Install(flags, sourceName, tempName, sourceDirectory, destinationDirectory,
                    currentDirectory, temporaryName, &temporaryLength);
  // The temporary-file bit alone is no failure: 0x01 masks to 0 and the file is moved into place,
  // while 0x04 stays non-zero and nothing is moved. After a failed move the temporary copy is
  // deleted and the result reads as in use.
  if ((r & ~kVifTempFile) == 0 && !MoveFileA(temp, target.c_str())) {
    DeleteFileA(temp);
    r |= kVifFileInUse;
  }
  return r;
}

int32_t CheckFileDateTime(const char* destination, const char* source, bool isUrl,
                          bool sharedLogging, const InstallRecord& record) {
  WORD existingDate, existingTime;
  if (!LocalDosTime(destination, &existingDate, &existingTime)) return 0;
  WORD newDate = record.fileDate, newTime = record.fileTime;
  // A path source is dated by the file itself, which takes precedence over the stamp in the
  // record. A URL cannot be opened as a file, so there the record's date has to serve.
  if ((record.flags & InstallFileFlags::kSourcePath) && !isUrl) {
    if (!LocalDosTime(source, &newDate, &newTime)) return 0;
  } else if (isUrl && record.fileDate == 0) {
    return 0;
  }
  if (!DateRuleRefuses(record.flags & kDateRuleMask, existingDate, existingTime, newDate, newTime))
    return 0;
  LogDateTimeRefused(destination, sharedLogging);
  return 1;
}

}  // namespace kest
