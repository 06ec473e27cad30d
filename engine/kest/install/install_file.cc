/*
 * Runs one Install File record of the script, from decoding to the finished file, its log entry
 * and its shared-DLL count. A record first passes the checks that may skip it (same contents,
 * version, overwrite and date rules); then its data are extracted, downloaded or copied into a
 * temporary file, patched if asked, and put in place either through the version service or by a
 * plain replace. One run structure carries paths, flags, checksums and outcomes between the steps.
 * Results are 0 to go on with the script and negative to stop it, while INSTALL_RESULT holds a
 * letter for files not installed normally.
 */
#include "engine/kest/install/install_file.h"

#include <windows.h>

#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/builtins/download.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/package_access.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/dll/pump.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/install/file_versions.h"
#include "engine/kest/install/in_use.h"
#include "engine/kest/install/install_steps.h"
#include "engine/kest/log/install_log.h"
#include "engine/kest/logic/message_style.h"
#include "engine/kest/system/file_primitives.h"
#include "engine/kest/system/windows_version.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace {

namespace F = InstallFileFlags;

constexpr uint8_t kScriptLogOff = 0x40;  // script header flag: no install log
constexpr DWORD kVffIsSharedFile = 0x1;
constexpr DWORD kViffForceInstall = 0x1;
constexpr DWORD kViffDontDeleteOld = 0x2;

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
bool IsDirectory(const char* path) {
  DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Just the text is lowered, so the prefix must be given in lower case. A text shorter than the
// prefix fails at its terminating zero and is not read further.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = *text, b = *prefix;
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

bool RunStopped() { return CopyStopped(); }

// Everything one file's run keeps between its steps.
struct FileRun {
  // Borrowed from the caller; the record must outlive the run.
  const InstallRecord* record;
  uint16_t flags;
  bool test;          // test mode and not a helper file: nothing changes
  // The version decision is made once from the record's numbers, and the file then goes through
  // PlainPath instead of the version service.
  bool numbersOnly;
  bool backups;
  // The data come from the web, not from the package. This is separate from isUrl, which marks a
  // path source whose address is given in the record.
  bool webDownload;
  bool isUrl = false;
  // The first is taken for the destination as the record names it and goes to the log; the second
  // is taken just before replacing, after VersionPath may have changed the folder, and goes to the
  // shared count.
  bool existedFirst = false, existedSecond = false;
  bool sharedCounted;  // SharedFile on the 4.0 shell or later
  // The size used for progress and the log: the record's file size, unless KESTCURFILEBAR
  // overrides it.
  int32_t sizeFigure;
  uint32_t crc;        // for the log: dataCrc, or what the extraction reported
  uint32_t copiedCrc = 0, copiedSize = 0;
  bool copiedFromPath = false;
  InstallPath destination;
  InstallPath source;   // SourcePath records: the expanded source
  char dataPath[kInstallPathSize] = "";  // the file that holds the new data
  char testTemp[kInstallPathSize] = "";  // test mode's "QMD" file
  char backup[kInstallPathSize] = "";    // kept backup, or empty
  uint32_t backupCrc = 0, backupSize = 0;
  // Points at the data file that waits for the restart, or is null. It is not a copy, so the
  // buffer behind it must stay unchanged until CommonEnd has written the log.
  const char* pendingFile = nullptr;
  bool leftOut = false;    // in use and not scheduled: the log says so
  bool blankDue = false;   // a version refusal's blank before the entry
};

bool Has(const FileRun& run, uint16_t flag) { return (run.flags & flag) != 0; }

void SetResult(const char* value) { seam::SetVariable("INSTALL_RESULT", value); }

// Progress dialog and status line (verb, description, destination).
void ShowStatus(const FileRun& run, bool skipped) {
  if (Has(run, F::kQuiet) || Silent()) return;
  OpenProgressDialog();
  const char* verb = skipped                           ? StandardMessage(14, "Skipping ")
                     : (run.isUrl || run.webDownload) ? StandardMessage(13, "Downloading ")
                                                      : StandardMessage(3, "Copying ");
  contract::BoundedString<768> status;
  status.Append(verb);
  char description[kInstallPathSize];
  engine::ExpandVariables(description, run.record->description, sizeof description);
  // A record without a description shows a generic word instead, so the line is never left with a
  // bare verb.
  status.Append(description[0] ? description : StandardMessage(4, "file"));
  status.Append(":\n");
  status.Append(run.destination.c_str());
  SetStatusText(status.c_str());
  PumpMessages();
}

// A record that installs nothing still counts a shared file, queues its
// self-registration and advances the progress.
int32_t FinishSkipped(FileRun& run) {
  ShowStatus(run, true);
  if (run.testTemp[0]) DeleteFileA(run.testTemp);
  if (run.sharedCounted) {
    if (!Has(run, F::kHelperFile))
      WriteFileLogEntry(run.destination.c_str(), run.existedFirst, run.record->dataCrc,
                        run.sizeFigure, nullptr);
    UpdateSharedDllCount(run.destination.c_str(), true, false);
  }
  if (Has(run, F::kQueueSelfRegister) && g.runMode != kRunTest)
    seam::QueueSelfRegistration(run.destination.c_str());
  // The progress total includes this file, so its size is added although no byte was moved;
  // otherwise the bar would fall short by that amount.
  if (Ctx().headerFlags & layout::HeaderFlags::kCountInflatedBytes)
    Ctx().progressBytes += run.sizeFigure;
  return 0;
}

// The checksum routine carries its state from block to block: it is first called with null and
// length 0, and the value returned for the last block stands for the whole file. A file that
// cannot be opened gives 0, the same as an empty one. The work buffer is overwritten.
uint32_t FileCrc(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  StubContext& c = Ctx();
  uint32_t crc = 0;
  if (c.crc32) c.crc32(nullptr, 0);
  DWORD got = 0;
  while (ReadFile(h, WorkBuffer(), kWorkBufferSize, &got, nullptr) && got)
    if (c.crc32) crc = c.crc32(WorkBuffer(), got);
  CloseHandle(h);
  return crc;
}

// Returns -1 when the attributes cannot be read, which no real length equals. Both halves are
// joined, so high 1 and low 0 give 4294967296 and not 0.
int64_t FileLength(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &a)) return -1;
  return int64_t(uint64_t(a.nFileSizeHigh) << 32 | a.nFileSizeLow);
}

