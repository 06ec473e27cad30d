/*
 * Keeps at most one install log open. Opening creates the temporary file and writes its header,
 * the entry writers add to it, and closing appends it to the final log and then deletes it unless
 * that append failed. g_log holds the handle, the paused flag and both paths for the whole module.
 * An entry passes the InstallLogWritable test, is laid out by a Format function and reaches the
 * file through FileSink; WriteLogEntry first picks the kind of entry from the opcode at the
 * instruction pointer.
 */
#include "engine/kest/log/install_log.h"

#include <windows.h>

#include "engine/contract/bounded_string.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/package_access.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/install/file_versions.h"
#include "engine/kest/log/log_format.h"
#include "engine/kest/system/file_primitives.h"
#include "engine/kest/system/windows_version.h"

namespace kest {
namespace {

// A handle of -1 means that no log is open, and tempPath is empty then too. finalPathSet is
// separate from finalPath so that even an empty path, once set, overrides the header's. Neither
// opening nor closing resets it, so a set path also holds for later logs.
struct LogState {
  int32_t handle = -1;
  bool paused = false;
  bool finalPathSet = false;
  contract::BoundedString<256> finalPath;
  contract::BoundedString<256> tempPath;
};
LogState g_log;

void WriteToHandle(void* user, const char* text, uint32_t length) {
  // Log writes are not checked: a full disk must not stop the run.
  FileWrite(*static_cast<int32_t*>(user), text, length);
}

// The sink carries the address of the handle, not its value, so each write uses the handle that
// g_log holds at that moment.
LogSink FileSink() { return LogSink{WriteToHandle, &g_log.handle}; }

// Both results are 0 when the time cannot be converted to local time, so the caller never reads
// unset values.
void LocalDosTime(const FILETIME& utc, uint16_t* date, uint16_t* time) {
  FILETIME local;
  WORD d = 0, t = 0;
  if (FileTimeToLocalFileTime(&utc, &local)) FileTimeToDosDateTime(&local, &d, &t);
  *date = d;
  *time = t;
}

// Collects the date and the version independently: a file whose time cannot be read may still
// yield a version, and the other way round. Whatever fails stays zero with its flag false.
FileDetail ReadFileDetail(const char* path) {
  FileDetail d = {};
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    FILETIME write;
    if (GetFileTime(h, nullptr, nullptr, &write)) {
      d.opened = true;
      LocalDosTime(write, &d.dosDate, &d.dosTime);
    }
    CloseHandle(h);
  }
  char shortPath[MAX_PATH];
  DWORD n = GetShortPathNameA(path, shortPath, sizeof shortPath);
  VersionStamp stamp;
  // GetShortPathNameA returns 0 on failure and the needed size when the buffer is too small; in
  // both cases the path is used as given.
  if (ReadFileVersion(n > 0 && n < sizeof shortPath ? shortPath : path, &stamp) == 0) {
    d.hasVersion = true;
    d.versionMs = stamp.versionMS;
    d.versionLs = stamp.versionLS;
  }
  return d;
}

// Administrator test through the script's copy of the helper DLL; true
// off the NT family, false when the helper or its export is missing.
bool HelperSaysAdmin() {
  if (!WindowsVersion().WinNT) return true;
  char path[256];
  engine::ExpandVariables(path, "%TEMP%\\%W32INST_PATH_%", sizeof path);
  HMODULE m = LoadLibraryA(path);
  if (!m) return false;
  typedef int(WINAPI * IsAdminFn)();
  IsAdminFn isAdmin = reinterpret_cast<IsAdminFn>(
      reinterpret_cast<void*>(GetProcAddress(m, "IsAdmin")));
  // The call is made only if the export was found, and its answer is taken before the library is
  // unloaded.
  bool admin = isAdmin && isAdmin() != 0;
  FreeLibrary(m);
  return admin;
}

// Gathers the header fields and formats them in one go. The fields point into local buffers and
// the script header, so FormatLogHeader has to run before this function returns.
void WriteHeader() {
  LogHeaderFields h = {};
  SYSTEMTIME now;
  GetLocalTime(&now);
  h.month = now.wMonth;
  h.day = now.wDay;
  h.year = now.wYear;
  h.hour = now.wHour;
  h.minute = now.wMinute;
  h.title = engine::g_header.windowTitle;
  char source[MAX_PATH];
  DWORD n = GetModuleFileNameA(g.stubInstance, source, sizeof source);
  // A result that fills the buffer means a cut path. It is dropped like a failure, and the open
  // below then fails, leaving sourceOpened false.
  if (n == 0 || n >= sizeof source) source[0] = 0;
  h.source = source;
  h.scriptOptions = engine::g_header.scriptOptions;
  if (h.scriptOptions & kLogFullDetail) {
    HANDLE f = CreateFileA(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      FILETIME write;
      if (GetFileTime(f, nullptr, nullptr, &write)) {
        h.sourceOpened = true;
        LocalDosTime(write, &h.sourceDosDate, &h.sourceDosTime);
        h.sourceLength = int32_t(GetFileSize(f, nullptr));
      }
      CloseHandle(f);
    }
  }
  char status[256];
  status[0] = 0;
  const char* const* s = engine::g_header.status;
  // Only the first status text is expanded as a template with variables; the others go into the
  // header as they stand.
  if (s[0]) engine::ExpandVariables(status, s[0], sizeof status);
  h.statusName = status;
  h.manufacturer = s[2];
  h.product = s[3];
  h.version = s[4];
  h.serialNumber = s[5];
  h.perUserId = engine::g_header.perUserId;
  FormatLogHeader(h, FileSink());
}

}  // namespace

