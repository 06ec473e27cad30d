// The engine's own small dialogs: language and file list (resource 107),
// path and password (resource 1539), and the wait dialog (resource 103)
// that runs a long task while it is shown.
#ifndef ENGINE_KEST_DIALOGS_ENGINE_DIALOGS_H_
#define ENGINE_KEST_DIALOGS_ENGINE_DIALOGS_H_

#include <windows.h>

#include <stdint.h>

#include "engine/core/core_system.h"
#include "engine/kest/logic/extract_list.h"

namespace kest {
namespace dialogs {

// Engine dialogs are owned by the background window when it exists and is
// visible, and by nobody otherwise.
HWND GetVisibleMainWindow();

// Language mode: the chosen index, or -1 for Cancel. closeAtOnce: the run
// is silent, or a language matched outside test mode without HeaderFlags
// bit 20; the dialog then ends with OK as soon as it opens.
int ChooseLanguage(const engine::LanguageDialogRequest* request, bool closeAtOnce);

// File-list mode: one line per item; selected[i] for the chosen lines.
// 1 OK, 2 Cancel.
int ChooseFiles(const ExtractListItem* items, uint32_t count, bool* selected);

// Path mode (the plain edit shows `value`; an entry must be an absolute
// path the system accepts) or password mode (the password edit, with the
// prompt). OK takes the entry into value (size bytes, at most 256); 1 OK,
// 2 Cancel after the quit confirmation.
int AskPathOrPassword(const char* caption, const char* prompt, const char* label, char* value,
                      uint32_t size, bool password);

// The manual-mode directory prompt of the script core.
bool AskDirectory(const char* caption, const char* label, char* value, uint32_t size);

// The wait dialog: shows `text`, then runs task(user) once from its timer
// and closes when the task returns. Returns 1.
typedef void (*WaitTask)(void* user);
int RunWaitDialog(const char* text, WaitTask task, void* user);

}  // namespace dialogs
}  // namespace kest

extern "C" {
INT_PTR CALLBACK LanguageDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PathNameDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK SearchDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}

#endif  // ENGINE_KEST_DIALOGS_ENGINE_DIALOGS_H_