// The access test of NT: read and write attributes on the destination.
bool AccessDenied(const char* path) {
  if (!WindowsVersion().WinNT) return false;
  DWORD needed = 0;
  SECURITY_INFORMATION what =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  // Each failure to carry out the test counts as not denied; a real obstacle then shows up when
  // the file is replaced.
  if (!GetFileSecurityA(path, what, WorkBuffer(), kWorkBufferSize, &needed)) return false;
  // AccessCheck accepts just an impersonation token, so the thread impersonates its own process
  // for the test. RevertToSelf must follow on each path after this point.
  if (!ImpersonateSelf(SecurityImpersonation)) return false;
  bool denied = false;
  HANDLE token;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    GENERIC_MAPPING mapping = {};
    PRIVILEGE_SET privileges;
    DWORD privilegesLength = sizeof privileges, granted = 0;
    BOOL status = FALSE;
    // The requested rights are specific ones, not generic, so the empty mapping is sufficient. The
    // descriptor still lies in the work buffer, which must not be reused before this call.
    if (AccessCheck(reinterpret_cast<PSECURITY_DESCRIPTOR>(WorkBuffer()), token,
                    FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, &mapping, &privileges,
                    &privilegesLength, &granted, &status))
      denied = !status;
    CloseHandle(token);
  }
  RevertToSelf();
  return denied;
}

// Backs up `file` when backups are on. False when the backup was cut short:
// the record then ends before the destination is touched.
bool TakeBackup(FileRun& run, const char* file) {
  run.backup[0] = '\0';
  if (!run.backups || Has(run, F::kHelperFile)) return true;
  char name[kInstallPathSize];
  // The copy routine writes the name of the backup back into its source argument, so it gets a
  // buffer of its own and not the caller's path.
  lstrcpynA(name, file, sizeof name);
  if (CopyOrBackupFile(name, nullptr, true, 0, false, &run.backupCrc, &run.backupSize) !=
      kCopyDone)
    return true;  // nothing to back up, or no room: no backup is recorded
  if (RunStopped()) return false;
  lstrcpynA(run.backup, name, sizeof run.backup);
  return true;
}

void DropBackup(FileRun& run) {
  if (run.backup[0]) DeleteFileA(run.backup);
  run.backup[0] = '\0';
}

// For a path source dataPath is the user's own file, which must survive the install; in the other
// cases it is a temporary file of this run.
void DeleteData(FileRun& run) {
  if (run.dataPath[0] && !Has(run, F::kSourcePath)) DeleteFileA(run.dataPath);
}

