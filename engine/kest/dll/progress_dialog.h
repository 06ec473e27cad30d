// The progress display: the engine's modeless progress dialog with its
// percentage bar, the tray icon of a silent run, the external progress
// module when the package carries one, and UpdateScreen, the heartbeat that
// keeps the windows alive during long work.
#ifndef ENGINE_KEST_DLL_PROGRESS_DIALOG_H_
#define ENGINE_KEST_DLL_PROGRESS_DIALOG_H_

#include <windows.h>

#include "engine/contract/dll_call_params.h"
#include "engine/kest/logic/progress_estimate.h"

namespace kest {

// Export "Update" of the external progress module.
typedef int32_t(__stdcall* ProgressUpdateFn)(int32_t code, int32_t position,
                                             contract::CompactDllCallParams* params,
                                             const char* text, int32_t overall,
                                             int32_t currentFile);

struct ProgressUi {
  ProgressUpdateFn update = nullptr;  // null: the engine's own dialog
  contract::CompactDllCallParams params = {};
};
extern ProgressUi g_progressUi;

// Per-file figures of the current install record.
struct CurrentFile {
  uint32_t size = 0;
  int32_t startBytes = 0;
};
extern CurrentFile g_currentFile;

ProgressEstimate CurrentProgress();

// Opens the progress dialog when it is not open (an install record that is
// not Quiet, in a run that is not silent, without an external module);
// repaints it when it is.
void OpenProgressDialog();
void CloseProgressDialog();
void SetStatusText(const char* text);
// The font that the progress, path, language and wait dialogs share, made
// once from the script's dialog font; and giving it to every child.
HFONT SharedDialogFont(HWND dialog);
void ApplySharedDialogFont(HWND dialog);
// 0 add, 1 modify, 2 delete; only in a silent run.
void UpdateTrayIcon(int command);

}  // namespace kest

extern "C" {
void __stdcall UpdateScreen(int32_t force);
INT_PTR CALLBACK CopyDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

#endif  // ENGINE_KEST_DLL_PROGRESS_DIALOG_H_
