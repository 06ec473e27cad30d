// What the engine's run needs from the script core and from the records'
// own subsystems (install log, remote control, self-registration, custom
// dialogs, wizard frame). Each function is one narrow seam; the default
// build fills them with the least a run without that subsystem does, and
// the subsystem's own code replaces the default when it is linked.
#ifndef ENGINE_KEST_DLL_CORE_SEAM_H_
#define ENGINE_KEST_DLL_CORE_SEAM_H_

#include <windows.h>

#include <stdint.h>

namespace kest {
namespace seam {

// ---- script core ----
// LoadScriptHeader: 0 loaded (MessageTable set in the context), -2 cancelled
// in the language dialog or a manual directory prompt, other values failed.
int32_t LoadScriptHeader();
// Prepares the interpreter for the run: the context's cancel field and
// error byte, the run mode, remote control.
void PrepareInterpreter(uint8_t runMode, bool remoteControl);
// The main event from the first record, then at most one event: the exit
// event after a normal end, or the cancel event after an abort (whose run
// stays a failure). -1 or -2.
int32_t RunScriptEvents(uint32_t exitOffset, uint32_t cancelOffset);
// Progress that follows the script: current offset from the first record,
// and the length of the records.
uint32_t RecordPosition();
uint32_t RecordsLength();
uint32_t ProgressMaximum();
int32_t DiskSize();
int32_t DiskOffsetAdjust();
uint8_t ScriptFlags();
const char* WindowTitle();
const char* DialogFontFace();
uint8_t DialogPointSize();
uint8_t DialogCharset();

// ---- variables ----
// Copies the value of `name` (without percent signs) into out; false and an
// empty out when it is not defined.
bool GetVariable(const char* name, char* out, uint32_t size);
void SetVariable(const char* name, const char* value);

// ---- extract list ----
struct InstallRecordInfo {
  const char* destination;  // not expanded
  uint32_t start, end;      // entry relative to entryBase
  uint32_t size, crc, date, time;
  uint32_t flags;           // InstallFileFlags
  bool helperFile, inPackage;
  bool hasPatchSource;
};
typedef bool (*InstallRecordVisitor)(const InstallRecordInfo& info, void* user);
// Loads the script header and walks every Install File record in file
// order; the visitor returns false to stop. 0, or 1 when the header cannot
// be loaded.
int32_t WalkInstallRecords(InstallRecordVisitor visit, void* user);

// ---- subsystems of later records ----
bool OpenInstallLog();                    // temporary "QMG" log
void WriteInstallLogLine(const char* text);
// Writes an entry that is already in its text form (one or more CR LF
// lines) as it stands; nothing while no log is open or the log is paused.
void WriteInstallLogText(const char* text);
// The open log's file handle for the extension DLLs' parameter records, -1
// while none is open; and whether the log is paused.
int32_t InstallLogHandle();
bool InstallLogPaused();
void CloseInstallLog();                   // appended to the log path
// Creates the DDE instance; registers the service only when /M2 started
// the run (startedForRemote), else the instance is client-only. False when
// no service could be offered; the run then never pauses, as nothing could
// let it go on.
bool StartRemoteControl(const char* service, bool startedForRemote);
// Withdraws the service name (end step of the run).
void StopRemoteControl();
// Ends the DDE instance itself, with the run's resources.
void EndRemoteControl();
// Closes what built-ins keep open between their calls (a text file read
// line by line) and deletes its copies.
void ReleaseBuiltinFiles();
// Queues a file the Install File record installed for self-registration
// at the end of the run.
void QueueSelfRegistration(const char* path);
void RunSelfRegistrationQueue();
// The installation-status file: at the start of the run (abnormalEnd, so
// that a run that never ends leaves "Failed"), and at its end with the
// run's result (-1 a normal end).
void WriteStatusFile(bool abnormalEnd, int32_t result);
bool SystemSettingsChanged();             // INI, registry or PATH changed
bool PendingBatchRestart();
void ForgetBatchRestart();
bool PerUserDataStored();
void WritePerUserRecord();
HWND WizardFrame();
void DestroyWizardFrame();
// Dialog 0 of a dialog set as a modal custom dialog; the index of the
// control that ended it, or a negative value for a cancel.
int32_t ShowCustomDialog(const uint8_t* set, uint32_t size, bool* cancelAction);
// Asks for the installation password before a PasswordProtected item; 0 go
// on, 1 abort.
int32_t AskInstallPassword(uint8_t flags);
// Releases what the records left: graphic slots, multimedia, the cached
// dialog set.
void ReleaseRecordResources();

}  // namespace seam
}  // namespace kest

#endif  // ENGINE_KEST_DLL_CORE_SEAM_H_