int32_t CommonEnd(FileRun& run) {
  StubContext& c = Ctx();
  // A version-checked path source never passes the counted copy in PlainPath, so its size is added
  // to the progress here.
  if (Has(run, F::kVersionCheck) && Has(run, F::kSourcePath)) c.progressBytes += run.sizeFigure;
  if (WindowsVersion().NewShell)
    UpdateSharedDllCount(run.destination.c_str(), run.existedSecond, !Has(run, F::kSharedFile));
  if (run.blankDue) WriteLogText(" ");
  if (Has(run, F::kQueueSelfRegister) && g.runMode != kRunTest)
    seam::QueueSelfRegistration(run.destination.c_str());
  if (!Has(run, F::kHelperFile)) {
    if (run.leftOut)
      LogInUseNotCopied(run.destination.c_str());
    else
      WriteFileLogEntry(run.destination.c_str(), run.existedFirst, run.crc, run.sizeFigure,
                        run.pendingFile);
    if (run.backup[0]) {
      // The backup is dropped when the new data have the same length and checksum as the old file.
      // The values measured while copying are preferred, because the record's figures need not
      // describe a path source.
      uint32_t newSize = run.copiedFromPath ? run.copiedSize : uint32_t(run.sizeFigure);
      uint32_t newCrc = run.copiedFromPath ? run.copiedCrc : run.crc;
      if (newSize == run.backupSize && newCrc == run.backupCrc && !run.leftOut)
        DropBackup(run);  // nothing changed
      else
        LogBackupCopy(run.backup);
    }
  }
  return 0;
}

// In use after the replace attempts: scheduled for the restart or left out.
int32_t InUseOutcome(FileRun& run, bool compareVersions, const char* data) {
  // The copy beside the destination is asked for just on the version path with a path source.
  // PlainPath has a temporary file of its own by then and passes compareVersions as false, so no
  // versions are compared again.
  int32_t r = ReplaceFileAtRestart(compareVersions, compareVersions && Has(run, F::kSourcePath),
                                   data, run.destination.c_str());
  if (r < 0) return r;
  SetResult("I");
  if (r == kScheduled) {
    run.pendingFile = data;
  } else {
    run.leftOut = true;
  }
  return r;
}

