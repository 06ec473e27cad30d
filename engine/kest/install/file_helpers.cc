/*
 * Copies, backs up and names files for the installer, creates the directories they need, and
 * builds the messages shown when a file can't be opened. Copies report through the shared context
 * from Ctx() as well as by return value: a cancel or an error recorded there ends the copy loop,
 * and progress is added there as bytes are read. All copies go through one static buffer, which
 * WorkBuffer() also hands to other code. Paths are built in InstallPath, and a path that does not
 * fit ends the operation early.
 */
#include "engine/kest/install/file_helpers.h"

#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/log/install_log.h"
#include "engine/kest/system/path_convert.h"

namespace kest {
namespace {

// Each copy overwrites this buffer, so nothing a caller put there through WorkBuffer() survives a
// call to CopyOrBackupFile.
uint8_t g_workBuffer[kWorkBufferSize];
// Keeps its value between calls, so each search for a temporary name starts after the numbers
// already tried.
uint32_t g_tempCounter = 0;

// True for directories as well as files.
bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// The source's last-write time through the local DOS form (two-second
// steps), as the file's date travels in the records.
void CopyDosTime(HANDLE from, HANDLE to) {
  // The target's time is set only if all the conversions succeed; otherwise it keeps the time the
  // system gave it.
  FILETIME write, local, back, utc;
  WORD date, time;
  if (GetFileTime(from, nullptr, nullptr, &write) && FileTimeToLocalFileTime(&write, &local) &&
      FileTimeToDosDateTime(&local, &date, &time) && DosDateTimeToFileTime(date, time, &back) &&
      LocalFileTimeToFileTime(&back, &utc))
    SetFileTime(to, nullptr, nullptr, &utc);
}

// Takes the first number whose name is free. The last number is accepted even if its file exists,
// which ends the search and lets that backup be overwritten. Only a failure of BackupName gives
// false.
bool ChooseBackupName(const char* source, InstallPath* name) {
  char dir[kInstallPathSize];
  seam::GetVariable("BACKUPDIR", dir, sizeof dir);
  for (uint32_t n = 0;; ++n) {
    if (!BackupName(dir, source, n, name)) return false;
    if (n == kLastBackupNumber || !Exists(name->c_str())) return true;
  }
}

}  // namespace

uint8_t* WorkBuffer() { return g_workBuffer; }

// Creates the part gathered so far each time a separator is reached, so the text after the last
// separator is taken as a file name: "C:\a\b.txt" tries "C:" and "C:\a" only. Failures are
// ignored, since most often the directory exists already, and only directories really made are
// logged.
void CreateDirectoryChain(const char* path) {
  InstallPath part;
  for (const char* p = path; *p;) {
    // CharNextA steps over double-byte characters whole, because their second byte can have the
    // value of a backslash.
    const char* next = CharNextA(p);
    if ((*p == '\\' || *p == '/') && !part.empty()) {
      if (CreateDirectoryA(part.c_str(), nullptr)) LogMadeDir(part.c_str());
    }
    if (!part.AppendN(p, uint32_t(next - p))) return;
    p = next;
  }
}

void CreateDirectoryWithParents(const char* path) {
  InstallPath whole;
  if (!whole.Assign(path)) return;
  // CreateDirectoryChain leaves out whatever follows the last separator, so without a closing
  // backslash the innermost directory would not be made.
  if (whole.length() && whole.c_str()[whole.length() - 1] != '\\' && !whole.AppendChar('\\'))
    return;
  CreateDirectoryChain(whole.c_str());
}

bool CopyStopped() {
  const StubContext& c = Ctx();
  return c.cancelRequested != kCancelNone || c.errorCode != kErrorNone;
}

// A null `target` means a backup under a name from ChooseBackupName. With `returnName` the chosen
// name is written over `source`, which must then have room for kInstallPathSize bytes. A cut copy
// returns kCopyTargetLocked when appending but kCopyDone otherwise, so callers must also ask
// CopyStopped().
int32_t CopyOrBackupFile(char* source, const char* target, bool returnName,
                         uint32_t progressSize, bool append, uint32_t* crcOut,
                         uint32_t* sizeOut) {
  StubContext& c = Ctx();
  c.bytesWritten = 0;
  if (crcOut) {
    // The loop keeps only the latest return value, so the running checksum lives inside the
    // callback and this call with no data comes before the first block.
    if (c.crc32) c.crc32(nullptr, 0);
    *crcOut = 0;
  }
  if (sizeOut) *sizeOut = 0;
  HANDLE in = CreateFileA(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return kCopySourceFailed;

  InstallPath name;
  bool named = target ? name.Assign(target) : ChooseBackupName(source, &name);
  if (!named) {
    CloseHandle(in);
    return kCopySourceFailed;
  }
  CreateDirectoryChain(name.c_str());
  if (returnName) lstrcpynA(source, name.c_str(), kInstallPathSize);
  // CREATE_ALWAYS fails on an existing read-only, hidden or system file, so the attributes are
  // cleared first. The result is ignored because the target may not exist yet.
  SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);

  HANDLE out = INVALID_HANDLE_VALUE;
  LARGE_INTEGER oldLength = {};
  bool created = !append;
  if (append) {
    out = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER zero = {};
      // Moving to the end sets where writing starts and also records the length to go back to if
      // the copy is cut.
      if (!SetFilePointerEx(out, zero, &oldLength, FILE_END)) {
        CloseHandle(out);
        CloseHandle(in);
        return kCopyTargetLocked;
      }
    } else if (Exists(name.c_str())) {
      // An existing log is never created anew: that would empty it.
      CloseHandle(in);
      return kCopyTargetLocked;
    } else {
      // CREATE_NEW fails if the file has appeared since the check, where CREATE_ALWAYS would empty
      // it.
      out = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
      created = true;
    }
  } else {
    out = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (out == INVALID_HANDLE_VALUE) {
    bool exists = Exists(name.c_str());
    CloseHandle(in);
    return exists ? kCopyTargetLocked : kCopySourceFailed;
  }

  // Progress never counts more than `progressSize`. With 100 planned, a 150-byte file counts 100,
  // and a 60-byte file counts 60 in the loop and the other 40 after it. `bytesWritten` is held to
  // the same limit; `sizeOut` gets the full length read.
  uint32_t remaining = progressSize;
  bool failed = false;
  while (c.cancelRequested == kCancelNone && c.errorCode == kErrorNone) {
    DWORD got = 0;
    if (!ReadFile(in, g_workBuffer, kWorkBufferSize, &got, nullptr)) {
      // A source that fails mid-way is as bad as a failed write: the copy
      // would be short.
      c.errorCode = kErrorWrite;
      failed = true;
      break;
    }
    if (got == 0) break;
    if (sizeOut) *sizeOut += got;
    if (crcOut && c.crc32) *crcOut = c.crc32(g_workBuffer, got);
    uint32_t counted = got < remaining ? got : remaining;
    remaining -= counted;
    c.progressBytes += int32_t(counted);
    c.bytesWritten += int32_t(counted);
    DWORD put = 0;
    // A full disk can show as a short write, so the count is compared as well.
    if (!WriteFile(out, g_workBuffer, got, &put, nullptr) || put != got) {
      c.errorCode = kErrorWrite;
      failed = true;
      break;
    }
    UpdateScreen(remaining > 0 ? 1 : 0);
  }
  // Whatever was planned but not read is added even after a stop, so the total advances by exactly
  // `progressSize`.
  c.progressBytes += int32_t(remaining);
  bool stopped = failed || c.cancelRequested != kCancelNone || c.errorCode != kErrorNone;
  // Done after the last write, since a later write would change the time again.
  if (!stopped) CopyDosTime(in, out);
  // Cuts the file back to its old length, dropping the blocks appended before the stop.
  if (stopped && append) {
    SetFilePointerEx(out, oldLength, nullptr, FILE_BEGIN);
    SetEndOfFile(out);
  }
  // The target was opened without sharing, so it must be closed before DeleteFileA can remove it.
  CloseHandle(in);
  CloseHandle(out);
  if (stopped) {
    // An appended file that existed keeps its old bytes; one this copy
    // created goes, like any other cut target.
    if (!append || created) DeleteFileA(name.c_str());
    if (append) return kCopyTargetLocked;
  }
  return kCopyDone;
}

// `out` needs kInstallPathSize bytes and is left empty on failure. The name is only found free,
// not reserved: no file is created here.
bool MakeTempName(char* out, const char* path) {
  out[0] = '\0';
  InstallPath name;
  // Every one of the 65,536 four-digit names may exist; the counter then
  // moves on to five digits, so a free name is always found in this bound.
  for (uint32_t tries = 0; tries < 0x20000; ++tries) {
    if (!TempNameFor(path, g_tempCounter++, &name)) return false;
    if (!Exists(name.c_str())) {
      lstrcpynA(out, name.c_str(), kInstallPathSize);
      return true;
    }
  }
  return false;
}

// Follows the offset at 0x3C of the 64-byte DOS header to the second signature and accepts "PE" or
// "LE". A DLL passes too, and a file shorter than 64 bytes gives 0.
int32_t IsWin32Executable(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  uint8_t head[0x40];
  DWORD got = 0;
  int32_t result = 0;
  LARGE_INTEGER size = {};
  if (ReadFile(h, head, sizeof head, &got, nullptr) && got == sizeof head && head[0] == 'M' &&
      head[1] == 'Z' && GetFileSizeEx(h, &size)) {
    uint32_t offset = uint32_t(head[0x3C]) | uint32_t(head[0x3D]) << 8 |
                      uint32_t(head[0x3E]) << 16 | uint32_t(head[0x3F]) << 24;
    uint8_t sig[2];
    LARGE_INTEGER at;
    at.QuadPart = offset;
    // The sum is done in 64 bits: in 32 bits an offset of 0xFFFFFFFF plus 2 would wrap to 1 and
    // pass the size check.
    if (uint64_t(offset) + 2 <= uint64_t(size.QuadPart) &&
        SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && ReadFile(h, sig, 2, &got, nullptr) &&
        got == 2 && ((sig[0] == 'P' && sig[1] == 'E') || (sig[0] == 'L' && sig[1] == 'E')))
      result = 1;
  }
  CloseHandle(h);
  return result;
}

void FormatMessageWith(int32_t index, const char* fallback, const char* arg,
                       contract::BoundedString<1024>* out) {
  out->Clear();
  // The message is script text: only its first %s is filled, so no other
  // % sequence in it can read arguments that are not there.
  const char* text = StandardMessage(index, fallback);
  const char* at = nullptr;
  for (const char* p = text; *p; ++p)
    if (p[0] == '%' && p[1] == 's') {
      at = p;
      break;
    }
  if (!at) {
    out->Append(text);
    return;
  }
  // Joins the text before the %s, the argument and the text after it: "Copy %s to %s" with "a"
  // becomes "Copy a to %s".
  out->AppendN(text, uint32_t(at - text));
  out->Append(arg);
  out->Append(at + 2);
}

// ConvertPathName works in place, so it gets a scratch copy and the caller's path is untouched. A
// path longer than the buffer is cut.
void LongPathOf(const char* path, InstallPath* out) {
  char buffer[kConvertPathSize];
  lstrcpynA(buffer, path, sizeof buffer);
  ConvertPathName(buffer, true);
  out->Assign(buffer);
}

void ShortPathOf(const char* path, InstallPath* out) {
  char buffer[kConvertPathSize];
  lstrcpynA(buffer, path, sizeof buffer);
  ConvertPathName(buffer, false);
  out->Assign(buffer);
}

void ShowErrorWithSystemText(const char* text, DWORD code) {
  contract::BoundedString<1024> shown;
  shown.Append(text);
  if (code != 0) {
    char system[512];
    // System messages may hold inserts such as %1; no arguments are passed, so the flag keeps them
    // as plain text.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, system, sizeof system, nullptr);
    shown.AppendChar(' ');
    if (n) shown.AppendN(system, n);
  }
  ShowErrorMessage(shown.c_str());
}

void ReportFileOpenError(const char* path, int32_t kind) {
  // Read first, because the calls below can replace the last error. Callers must likewise make no
  // other system call between the failed open and this one.
  DWORD code = GetLastError();
  contract::BoundedString<1024> text;
  if (kind == kOpenForDestination) {
    FormatMessageWith(0,
                      "The file '%s' could not be opened. Please check that your disk is not "
                      "full and that you have access to the destination directory.",
                      path, &text);
  } else {
    InstallPath longForm;
    LongPathOf(path, &longForm);
    FormatMessageWith(26, "The file %s could not be opened.", longForm.c_str(), &text);
  }
  ShowErrorWithSystemText(text.c_str(), code);
}

}  // namespace kest