bool OpenInstallLog(const char* temporaryPath) {
  // Has to come before the state is reset: closing still needs the old log's paused flag and
  // temporary path.
  if (g_log.handle != -1) CloseInstallLog();
  g_log.paused = false;
  g_log.tempPath.Clear();
  // A path too long to store is refused, because closing copies from and deletes the stored path,
  // not the caller's.
  if (!temporaryPath || !*temporaryPath || !g_log.tempPath.Assign(temporaryPath)) {
    g_log.tempPath.Clear();
    return false;
  }
  g_log.handle = OpenFileHandle(temporaryPath, kOpenWrite, true);
  if (g_log.handle == -1) {
    g_log.tempPath.Clear();
    return false;
  }
  WriteHeader();
  return true;
}

void CloseInstallLog() {
  if (g_log.handle == -1) return;
  // Written while the handle is still open. The helper is asked last, so its DLL is loaded only on
  // NT and only for a log that is not paused.
  if (!g_log.paused && WindowsVersion().WinNT && HelperSaysAdmin())
    WriteLogLine(kUserRightsAdminLine);
  CloseHandle(reinterpret_cast<HANDLE>(intptr_t(g_log.handle)));
  // From here on InstallLogWritable is false, so entries raised during the copy below are dropped
  // and do not reach a closed handle.
  g_log.handle = -1;
  char finalPath[256];
  // The header's path is expanded only now, with the values its variables have at the end of the
  // run.
  if (g_log.finalPathSet)
    lstrcpynA(finalPath, g_log.finalPath.c_str(), sizeof finalPath);
  else
    engine::ExpandVariables(finalPath, engine::g_header.logPath, sizeof finalPath);
  bool keep = false;
  // When a condition here fails, nothing is appended and keep stays false, so the temporary log is
  // deleted. This also applies to a log that is paused at closing.
  if (finalPath[0] && g.runMode != kRunTest && !g_log.paused && g.ctx) {
    StubContext& c = *g.ctx;
    int32_t cancel = c.cancelRequested;
    uint8_t error = c.errorCode;
    // The run's cancel and error states are set aside so that a cancelled or failed run still gets
    // its log stored. They are put back after the copy, and CopyStopped has to be asked before
    // that, while the states are still those of the copy.
    c.cancelRequested = kCancelNone;
    c.errorCode = kErrorNone;
    // The folders are made on the way; their "Made Dir" lines go nowhere,
    // as the log is closed. A failed append keeps the temporary log: the
    // run's only record of its changes is not thrown away with it.
    char source[256];
    lstrcpynA(source, g_log.tempPath.c_str(), sizeof source);
    int32_t r = CopyOrBackupFile(source, finalPath, false, 0, true, nullptr, nullptr);
    keep = r != kCopyDone || CopyStopped();
    c.cancelRequested = cancel;
    c.errorCode = error;
  }
  if (!keep) DeleteFileA(g_log.tempPath.c_str());
  g_log.tempPath.Clear();
  g_log.paused = false;
}