int32_t VersionPath(FileRun& run) {
  InstallPath fileName, directory;
  // For C:\APP\X.DLL the last backslash is at index 6, which gives the folder C:\APP and the name
  // X.DLL. Without a backslash the index is -1: the folder is empty and the whole text is the
  // name.
  int32_t slash = LastBackslash(run.destination.c_str());
  fileName.Assign(run.destination.c_str() + slash + 1);
  directory.AppendN(run.destination.c_str(), slash < 0 ? 0 : uint32_t(slash));
  char windowsDir[256] = "", systemDir[256] = "";
  GetWindowsDirectoryA(windowsDir, sizeof windowsDir);
  GetSystemDirectoryA(systemDir, sizeof systemDir);
  // Just the Windows and system folders themselves count as shared, not the folders below them.
  bool shared = lstrcmpiA(directory.c_str(), windowsDir) == 0 ||
                lstrcmpiA(directory.c_str(), systemDir) == 0;
  char current[260], target[260];
  int32_t exe = FindVersionTarget(run.dataPath, shared ? kVffIsSharedFile : 0, fileName.c_str(),
                                  directory.c_str(), directory.c_str(), current, sizeof current,
                                  target, sizeof target);
  DWORD flags = kViffDontDeleteOld;
  // For a private folder the answer of the find operation is replaced by that folder, so the file
  // goes exactly where the record says and an old copy elsewhere is left alone.
  if (!shared) {
    lstrcpynA(current, directory.c_str(), sizeof current);
    lstrcpynA(target, directory.c_str(), sizeof target);
  } else {
    if (lstrcmpiA(current, directory.c_str()) == 0 && Has(run, F::kSourcePath)) current[0] = 0;
    if (WindowsVersion().WinNT && !exe && lstrcmpiA(target, systemDir) == 0 &&
        lstrcmpiA(current, systemDir) == 0)
      current[0] = 0;
    flags = 0;
    if (lstrcmpiA(target, windowsDir) == 0) {
      InstallPath parent;
      parent.Assign(windowsDir);
      // Tests whether the system folder lies directly under the Windows folder. C:\WINDOWS with a
      // backslash has 11 characters; C:\WINDOWS\SYSTEM32 agrees in these 11 and has its last
      // backslash at index 10, which is 11 - 1. A system folder two levels down fails the second
      // test.
      bool parentOfSystem = parent.AppendChar('\\') &&
                            CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, systemDir,
                                           int(parent.length()), parent.c_str(),
                                           int(parent.length())) == CSTR_EQUAL &&
                            LastBackslash(systemDir) == int32_t(parent.length()) - 1;
      if (!parentOfSystem) flags = kViffDontDeleteOld;
    }
    if (Has(run, F::kKeepOldCopies)) flags = kViffDontDeleteOld;
  }
  InstallPath destination;
  if (!destination.Assign(target) || !destination.AppendChar('\\') ||
      !destination.Append(fileName.c_str())) {
    DeleteData(run);
    return RefusePath(target);
  }
  // The service may choose another folder than the record did, so from here on the log, the count
  // and the messages use the real target.
  run.destination.Assign(destination.c_str());
  InstallPath oldCopy;
  // The copy that gets replaced may lie in another folder than the target. That one has to be
  // backed up and freed of its read-only attribute.
  if (current[0]) {
    if (!oldCopy.Assign(current) || !oldCopy.AppendChar('\\') || !oldCopy.Append(fileName.c_str()))
      oldCopy.Assign(run.destination.c_str());
  } else {
    oldCopy.Assign(run.destination.c_str());
  }
  SetFileAttributesA(oldCopy.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!TakeBackup(run, oldCopy.c_str())) {
    DeleteData(run);
    return 0;
  }

  InstallPath sourceDir;
  int32_t dataSlash = LastBackslash(run.dataPath);
  sourceDir.AppendN(run.dataPath, dataSlash < 0 ? 0 : uint32_t(dataSlash));
  // A bare drive such as C: would mean the current directory on that drive, so the root gets its
  // backslash back.
  if (sourceDir.length() == 2 && sourceDir.c_str()[1] == ':') sourceDir.AppendChar('\\');
  const char* dataName = run.dataPath + dataSlash + 1;
  run.existedSecond = Exists(run.destination.c_str());

  // Deletes the temporary file that the service left in the target folder. It has to run after
  // each call, because the next attempt overwrites both the result bits and the name.
  auto dropTemp = [&](DWORD r, const char* tempName) {
    if (!(r & kVifTempFile) || !tempName[0]) return;
    InstallPath left;
    left.Append(target);
    if (tempName[0] != '\\') left.AppendChar('\\');
    if (left.Append(tempName)) DeleteFileA(left.c_str());
  };
  DWORD r;
  for (;;) {
    char tempName[260];
    r = VersionInstallFile(exe, flags, dataName, fileName.c_str(), sourceDir.c_str(), target,
                           current, tempName, sizeof tempName);
    dropTemp(r, tempName);
    // A difference in language alone does not stop the install: the call is repeated with force.
    // An older source or a file in use is not forced.
    if ((r & kVifDiffLang) && !(r & kVifSrcOld) && !(r & kVifFileInUse)) {
      r = VersionInstallFile(exe, flags | kViffForceInstall, dataName, fileName.c_str(),
                             sourceDir.c_str(), target, current, tempName, sizeof tempName);
      dropTemp(r, tempName);
    }
    // Access refused on an existing ordinary file is treated as in use, so that the user can retry
    // or the file can be scheduled. A directory of that name, or a missing target, stays an access
    // failure.
    if ((r & kVifAccessViolation) && Exists(run.destination.c_str()) &&
        !IsDirectory(run.destination.c_str()))
      r |= kVifFileInUse;
    if (AskFileInUse(run.destination.c_str(), (r & kVifFileInUse) != 0) != 1) break;
  }

  bool keepData = false;
  // The temporary-file bit may accompany a success, so it is masked out before the result is
  // judged.
  if ((r & ~kVifTempFile) == 0) {
    // installed
  } else if (r & kVifFileInUse) {
    int32_t outcome = InUseOutcome(run, true, run.dataPath);
    if (outcome < 0) {
      DeleteData(run);
      DropBackup(run);
      return outcome;
    }
    // A scheduled replacement may read the data file at the next restart, so it must not be
    // deleted now.
    keepData = outcome == kScheduled;
    DropBackup(run);
  } else {
    SetResult("V");
    LogVersionRefused();
    // The blank line after a refusal is owed just when the file is not a counted shared one;
    // CommonEnd writes it before the file's entry.
    run.blankDue = !run.sharedCounted;
    DropBackup(run);
  }
  if (!keepData) DeleteData(run);
  return CommonEnd(run);
}

