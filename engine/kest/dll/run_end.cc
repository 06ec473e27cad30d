// The end of a run: error text and log line, self-registration, closing the
// package and the log, notifications, the restart decision, and the
// clean-up of every module, window, file and block of the run.
#include <shlobj.h>

#include "engine/kest/builtins/download.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/package_access.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/dll/pump.h"
#include "engine/kest/dll/run_lifecycle.h"
#include "engine/kest/logic/message_style.h"
#include "engine/kest/logic/restart_decision.h"

namespace kest {
namespace {

void CopyOut(char* buffer, const char* text) {
  // The caller may pass no buffer. Longer text is cut to kRunBufferBytes - 1 characters plus the
  // terminating zero.
  if (buffer) lstrcpynA(buffer, text, int(kRunBufferBytes));
}

// Works in two steps: PlanRestart says whether the user must be asked, and DecideRestart turns the
// inputs and the answer into a restart code or a program to run.
void DecideAndAskRestart(const RunOutputs& out) {
  StubContext& c = Ctx();
  char restart[256], win[256];
  seam::GetVariable("RESTART", restart, sizeof(restart));
  seam::GetVariable("WIN", win, sizeof(win));
  char comspec[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("COMSPEC", comspec, sizeof(comspec));
  RestartInputs in;
  in.restart = restart;
  in.pendingBatch = seam::PendingBatchRestart();
  in.silent = c.silent != 0;
  in.silentStaysSilent = (c.headerFlags & (1u << 29)) != 0;
  in.windowsDir = win;
  // A COMSPEC that did not fit is not taken at all.
  in.comspec = (n > 0 && n < sizeof(comspec)) ? comspec : nullptr;
  RestartQuestion q = PlanRestart(in);
  bool ok = false;
  if (q.ask) {
    // In a silent run ShowMessage shows nothing and returns the first button, which would count as
    // consent, so silence is lifted before the question.
    if (q.clearSilent) c.silent = 0;
    ok = ShowMessage(nullptr, StandardMessage(kMsgRestart, ""),
                     StandardMessage(kMsgInstallTitle, "Install"), kStyleRestartQuestion) ==
         kResultFirst;
  }
  RestartResult r;
  DecideRestart(in, ok, &r);
  if (r.forgetBatch) seam::ForgetBatchRestart();
  // Leaves before any output is written, so the caller's restart code and buffers keep their
  // values.
  if (r.refused) {
    // A cut command line could run something else; nothing runs instead.
    seam::WriteInstallLogLine("Restart command too long; not run.");
    return;
  }
  if (out.restartCode) *out.restartCode = r.restartCode;
  if (!r.runProgram.empty() || !r.runArguments.empty()) {
    CopyOut(out.runProgram, r.runProgram.c_str());
    CopyOut(out.runArguments, r.runArguments.c_str());
  }
}

void DeleteSupportFile(SupportFile* f) {
  // Windows does not delete the file of a loaded module, so the module is released first. Both
  // fields are then reset, which makes a second call harmless.
  if (f->module) FreeLibrary(f->module);
  f->module = nullptr;
  if (!f->path.empty()) DeleteFileA(f->path.c_str());
  f->path.Clear();
}

void BroadcastSettingChange() {
  DWORD_PTR result;
  // The first message carries a text pointer and therefore has to be sent, with a limit of five
  // seconds and hung windows skipped. The second is posted without a pointer and waits for nobody.
  SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, LPARAM("Environment"),
                      SMTO_ABORTIFHUNG, 5000, &result);
  PostMessageA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0);
}

void NotifyShell() {
  typedef void(WINAPI * NotifyFn)(LONG, UINT, LPCVOID, LPCVOID);
  HMODULE shell = GetModuleHandleA("shell32.dll");
  if (!shell) shell = LoadLibraryA("shell32.dll");
  NotifyFn notify = shell ? reinterpret_cast<NotifyFn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHChangeNotify")))
                          : nullptr;
  // Without the export the shell is simply not told; the run still ends normally.
  if (!notify) return;
  char win[MAX_PATH];
  if (GetWindowsDirectoryA(win, sizeof(win))) notify(0x1008, 0x2001, win, nullptr);
}

}  // namespace

// Frees what the run holds, in an order where users go before what they use. Pointers and handles
// are cleared as they are freed, so FailStartUp can call this after a partial start.
void ReleaseRun() {
  if (g.messageFont) DeleteObject(g.messageFont);
  g.messageFont = nullptr;
  if (g.dialogFont) DeleteObject(g.dialogFont);
  g.dialogFont = nullptr;
  if (g_progressUi.update) {
    // The module gets its closing call while it is still loaded and its parameters are valid.
    // Clearing the pointer then makes later screen updates skip it.
    g_progressUi.update(3, 0, &g_progressUi.params, nullptr, 0, 0);
    g_progressUi.update = nullptr;
  }
  DeleteSupportFile(&g.progressUiHelper);
  // The helper is shut down before the next line unloads its module and deletes its file.
  ShutDownloadHelper();
  DeleteSupportFile(&g.downloadHelper);
  seam::EndRemoteControl();
  seam::ReleaseBuiltinFiles();
  DeleteSupportFile(&g.patchHelper);
  DeleteSupportFile(&g.registerHelper);
  seam::ReleaseRecordResources();
  if (g.ctx && g.ctx->scriptHandle) {
    // The script is the engine's to free once the run is over.
    GlobalUnlock(g.ctx->scriptHandle);
    // The data pointer refers to the locked block, so it is cleared together with the handle.
    GlobalFree(g.ctx->scriptHandle);
    g.ctx->scriptHandle = nullptr;
    g.ctx->scriptData = nullptr;
  }
  if (g.ctx && g.ctx->bitmapHandle) {
    GlobalUnlock(g.ctx->bitmapHandle);
    GlobalFree(g.ctx->bitmapHandle);
    g.ctx->bitmapHandle = nullptr;
    g.ctx->bitmapData = nullptr;
  }
  if (g.diskPromptSet) HeapFree(GetProcessHeap(), 0, g.diskPromptSet);
  g.diskPromptSet = nullptr;
  if (g.tempFiles) {
    // The first empty entry ends the list, so names must be stored without gaps.
    for (uint32_t i = 0; i < kTempListSize && !g.tempFiles[i].empty(); ++i)
      DeleteFileA(g.tempFiles[i].c_str());
    delete[] g.tempFiles;
    g.tempFiles = nullptr;
  }
  if (g.ctx) g.ctx->messageTable = nullptr;
}