int32_t InstallLogHandle() { return g_log.handle; }
bool InstallLogPaused() { return g_log.paused; }
void SetInstallLogPaused(bool paused) { g_log.paused = paused; }
bool InstallLogWritable() { return g_log.handle != -1 && !g_log.paused; }

// Until a path is set, this is the header's text with its variables unexpanded.
const char* FinalLogPath() {
  if (g_log.finalPathSet) return g_log.finalPath.c_str();
  return engine::g_header.logPath;
}

void SetFinalLogPath(const char* expandedPath) {
  g_log.finalPath.Clear();
  // Takes at most 255 characters, which with the terminator fill the 256-byte buffer used at
  // closing; a longer path is cut.
  g_log.finalPath.AppendN(expandedPath, 255);
  g_log.finalPathSet = true;
}

const char* TemporaryLogPath() { return g_log.tempPath.c_str(); }

void WriteLogLine(const char* text) {
  // Null gives an empty line here, whereas WriteLogText writes nothing for it.
  if (InstallLogWritable()) FileSink().Line(text ? text : "");
}

void WriteLogText(const char* text) {
  if (InstallLogWritable() && text) FileSink().Put(text);
}

void WriteFileLogEntry(const char* destination, bool existed, uint32_t crc, int32_t sizeFigure,
                       const char* pendingFile) {
  if (!InstallLogWritable()) return;
  uint32_t options = engine::g_header.scriptOptions;
  FileDetail detail = {};
  // The file is opened only if the options and CRC call for detail; otherwise the formatter gets a
  // zeroed one.
  if (FileEntryHasDetail(options, crc))
    detail = ReadFileDetail(pendingFile && *pendingFile ? pendingFile : destination);
  FormatFileEntry(FileSink(), existed, destination, options, crc, sizeFigure, &detail);
}

void WriteProgManLogEntry(const char* command) {
  if (InstallLogWritable()) FormatProgManEntry(command, FileSink());
}

void WriteIniLogEntry(const char* file, const char* section, const char* item,
                      const char* newValue, const char* former) {
  if (InstallLogWritable()) FormatIniEntry(file, section, item, newValue, former, FileSink());
}

void WriteRegistryLogEntry(const char* key, const char* newValue, const char* former,
                           const char* valueName, const char* formerType, uint8_t recordFlags,
                           bool newIsMultiString) {
  if (InstallLogWritable())
    FormatRegistryEntry(key, newValue, former, valueName, formerType, recordFlags,
                        newIsMultiString, FileSink());
}

void WriteLogEntry(const LogEntryArgs& a) {
  // The opcode is read through the instruction pointer, so without a current record there is no
  // entry.
  if (!InstallLogWritable() || !engine::g_ip) return;
  const uint8_t* r = engine::g_ip;
  switch (r[0]) {
    case engine::kOpInstallFile:
    case engine::kOpCopyLocalFile:
      WriteFileLogEntry(a.path, a.existed, a.crc, a.sizeFigure, a.pendingFile);
      // The backup entry follows the file entry it belongs to, and is left out for a null or empty
      // path.
      if (a.backup && *a.backup) LogBackupCopy(a.backup);
      break;
    case engine::kOpProgManCommand:
      WriteProgManLogEntry(a.path);
      break;
    case engine::kOpEditIni:
      WriteIniLogEntry(a.path, a.section, a.item, a.value, a.former);
      break;
    case engine::kOpEditRegistry:
      // The flags byte follows the opcode directly and the type byte comes next; type 2 is the
      // multi-string form.
      WriteRegistryLogEntry(a.path, a.value, a.former, a.valueName, a.formerType, r[1],
                            r[2] == 2);
      break;
    default:
      break;
  }
}

void LogBackupCopy(const char* path) {
  if (InstallLogWritable()) FormatBackupCopy(path, FileSink());
}
void LogInUseNotCopied(const char* destination) {
  if (InstallLogWritable()) FormatInUseNotCopied(destination, FileSink());
}
void LogMadeDir(const char* path) {
  if (InstallLogWritable()) FormatMadeDir(path, FileSink());
}
void LogDateTimeRefused(const char* destination, bool countedShared) {
  if (InstallLogWritable()) FormatDateTimeRefused(destination, countedShared, FileSink());
}
void LogVersionRefused() { WriteLogLine(kVersionRefusedLine); }
void LogSharedCountIgnored() { WriteLogLine(kSharedCountIgnoredLine); }

}  // namespace kest