int32_t PlainPath(FileRun& run) {
  const InstallRecord& rec = *run.record;
  run.existedSecond = Exists(run.destination.c_str());
  // Test mode ends before the first change to the disk, but still goes through the common end for
  // its log entry.
  if (run.test) {
    if (run.testTemp[0]) DeleteFileA(run.testTemp);
    return CommonEnd(run);
  }
  if (!TakeBackup(run, run.destination.c_str())) {
    DeleteData(run);
    return 0;
  }
  char temp[kInstallPathSize];
  if (Has(run, F::kSourcePath)) {
    // The new data are first collected beside the destination, so the old file stays untouched
    // until they are complete and the final move stays within one folder.
    if (!MakeTempName(temp, run.destination.c_str())) {
      DropBackup(run);
      return RefusePath(run.destination.c_str());
    }
    StubContext& c = Ctx();
    if (run.isUrl) {
      int32_t r = DownloadFile(run.source.c_str(), temp, run.sizeFigure, run.sizeFigure,
                               rec.fileDate, rec.fileTime, nullptr);
      if (r == 0 && !RunStopped() && rec.dataCrc != 0) {
        // The record names the data it expects: anything else that comes
        // from the address is not installed.
        if (FileLength(temp) != int64_t(uint32_t(rec.fileSize)) || FileCrc(temp) != rec.dataCrc) {
          DeleteFileA(temp);
          DropBackup(run);
          ShowErrorMessage(StandardMessage(kMsgIoError,
                                           "An I/O error occurred while installing a file."));
          return -2;
        }
      }
      // A stopped download is not reported as a failure here; it falls through to the stop test
      // below, which cleans up and returns 0.
      if (r != 0 && !RunStopped()) {
        DeleteFileA(temp);
        DropBackup(run);
        return -2;
      }
    } else {
      char from[kInstallPathSize];
      lstrcpynA(from, run.source.c_str(), sizeof from);
      int32_t r = CopyOrBackupFile(from, temp, false, uint32_t(run.sizeFigure), false,
                                   &run.copiedCrc, &run.copiedSize);
      if (r != kCopyDone) {
        DeleteFileA(temp);
        DropBackup(run);
        InstallPath longForm;
        // The message names the source when that step failed, and otherwise the destination that
        // could not be written.
        LongPathOf(r == kCopySourceFailed ? run.source.c_str() : run.destination.c_str(),
                   &longForm);
        contract::BoundedString<1024> text;
        FormatMessageWith(26, "The file %s could not be opened.", longForm.c_str(), &text);
        ShowErrorMessage(text.c_str());
        return -2;
      }
      run.copiedFromPath = true;
    }
    // The copy reports success even when it was cut short, so the temporary file may be
    // incomplete. This test must come before the destination is touched.
    if (c.cancelRequested != kCancelNone || c.errorCode != kErrorNone) {
      DeleteFileA(temp);
      DropBackup(run);
      return 0;
    }
  } else {
    // Data from the package or the web already lie in a temporary file beside the destination,
    // made by MakeTempName.
    lstrcpynA(temp, run.dataPath, sizeof temp);
  }

  bool failed;
  for (;;) {
    failed = !ReplaceDestination(temp, run.destination.c_str());
    // A stopped run schedules nothing and keeps the temporary file, which
    // may be the only copy of the data now.
    if (failed && RunStopped()) return 0;
    if (AskFileInUse(run.destination.c_str(), failed) != 1) break;
  }
  if (failed) {
    // For a path source dataPath still names the user's file. It must name the temporary file
    // before the outcome is recorded, since pendingFile will point at this buffer.
    lstrcpynA(run.dataPath, temp, sizeof run.dataPath);
    int32_t outcome = InUseOutcome(run, false, run.dataPath);
    if (outcome < 0) {
      DeleteFileA(temp);
      return outcome;
    }
    // When scheduled, the temporary file is what will be moved at the restart; otherwise nothing
    // needs it any more.
    if (outcome == kNotScheduled) DeleteFileA(temp);
    DropBackup(run);
  }
  return CommonEnd(run);
}

// Writes the package entry (or the downloaded one) into the temporary file.
// 1 to go on; 0 or -2 to return that.
int32_t ObtainData(FileRun& run) {
  const InstallRecord& rec = *run.record;
  StubContext& c = Ctx();
  const char* file = run.test ? run.testTemp : run.dataPath;
  int32_t out = CreateOutputFile(file);
  if (out == -1) {
    if (run.test) DeleteFileA(file);
    ReportFileOpenError(run.destination.c_str(), kOpenForDestination);
    return -2;
  }
  int32_t input = c.packageFile;
  uint32_t stored = 0;
  if (run.webDownload) {
    int32_t r = OpenDownloadEntry(rec, run.sizeFigure, &input);
    // A result of 0 without a usable input ends the record quietly, because r is returned as it
    // is.
    if (r != 0 || input < 0) {
      CloseOutputFile(out);
      DeleteFileA(file);
      return r;
    }
    stored = rec.dataEnd;
  } else {
    // Both offsets are unsigned: a start of 500 and an end of 400 would give a length of
    // 4294967196 instead of -100. Such a record is rejected as corrupt.
    if (rec.dataEnd < rec.dataStart) {
      CloseOutputFile(out);
      DeleteFileA(file);
      return engine::CorruptScript();
    }
    c.readOffset = int32_t(g.entryBase + rec.dataStart);
    SeekPackage();
    stored = rec.dataEnd - rec.dataStart;
  }
  // Counting is switched off for this one extraction when the record asks for it or the data come
  // from the web. Afterwards just this bit is restored, so other header flags changed in the
  // meantime keep their new values.
  uint32_t savedFlags = c.headerFlags;
  if (Has(run, F::kNoProgressCount) || run.webDownload)
    c.headerFlags &= ~layout::HeaderFlags::kCountInflatedBytes;
  uint32_t crc = 0;
  ExtractPackageEntry(input, out, stored, &crc);
  c.headerFlags = (c.headerFlags & ~layout::HeaderFlags::kCountInflatedBytes) |
                  (savedFlags & layout::HeaderFlags::kCountInflatedBytes);
  run.crc = crc;
  FILETIME local, utc;
  // The record's stamp is local DOS time while the file system keeps UTC. If either conversion
  // fails, the file keeps the time of its creation.
  if (DosDateTimeToFileTime(rec.fileDate, rec.fileTime, &local) &&
      LocalFileTimeToFileTime(&local, &utc))
    SetFileTime(reinterpret_cast<HANDLE>(intptr_t(out)), nullptr, nullptr, &utc);
  // Just the handle opened for the download is closed; the package handle belongs to the engine
  // and later records read from it.
  if (run.webDownload && input >= 0) CloseFileHandle(input);
  CloseOutputFile(out);
  if (RunStopped()) {
    DeleteFileA(file);
    return 0;
  }
  return 1;
}

