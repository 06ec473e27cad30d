// The run's install log: a temporary file that the run writes its changes
// into and that closing appends to the final log file. Every writer writes
// only while a log is open and not paused. Win32 tree.
#ifndef ENGINE_KEST_LOG_INSTALL_LOG_H_
#define ENGINE_KEST_LOG_INSTALL_LOG_H_

#include <stdint.h>

namespace kest {

// Creates temporaryPath anew, writes the header and makes it the open log;
// the paused flag is cleared. On failure no log is open (handle -1) and
// the run goes on without one. A log still open is closed first.
bool OpenInstallLog(const char* temporaryPath);
// Writes "User Rights: Admin" on NT for an administrator, closes the
// temporary log, appends it to the expanded final log path (outside test
// mode, not paused) and deletes it; a temporary log whose append failed is
// kept, so that the run's log is not lost. Nothing when no log is open.
void CloseInstallLog();

// The open log's file handle, -1 when none; the paused flag (record 0x1E).
// Extension DLLs get both in their parameter record and follow the same
// rule as the writers here.
int32_t InstallLogHandle();
bool InstallLogPaused();
void SetInstallLogPaused(bool paused);
// A log is open and not paused.
bool InstallLogWritable();

// The final log path: the script header's log path (expanded when the log
// closes) until record 0x1E or the first Install File record sets another.
// A path set here is already expanded and is used as it stands, so that a
// "%" in a folder name is not read as a variable a second time.
const char* FinalLogPath();
void SetFinalLogPath(const char* expandedPath);
// The temporary log's path, empty when none is open.
const char* TemporaryLogPath();

// text and CR LF.
void WriteLogLine(const char* text);
// text as it stands (already one or more CR LF lines, or the script's own
// text of record 0x1C).
void WriteLogText(const char* text);

// The entry of the record at the instruction pointer, chosen by its
// opcode; which fields count depends on it:
//   0x00, 0x12 Install File: path = destination, backup = backup path or
//     null (adds a "Backup Copy" entry), existed, crc, sizeFigure,
//     pendingFile = the file that holds the new data until a restart, or
//     null; the detail follows ScriptOptions 0x20/0x40.
//   0x04 program manager: path = the command text.
//   0x05 INI: path = INI file, section, item, former (empty: none), value.
//   0x0A registry: path = key, value = new value text, former,
//     valueName, formerType = type digit of the former value; the root
//     and the multi-string form are read from the record.
struct LogEntryArgs {
  const char* path;
  const char* backup;
  bool existed;
  uint32_t crc;
  int32_t sizeFigure;
  const char* pendingFile;
  const char* section;
  const char* item;
  const char* former;
  const char* value;
  const char* valueName;
  const char* formerType;
};
void WriteLogEntry(const LogEntryArgs& args);

// The same entries with their fields named, for callers that are not
// running the record itself.
void WriteFileLogEntry(const char* destination, bool existed, uint32_t crc, int32_t sizeFigure,
                       const char* pendingFile);
void WriteProgManLogEntry(const char* command);
void WriteIniLogEntry(const char* file, const char* section, const char* item,
                      const char* newValue, const char* former);
// recordFlags: the registry record's flags byte; newIsMultiString: the
// record's type is 2.
void WriteRegistryLogEntry(const char* key, const char* newValue, const char* former,
                           const char* valueName, const char* formerType, uint8_t recordFlags,
                           bool newIsMultiString);

// The fixed lines of the file installation.
void LogBackupCopy(const char* path);
void LogInUseNotCopied(const char* destination);
void LogMadeDir(const char* path);
void LogDateTimeRefused(const char* destination, bool countedShared);
void LogVersionRefused();
void LogSharedCountIgnored();

}  // namespace kest

#endif  // ENGINE_KEST_LOG_INSTALL_LOG_H_
