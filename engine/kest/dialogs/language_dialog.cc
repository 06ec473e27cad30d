// The language dialog while the script header loads, and the file list of
// the extract modes: one template, one of its two lists shown.
#include "engine/kest/dialogs/engine_dialogs.h"

#include "engine/kest/dll/dialog_place.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/dll/resource_ids.h"
#include "engine/kest/logic/message_style.h"

namespace kest {
namespace dialogs {
namespace {

struct LanguageState {
  // Picks which half of the struct counts. True uses items, count and selected; false uses request
  // and chosen, and the other half stays null, zero or -1.
  bool fileList;
  bool closeAtOnce;
  const engine::LanguageDialogRequest* request;
  const ExtractListItem* items;
  uint32_t count;
  // The caller's array, with room for count entries. Finish writes into it directly, on Cancel as
  // well as on OK.
  bool* selected;
  // Zero-based row of the language list, or -1 while nothing is chosen.
  int chosen;
};
// Points at the state on the stack of the running ChooseLanguage or ChooseFiles. It is how
// LanguageDlg reaches the state, so it must be set before the dialog is created; while it is null
// the procedure handles no message.
LanguageState* g_language = nullptr;

HWND ActiveList(HWND dialog) {
  return GetDlgItem(dialog, g_language->fileList ? IDC_FILE_LIST : IDC_LANGUAGE_LIST);
}

void Init(HWND dialog) {
  LanguageState& s = *g_language;
  ApplySharedDialogFont(dialog);
  SetDlgItemTextA(dialog, 1, StandardMessage(kMsgOk, "OK"));
  SetDlgItemTextA(dialog, 2, StandardMessage(kMsgCancel, "Cancel"));
  if (s.fileList) {
    ShowWindow(GetDlgItem(dialog, IDC_LANGUAGE_LIST), SW_HIDE);
    SetWindowTextA(dialog, StandardMessage(kMsgInstallTitle, "Install"));
    SetDlgItemTextA(dialog, IDC_DIALOG_PROMPT, StandardMessage(kMsgFileList, ""));
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    // One stop for each of the three tabs in a row: date, time, size.
    INT stops[3] = {64, 98, 140};
    SendMessageA(list, LB_SETTABSTOPS, 3, LPARAM(stops));
    for (uint32_t i = 0; i < s.count; ++i) {
      const ExtractListItem& it = s.items[i];
      char row[128];
      // Date and time are unpacked from the DOS bit layout. Date 0x2C4F gives month 2, day 15 and
      // 22 years after 1980, so (22 + 80) % 100 prints "02/15/02"; time 0x6D20 prints "13:41".
      wsprintfA(row, "%s\t%02d/%02d/%02d\t   %02d:%02d\t%ld", it.name, int((it.date >> 5) & 15),
                int(it.date & 31), int(((it.date >> 9) + 80) % 100), int(it.time >> 11),
                int((it.time >> 5) & 63), long(it.size));
      // Finish reads row i as item i, so the rows have to stay in the order they are added.
      SendMessageA(list, LB_ADDSTRING, 0, LPARAM(row));
    }
  } else {
    ShowWindow(GetDlgItem(dialog, IDC_FILE_LIST), SW_HIDE);
    SetWindowTextA(dialog, s.request->caption);
    SetDlgItemTextA(dialog, IDC_DIALOG_PROMPT, s.request->prompt);
    HWND list = GetDlgItem(dialog, IDC_LANGUAGE_LIST);
    for (int i = 0; i < s.request->count; ++i)
      SendMessageA(list, LB_ADDSTRING, 0, LPARAM(s.request->names[i]));
    if (s.request->preselected >= 0) SendMessageA(list, LB_SETCURSEL, s.request->preselected, 0);
  }
  CenterDialog(dialog, kPlaceCentred);
  // Posted, not sent, so that Finish runs from the message loop after WM_INITDIALOG has returned.
  if (s.closeAtOnce) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// OK or Cancel: the selection is taken in both cases; without one only
// Cancel closes (and a silent run's OK, which has nobody to choose).
void Finish(HWND dialog, int button) {
  LanguageState& s = *g_language;
  HWND list = ActiveList(dialog);
  if (s.fileList) {
    int count = 0;
    for (uint32_t i = 0; i < s.count; ++i) {
      // LB_GETSEL gives LB_ERR (-1) on failure; testing for more than 0 counts that as not
      // selected.
      s.selected[i] = SendMessageA(list, LB_GETSEL, i, 0) > 0;
      count += s.selected[i] ? 1 : 0;
    }
    // Returning without EndDialog keeps the dialog open. A double click arrives here as IDOK too.
    if (count == 0 && button == IDOK) return;
  } else {
    LRESULT i = SendMessageA(list, LB_GETCURSEL, 0, 0);
    s.chosen = i == LB_ERR ? -1 : int(i);
    if (s.chosen < 0 && button == IDOK && !s.closeAtOnce) return;
  }
  EndDialog(dialog, button);
}

}  // namespace

// Returns the row of the chosen language, or -1 after Cancel and also when the dialog could not be
// created.
int ChooseLanguage(const engine::LanguageDialogRequest* request, bool closeAtOnce) {
  LanguageState s = {false, closeAtOnce, request, nullptr, 0, nullptr, -1};
  // The previous state is put back afterwards, so a dialog opened while another one runs does not
  // leave the outer one without its state.
  LanguageState* outer = g_language;
  g_language = &s;
  INT_PTR r = DialogBoxParamA(g.module, MAKEINTRESOURCEA(IDD_LANGUAGE), GetVisibleMainWindow(),
                              LanguageDlg, 0);
  g_language = outer;
  // Closed at once with nothing matched: the first language, as an
  // automatic choice would take.
  return r == IDOK ? (s.chosen < 0 ? 0 : s.chosen) : -1;
}

// Returns 1 for OK and 2 for everything else. If the dialog cannot be created, selected keeps what
// the caller put there.
int ChooseFiles(const ExtractListItem* items, uint32_t count, bool* selected) {
  LanguageState s = {true, false, nullptr, items, count, selected, -1};
  LanguageState* outer = g_language;
  g_language = &s;
  INT_PTR r = DialogBoxParamA(g.module, MAKEINTRESOURCEA(IDD_LANGUAGE), GetVisibleMainWindow(),
                              LanguageDlg, 0);
  g_language = outer;
  return r == IDOK ? 1 : 2;
}

}  // namespace dialogs
}  // namespace kest

extern "C" INT_PTR CALLBACK LanguageDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  using namespace kest::dialogs;
  // No exception may travel through the system code that calls this procedure, so it ends here as
  // "not handled".
  try {
    if (!g_language) return FALSE;
    switch (message) {
      case WM_INITDIALOG:
        Init(dialog);
        return TRUE;
      case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if ((id == IDC_LANGUAGE_LIST || id == IDC_FILE_LIST) && code == LBN_DBLCLK)
          Finish(dialog, IDOK);
        else if ((id == IDOK || id == IDCANCEL) && code == BN_CLICKED)
          Finish(dialog, id);
        return TRUE;
      }
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}
