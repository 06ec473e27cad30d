// The wait dialog: it shows a text and runs a long task from its timer, so
// that the task's own message pumping keeps the dialog painted.
#include "engine/kest/dialogs/engine_dialogs.h"

#include "engine/kest/dll/dialog_place.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/dll/resource_ids.h"

namespace kest {
namespace dialogs {
namespace {

constexpr UINT_PTR kTaskTimer = 0xEF1;

// Borrowed pointers for one RunWaitDialog call; text is not null there, task may be.
struct WaitState {
  const char* text;
  WaitTask task;
  void* user;
};
WaitState* g_wait = nullptr;

void Init(HWND dialog) {
  ApplySharedDialogFont(dialog);
  HWND item = GetDlgItem(dialog, IDC_SEARCH_TEXT);
  RECT client, itemRect, window;
  GetClientRect(dialog, &client);
  GetWindowRect(item, &itemRect);
  // A RECT is passed as two points, which turns the screen coordinates into those of the dialog's
  // client area.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&itemRect), 2);
  HDC dc = GetDC(item);
  // A fresh DC carries the system font, so the item's own font has to be selected or the measured
  // width would be wrong.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(item, WM_GETFONT, 0, 0)));
  SIZE text = {};
  GetTextExtentPoint32A(dc, g_wait->text, lstrlenA(g_wait->text), &text);
  SelectObject(dc, old);
  ReleaseDC(item, dc);
  // Wide enough for the text, with the icon's margin on the right too.
  int width = itemRect.left + text.cx + client.bottom - 32;
  // The dialog only grows. With the item at 60, text 300 wide and a client height of 50, width is
  // 60 + 300 + 50 - 32 = 378.
  if (width > client.right) {
    GetWindowRect(dialog, &window);
    // SetWindowPos takes the outer width, so the borders are added to the client width.
    int frame = (window.right - window.left) - client.right;
    SetWindowPos(dialog, nullptr, 0, 0, width + frame, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(item, nullptr, 0, 0, text.cx, itemRect.bottom - itemRect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  CenterDialog(dialog, kPlaceCentred);
  SetWindowTextA(item, g_wait->text);
  // The task starts from the timer, after this function has returned and the dialog has had time
  // to appear.
  SetTimer(dialog, kTaskTimer, 250, nullptr);
}

void Paint(HWND dialog) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  RECT client;
  GetClientRect(dialog, &client);
  // Centres an icon 32 pixels high and uses the same margin on the left: a client height of 50
  // gives 9.
  int at = (client.bottom - 32) / 2;
  HICON icon = g.stubInstance ? LoadIconA(g.stubInstance, MAKEINTRESOURCEA(IDI_STUB)) : nullptr;
  if (icon) DrawIcon(dc, at, at, icon);
  EndPaint(dialog, &ps);
}

}  // namespace

// Blocks until the task has returned. The result is 0 only when DialogBoxParamA reports -1; a null
// task just closes the dialog at the first timer tick.
int RunWaitDialog(const char* text, WaitTask task, void* user) {
  WaitState s = {text ? text : "", task, user};
  WaitState* outer = g_wait;
  g_wait = &s;
  INT_PTR r = DialogBoxParamA(g.module, MAKEINTRESOURCEA(IDD_SEARCH), GetVisibleMainWindow(),
                              SearchDlg, 0);
  g_wait = outer;
  return r == -1 ? 0 : 1;
}

HWND GetVisibleMainWindow() {
  return g.hwndMain && IsWindowVisible(g.hwndMain) ? g.hwndMain : nullptr;
}

}  // namespace dialogs
}  // namespace kest

extern "C" INT_PTR CALLBACK SearchDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  using namespace kest::dialogs;
  try {
    if (!g_wait) return FALSE;
    switch (message) {
      case WM_INITDIALOG:
        Init(dialog);
        return TRUE;
      case WM_PAINT:
        Paint(dialog);
        return TRUE;
      case WM_TIMER:
        if (wParam != kTaskTimer) return FALSE;
        // The timer repeats, and a task that pumps messages would be started again from inside
        // itself if it were still running.
        KillTimer(dialog, kTaskTimer);
        if (g_wait->task) g_wait->task(g_wait->user);
        EndDialog(dialog, 1);
        return TRUE;
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}
