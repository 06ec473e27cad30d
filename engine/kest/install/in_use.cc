/*
 * Handles a destination that cannot be replaced because it is in use, and keeps the system's
 * shared-DLL counts. Either the user is asked to retry, ignore or abort, or, when the package
 * header asks for it, the replacement is stored for the next restart; one header flag switches
 * between the two, so they do not both act on the same file. Storing picks one of three mechanisms
 * by Windows version and updates the RESTART variable from the outcome. A batch that still has to
 * run is remembered in a module-wide flag until it is explicitly forgotten.
 */
#include "engine/kest/install/in_use.h"

#include <windows.h>

#include "engine/core/interpreter.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/install/file_versions.h"
#include "engine/kest/log/install_log.h"
#include "engine/kest/logic/message_style.h"
#include "engine/kest/records/registry.h"
#include "engine/kest/system/windows_version.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace {

constexpr char kSharedDllsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr uint32_t kRootLocalMachine = 2;
constexpr int32_t kStyleAbortRetryIgnore = 0x41;

// Becomes true with the first batch entry that is pending and is not reset by later files;
// ForgetBatchRestart clears it.
bool g_batchPending = false;

bool ScheduledByPackage() {
  return (Ctx().headerFlags & layout::HeaderFlags::kReplaceInUseAtRestart) != 0;
}

// The batch lines behind whatever the file holds; false when it cannot be
// opened or written whole (a part written is cut off again).
bool AppendBatch(void*, const char* text, uint32_t length) {
  char batch[kInstallPathSize];
  engine::ExpandVariables(batch, "%WIN%\\_MSSETUP.BAT", sizeof batch);
  HANDLE h = CreateFileA(batch, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER zero = {}, end = {};
  DWORD put = 0;
  // The seek to the end also delivers the old length in end, which is where the file is cut when
  // the write comes out short.
  bool ok = SetFilePointerEx(h, zero, &end, FILE_END) &&
            WriteFile(h, text, length, &put, nullptr) && put == length;
  if (!ok) {
    SetFilePointerEx(h, end, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
  }
  CloseHandle(h);
  return ok;
}

bool MoveOnReboot(void*, const char* shortSource, const char* destination) {
  return MoveFileExA(shortSource, destination,
                     MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING) != 0;
}

bool WriteWininit(void*, const char* shortDestination, const char* shortSource) {
  // In the rename section the key is the destination and the value the source, the reverse of the
  // order MoveFileExA takes.
  return WritePrivateProfileStringA("rename", shortDestination, shortSource, "WININIT.INI") != 0;
}

bool StoreOnThisSystem(const char* source, const char* destination) {
  InstallPath shortSource, shortDestination;
  ShortPathOf(source, &shortSource);
  ShortPathOf(destination, &shortDestination);
  const WindowsVersionFlags& os = WindowsVersion();
  // NT is tested first, then 9x; a system that reports neither gets the batch file.
  RestartStore store = os.WinNT   ? RestartStore::kMoveOnReboot
                       : os.Win9x ? RestartStore::kWininit
                                  : RestartStore::kBatch;
  RestartStoreOps ops = {MoveOnReboot, WriteWininit, AppendBatch, nullptr};
  char current[kInstallPathSize];
  seam::GetVariable("RESTART", current, sizeof current);
  RestartStoreOutcome out = StoreRestartReplace(store, ops, shortSource.c_str(),
                                                shortDestination.c_str(), destination, current);
  if (out.batchPending) g_batchPending = true;
  // A null restart value means that RESTART keeps what it had.
  if (out.restart) seam::SetVariable("RESTART", out.restart);
  return out.scheduled;
}

}  // namespace

int32_t AskFileInUse(const char* path, bool inUse) {
  StubContext& c = Ctx();
  // A cancel already requested suppresses the question, so an aborted run does not ask again for
  // the next file.
  if (!inUse || c.cancelRequested != kCancelNone || ScheduledByPackage()) return 0;
  contract::BoundedString<1024> text;
  FormatMessageWith(22,
                    "The file %s is in use and cannot be installed.  Please exit all other "
                    "applications and retry.  Press ignore to not install the file and abort to "
                    "cancel the installation.",
                    path, &text);
  int32_t answer =
      ShowMessage(nullptr, text.c_str(), StandardMessage(kMsgErrorTitle, "Error"),
                  kStyleAbortRetryIgnore);
  // The second button is Retry and the first is Abort; whatever else comes back is treated as
  // Ignore.
  if (answer == kResultSecond) return 1;
  if (answer == kResultFirst) {
    c.cancelRequested = kCancelUser;
    g.errorText.Clear();
    g.errorText.AppendN(text.c_str(), 255);
  } else {
    engine::g_interp.ignoredInUse = true;
  }
  return 0;
}

int32_t ReplaceFileAtRestart(bool compareVersions, bool sourceIsPath, const char* source,
                             const char* destination) {
  if (!ScheduledByPackage()) return kNotScheduled;
  char copy[kInstallPathSize] = "";
  if (compareVersions) {
    if (CompareFileVersions(source, destination, nullptr, false) == 0) return kNotScheduled;
    // The delayed move takes its source away, so the user's own file must not be scheduled itself.
    // The copy lies in the destination's folder and therefore on the same volume, which a delayed
    // move needs.
    if (sourceIsPath) {
      char from[kInstallPathSize];
      lstrcpynA(from, source, sizeof from);
      if (!MakeTempName(copy, destination) ||
          CopyOrBackupFile(from, copy, false, 0, false, nullptr, nullptr) != kCopyDone) {
        ReportFileOpenError(source, kOpenForSource);
        return kScheduleAbort;
      }
      // A copy cut short is no copy: nothing to schedule.
      if (CopyStopped()) return kNotScheduled;
      source = copy;
    }
  }
  if (StoreOnThisSystem(source, destination)) return kScheduled;
  // Nothing will pick up the copy once storing has failed. A source that was passed in directly is
  // left for the caller to delete.
  if (*copy) DeleteFileA(copy);
  return kNotScheduled;
}

void UpdateSharedDllCount(const char* path, bool existed, bool notShared) {
  if (g.runMode == kRunTest) return;
  InstallPath name;
  LongPathOf(path, &name);
  char stored[64];
  // A value that cannot be read is treated as an empty text, that is, as a file without a count.
  if (ReadRegistryText(kRootLocalMachine, kSharedDllsKey, stored, name.c_str(), nullptr,
                       sizeof stored, true) != 0)
    stored[0] = '\0';
  SharedCountPlan plan = PlanSharedCount(stored, existed, notShared);
  if (plan.logIgnored) LogSharedCountIgnored();
  if (plan.write) {
    uint32_t count = plan.count;
    WriteRegistryValue(kRootLocalMachine, kSharedDllsKey, name.c_str(), kRegNumber, &count,
                       sizeof count, false);
  }
}

namespace seam {
bool PendingBatchRestart() { return g_batchPending; }
void ForgetBatchRestart() { g_batchPending = false; }
}  // namespace seam

}  // namespace kest