// The signature and calling convention must match the helper library's export, since the address
// is cast without a check.
typedef int32_t(__stdcall* PatchFn)(const char* file, const char* patch, const char* result,
                                    const char* const* messages, char* errorText);

int32_t ApplyPatch(FileRun& run, const char* patchSource) {
  const char* file = run.test ? run.testTemp : run.dataPath;
  PatchFn apply = nullptr;
  if (!Has(run, F::kSourcePath)) {
    SupportFile& helper = g.patchHelper;
    // The library is loaded at the first patch and its handle is kept in the engine state, so
    // later patches reuse it.
    if (!helper.module && !helper.path.empty()) helper.module = LoadLibraryA(helper.path.c_str());
    if (helper.module) apply = reinterpret_cast<PatchFn>(reinterpret_cast<void*>(GetProcAddress(helper.module, "f1")));
  }
  if (!apply) {
    // No patch helper in this package (or a patch on a path source): the
    // file cannot be made, and the run stops in order.
    if (file[0]) DeleteFileA(file);
    contract::BoundedString<1024> text;
    FormatMessageWith(26, "The file %s could not be opened.", patchSource, &text);
    ShowErrorMessage(text.c_str());
    return -2;
  }
  char error[256] = "";
  // The same path is passed as old file and as result, so the patch replaces the temporary data in
  // place. The destination itself is not involved yet.
  int32_t r = apply(file, patchSource, file, Ctx().messageTable, error);
  if (r == 0) return 1;
  DeleteFileA(file);
  // The helper fills the buffer itself, so the last byte is forced to zero before the text is
  // shown.
  error[sizeof error - 1] = '\0';
  ShowErrorMessage(error);
  return -2;
}

}  // namespace

bool ExpandPath(const char* text, InstallPath* out) {
  char expanded[1024];
  engine::ExpandVariables(expanded, text, sizeof expanded);
  // Expansion has more room than a path may have, so a result that is too long is seen and refused
  // instead of being cut to the name of some other file.
  return contract::BoundedLength(expanded, sizeof expanded) <= InstallPath::capacity() &&
         out->Assign(expanded);
}

int32_t RefusePath(const char* path) {
  contract::BoundedString<1024> text;
  FormatMessageWith(0,
                    "The file '%s' could not be opened. Please check that your disk is not "
                    "full and that you have access to the destination directory.",
                    path, &text);
  ShowErrorMessage(text.c_str());
  return -2;
}

bool ReplaceDestination(const char* temp, const char* destination) {
  // A read-only destination could not be replaced, so its attributes are cleared first. When the
  // file is missing the call simply fails.
  SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
  if (!Exists(destination)) return MoveFileA(temp, destination) != 0;
  if (WindowsVersion().WinNT) {
    // A failed replace on NT is not final: control falls through to writing over the old file.
    if (MoveFileExA(temp, destination, MOVEFILE_REPLACE_EXISTING)) return true;
  } else {
    char aside[kInstallPathSize];
    // Without a replacing move, the old file steps aside under a temporary name. It is deleted
    // after the new one has taken its place, or moved back when that fails, so the destination is
    // not lost.
    if (MakeTempName(aside, destination) && MoveFileA(destination, aside)) {
      if (MoveFileA(temp, destination)) {
        DeleteFileA(aside);
        return true;
      }
      MoveFileA(aside, destination);
      return false;
    }
  }
  // The old file cannot be moved: it may still be written over.
  char from[kInstallPathSize];
  lstrcpynA(from, temp, sizeof from);
  if (CopyOrBackupFile(from, destination, false, 0, false, nullptr, nullptr) != kCopyDone)
    return false;
  if (RunStopped()) {
    // Cut short, the copy took the old file with it: the temporary file is
    // the only copy left, so it goes into the emptied place if it can.
    return MoveFileA(temp, destination) != 0;
  }
  DeleteFileA(temp);
  return true;
}

