// The engine's own message dialog (instead of the system message box), the
// quit confirmation that follows a Cancel, and the error box.
#ifndef ENGINE_KEST_DLL_MESSAGE_DIALOG_H_
#define ENGINE_KEST_DLL_MESSAGE_DIALOG_H_

#include <windows.h>

#include <stdint.h>

namespace kest {

// Shows `text` under `title` with the buttons of MessageStyle `style`;
// returns 1 (first button), 3 (second) or 2 (Cancel, Ignore, Esc, close).
// A Cancel asks the quit confirmation first unless the style has bit 6 or
// 7. A silent run shows nothing and returns 1. Owner null: the wizard
// frame, else the progress window, else the background window.
int32_t ShowMessage(HWND owner, const char* text, const char* title, int32_t style);

// True when the user confirms quitting, or when there is nothing to ask.
bool ConfirmCancel(HWND owner);

// Keeps `text` as the run's error text (cut to 255 characters) and shows
// it as an error box.
void ShowErrorMessage(const char* text);

// The engine's "Internal Error" box for failures before the script runs.
void ShowInternalError();

}  // namespace kest

extern "C" INT_PTR CALLBACK MessageBoxDlg(HWND dialog, UINT message, WPARAM wParam,
                                          LPARAM lParam);

#endif  // ENGINE_KEST_DLL_MESSAGE_DIALOG_H_