// Undoes a start that did not reach the script. The background window goes last, after the
// billboard and the run's resources, and the result 1 is the one EndRun gives for a failed run.
int32_t FailStartUp() {
  StubContext& c = Ctx();
  ClosePackageFile();
  if (c.hwndBillboard) {
    DestroyWindow(static_cast<HWND>(c.hwndBillboard));
    c.hwndBillboard = nullptr;
  }
  if (c.backgroundPalette) {
    DeleteObject(static_cast<HPALETTE>(c.backgroundPalette));
    c.backgroundPalette = nullptr;
  }
  ReleaseRun();
  DestroyBackgroundAndDrain();
  return 1;
}

// Here r is -1 for a complete run. A cancel, an error code or a non-empty KEST_ERROR_RTN turns it
// into -2, so a run that finished its script but was cancelled returns 1, not 0.
int32_t EndRun(int32_t r, const RunOutputs& out) {
  StubContext& c = Ctx();
  if (seam::PerUserDataStored()) seam::WritePerUserRecord();
  if (c.cancelRequested != kCancelNone) r = -2;
  if (c.errorCode != kErrorNone) {
    ShowErrorMessage(StandardMessage(c.errorCode == kErrorWrite ? kMsgWriteError : kMsgCorrupt,
                                     "Internal Error"));
    r = -2;
  }
  char errorReturn[256];
  if (seam::GetVariable("KEST_ERROR_RTN", errorReturn, sizeof(errorReturn)) && errorReturn[0]) {
    r = -2;
    // The script's own text replaces any earlier error text and goes to the log without another
    // box.
    g.errorText.Clear();
    g.errorText.AppendN(errorReturn, 255);
  }
  if (r == -1) {
    // Files are registered after a complete run alone; a failed one gets a log line instead.
    seam::RunSelfRegistrationQueue();
  } else if (c.messageTable) {
    const char* line = g.errorText.c_str();
    // Without an error text the line follows the error code: no error means aborted, a write error
    // has its own message, and the rest count as a corrupt package.
    if (!*line)
      line = StandardMessage(c.errorCode == kErrorNone  ? kMsgAborted
                             : c.errorCode == kErrorWrite ? kMsgWriteError
                                                          : kMsgCorrupt,
                             "");
    seam::WriteInstallLogLine(line);
  }
  if (g.progressDialog) {
    // As in CloseProgressDialog, the background window is enabled before the dialog is destroyed.
    if (g.hwndMain) EnableWindow(g.hwndMain, TRUE);
    if (!g_progressUi.update) {
      DestroyWindow(g.progressDialog);
      g.progressDialog = nullptr;
    }
  }
  ClosePackageFile();
  seam::CloseInstallLog();
  seam::WriteStatusFile(false, r);
  if (seam::SystemSettingsChanged()) BroadcastSettingChange();
  // The icon belongs to the background window, so it is removed while that window still exists.
  UpdateTrayIcon(2);
  if (g.runMode != kRunTest) {
    NotifyShell();
    DecideAndAskRestart(out);
  }
  // In this mode the restart code is forced to 0, but a program and arguments already copied out
  // stay.
  if (g.runMode == kRunExtractRestart && out.restartCode) *out.restartCode = 0;
  seam::StopRemoteControl();
  char help[256];
  if (seam::GetVariable("HELPFILE", help, sizeof(help)) && help[0])
    WinHelpA(g.hwndMain, help, HELP_QUIT, 0);
  // Pumps for about a quarter of a second; the timer needs the background window, so this comes
  // before the clean-up.
  WaitAndPump(250, true);
  char bde[256];
  // The variables are copied before ReleaseRun takes the run apart; the file itself is deleted
  // after the helpers have been unloaded.
  bool deleteBde = seam::GetVariable("BDEINS32PATH_", bde, sizeof(bde)) && bde[0];
  char temp[256];
  seam::GetVariable("TEMP", temp, sizeof(temp));
  ReleaseRun();
  DestroyBackgroundAndDrain();
  if (deleteBde && temp[0]) {
    contract::BoundedString<MAX_PATH> path;
    // A path that does not fit deletes nothing, since a cut name could be that of another file.
    if (path.Append(temp) && path.Append("\\IDAPINST.DLL")) DeleteFileA(path.c_str());
  }
  return r == -1 ? 0 : 1;
}

}  // namespace kest