int32_t InstallFileRecord(const InstallRecord& rec, const char* destination, const char* source) {
  StubContext& c = Ctx();
  // A non-zero answer from the password prompt ends the record before anything has been changed.
  if ((rec.flags & F::kPasswordProtected) && seam::AskInstallPassword(uint8_t(rec.flags)))
    return -2;
  FileRun run;
  run.record = &rec;
  run.flags = rec.flags;
  // Helper files are installed even in test mode.
  run.test = g.runMode == kRunTest && !(rec.flags & F::kHelperFile);
  bool web = (c.headerFlags & layout::HeaderFlags::kWebInstall) != 0;
  run.numbersOnly = false;
  if (Has(run, F::kVersionCheck) && !Has(run, F::kSourcePath) && !web) {
    char type[16];
    seam::GetVariable("VER_CHECK_TYPE", type, sizeof type);
    run.numbersOnly = type[0] == '1';
  }
  SetResult("");
  char value[kInstallPathSize];
  run.backups = seam::GetVariable("BACKUPDIR", value, sizeof value) && value[0];
  // A destination passed in comes from a wildcard install and is used as it stands; otherwise the
  // record's text is expanded.
  if (destination ? !run.destination.Assign(destination)
                  : !ExpandPath(rec.destination, &run.destination))
    return RefusePath(rec.destination);
  run.crc = rec.dataCrc;
  run.sizeFigure = int32_t(rec.fileSize);
  if (seam::GetVariable("KESTCURFILEBAR", value, sizeof value) && value[0])
    run.sizeFigure = ReadDecimal(value);
  run.sharedCounted = Has(run, F::kSharedFile) && WindowsVersion().NewShell;
  run.webDownload = web && !(rec.flags & (F::kInPackage | F::kNoProgressCount | F::kSourcePath));
  run.existedFirst = Exists(run.destination.c_str());

  if (run.webDownload) {
    // A file whose length and checksum already match need not be downloaded. The checksum 0 means
    // that the record carries none. The length is compared first because it is cheap, and the file
    // is read just when it agrees.
    if (rec.dataCrc != 0 && FileLength(run.destination.c_str()) == int64_t(run.sizeFigure) &&
        FileCrc(run.destination.c_str()) == rec.dataCrc)
      return FinishSkipped(run);
    if (Has(run, F::kVersionCheck) && rec.versionMS != 0) {
      VersionStamp stamp;
      stamp.versionMS = rec.versionMS;
      stamp.versionLS = rec.versionLS;
      stamp.versionOS = rec.versionOS;
      stamp.versionType = rec.versionType;
      stamp.versionSubtype = rec.versionSubtype;
      if (CompareFileVersions(nullptr, run.destination.c_str(), &stamp, false) == 0)
        return FinishSkipped(run);
    }
  }
  // The decision uses the record's numbers alone, so a refused file is not extracted at all. A
  // record with 0 in the upper half of its version skips this test.
  if (run.numbersOnly && rec.versionMS != 0) {
    VersionStamp stamp;
    stamp.versionMS = rec.versionMS;
    stamp.versionLS = rec.versionLS;
    if (CompareFileVersions(nullptr, run.destination.c_str(), &stamp, true) == 0)
      return FinishSkipped(run);
  }
  if ((rec.flags & kDateRuleMask) == kDateRuleNever && run.existedFirst) {
    SetResult("E");
    return FinishSkipped(run);
  }
  // Must precede the temporary file, which is created in the destination's folder.
  if (!run.test) CreateDirectoryChain(run.destination.c_str());
  InstallPath patchSource;
  if (!ExpandPath(rec.patchSource, &patchSource)) return RefusePath(rec.patchSource);

  if (Has(run, F::kSourcePath)) {
    if (source ? !run.source.Assign(source) : !ExpandPath(rec.source, &run.source))
      return RefusePath(rec.source);
    run.isUrl = StartsWithNoCase(run.source.c_str(), "ftp://") ||
                StartsWithNoCase(run.source.c_str(), "http://");
    // For a path source dataPath is the source itself; PlainPath makes the temporary copy later.
    // In test mode it stays empty.
    if (!run.test) lstrcpynA(run.dataPath, run.source.c_str(), sizeof run.dataPath);
  } else if (!run.test && !MakeTempName(run.dataPath, run.destination.c_str())) {
    return RefusePath(run.destination.c_str());
  }
  // Test mode still decompresses the entry, into a scratch file, so that
  // damaged data is found; nothing else changes.
  if (run.test && !CreateTempFile(run.testTemp, "QMD")) {
    ReportFileOpenError(run.destination.c_str(), kOpenForDestination);
    return -2;
  }

  uint16_t dateRule = rec.flags & kDateRuleMask;
  if (dateRule == kDateRuleNotNewer || dateRule == kDateRuleOlder) {
    // The name of the temporary file is passed for package data, but nothing is in it yet;
    // CheckFileDateTime uses the record's stamp unless the source is a path.
    const char* newData = Has(run, F::kSourcePath) ? run.source.c_str() : run.dataPath;
    if (CheckFileDateTime(run.destination.c_str(), newData, run.isUrl, run.sharedCounted, rec) ==
        1) {
      SetResult("D");
      return FinishSkipped(run);
    }
  }
  ShowStatus(run, false);

  if (run.existedFirst && AccessDenied(run.destination.c_str())) {
    if (run.testTemp[0]) DeleteFileA(run.testTemp);
    ReportFileOpenError(run.destination.c_str(), kOpenForDestination);
    return -2;
  }
  // The first file that gets this far decides where the log goes: INSTALL.LOG in its destination
  // folder. The length slash + 1 keeps the backslash, so C:\APP\X.EXE gives C:\APP\INSTALL.LOG.
  if (!FinalLogPath()[0] && g.runMode != kRunTest && !Has(run, F::kHelperFile) &&
      !(engine::g_header.scriptFlags & kScriptLogOff)) {
    InstallPath logPath;
    int32_t slash = LastBackslash(run.destination.c_str());
    logPath.AppendN(run.destination.c_str(), uint32_t(slash + 1));
    if (logPath.Append("INSTALL.LOG")) SetFinalLogPath(logPath.c_str());
  }
  // Kept from before the extraction, for the correction of the progress when a patch follows.
  int32_t savedProgress = c.progressBytes;
  g_currentFile.size = uint32_t(run.sizeFigure);
  g_currentFile.startBytes = c.progressBytes;
  c.bytesWritten = 0;

  if (!Has(run, F::kSourcePath)) {
    int32_t r = ObtainData(run);
    // The value 1 means go on; 0 after a stop and negative values after a failure are handed to
    // the caller, and the destination is still as it was.
    if (r != 1) return r;
  }
  if (!Has(run, F::kQuiet) && !Silent()) {
    if (patchSource.c_str()[0]) {
      // "Upgrading " replaces the verb of the status line.
      contract::BoundedString<768> status;
      status.Append(StandardMessage(42, "Upgrading "));
      char description[kInstallPathSize];
      engine::ExpandVariables(description, rec.description, sizeof description);
      status.Append(description[0] ? description : StandardMessage(4, "file"));
      status.Append(":\n");
      status.Append(run.destination.c_str());
      SetStatusText(status.c_str());
      if ((c.headerFlags & layout::HeaderFlags::kCountInflatedBytes) &&
          !Has(run, F::kNoProgressCount) && !run.webDownload)
        c.progressBytes = savedProgress + run.sizeFigure;
    }
    if (g.progressDialog) InvalidateRect(g.progressDialog, nullptr, FALSE);
    UpdateScreen(1);
  }
  if (patchSource.c_str()[0]) {
    int32_t r = ApplyPatch(run, patchSource.c_str());
    if (r != 1) return r;
  }
  // Test mode and a check already settled by the record's numbers take the plain way, so the
  // version service is not called for them.
  if (!run.test && Has(run, F::kVersionCheck) && !run.numbersOnly) return VersionPath(run);
  return PlainPath(run);
}

bool DecodeScriptInstallRecord(const uint8_t* p, InstallRecord* out) {
  // A header without languages is read as having one, and a choice outside the range falls back to
  // the first: choice 3 of 2 languages becomes 0.
  int languages = engine::g_header.languageCount > 0 ? engine::g_header.languageCount : 1;
  int chosen = engine::g_header.chosenLanguage;
  if (chosen < 0 || chosen >= languages) chosen = 0;
  return DecodeInstallRecord(p, engine::ScriptEnd(), languages, chosen, out);
}

int32_t InstallFileOrWildcard() {
  InstallRecord rec;
  if (!DecodeScriptInstallRecord(engine::g_ip, &rec)) return engine::CorruptScript();
  if (!(rec.flags & F::kWildcardSource)) return InstallFileRecord(rec, nullptr, nullptr);
  InstallPath pattern, destination;
  if (!ExpandPath(rec.source, &pattern)) return RefusePath(rec.source);
  if (!ExpandPath(rec.destination, &destination)) return RefusePath(rec.destination);
  int32_t base = LastBackslash(pattern.c_str());
  // The index of the last backslash separates the folder from the pattern and is passed on, so a
  // pattern without a folder is refused.
  if (base < 0) return RefusePath(pattern.c_str());
  return InstallWildcardSource(rec, destination.c_str(), pattern.c_str(), uint32_t(base));
}

namespace {
int RunInstallRecord() { return InstallFileOrWildcard(); }
}  // namespace

void RegisterInstallFileExecutors() {
  // Both opcodes share one executor; the record's flags tell it where the data come from.
  engine::RegisterRecordExecutor(kOpcodePackageFile, RunInstallRecord);
  engine::RegisterRecordExecutor(kOpcodeLocalFile, RunInstallRecord);
}

}  // namespace kest
