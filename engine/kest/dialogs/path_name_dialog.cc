// The path dialog (manual runs ask every system directory with it) and its
// password form.
#include "engine/kest/dialogs/directory_text.h"
#include "engine/kest/dialogs/engine_dialogs.h"
#include "engine/kest/dll/dialog_place.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/dll/resource_ids.h"
#include "engine/kest/logic/message_style.h"

namespace kest {
namespace dialogs {
namespace {

constexpr int kMsgPathHint = 16;
constexpr int kMsgInvalidDirectory = 21;
constexpr uint32_t kEntrySize = 256;  // 255 characters and the NUL

struct PathState {
  const char* caption;
  const char* prompt;
  const char* label;
  char* value;
  uint32_t size;
  bool password;
};
PathState* g_path = nullptr;

bool PasswordMode() { return g_path->password; }
int EntryItem() { return PasswordMode() ? IDC_PATH_PASSWORD : IDC_PATH_VALUE; }

void Init(HWND dialog) {
  PathState& s = *g_path;
  ApplySharedDialogFont(dialog);
  SetDlgItemTextA(dialog, 1, StandardMessage(kMsgOk, "OK"));
  SetDlgItemTextA(dialog, 2, StandardMessage(kMsgCancel, "Cancel"));
  SetWindowTextA(dialog, s.caption);
  SetDlgItemTextA(dialog, IDC_PATH_LABEL, s.label);
  SetDlgItemTextA(dialog, IDC_DIALOG_PROMPT, s.prompt ? s.prompt : "");
  SetDlgItemTextA(dialog, IDC_PATH_NOTE, StandardMessage(kMsgPathHint, ""));
  // Both edits hold what a path or password may be, no more: nothing is
  // cut behind the user's back.
  SendDlgItemMessageA(dialog, IDC_PATH_VALUE, EM_LIMITTEXT, kEntrySize - 1, 0);
  SendDlgItemMessageA(dialog, IDC_PATH_PASSWORD, EM_LIMITTEXT, kEntrySize - 1, 0);
  if (PasswordMode()) {
    ShowWindow(GetDlgItem(dialog, IDC_PATH_VALUE), SW_HIDE);
  } else {
    ShowWindow(GetDlgItem(dialog, IDC_PATH_PASSWORD), SW_HIDE);
    SetDlgItemTextA(dialog, IDC_PATH_VALUE, s.value);
  }
  CenterDialog(dialog, kPlaceScriptChoice);
  SetFocus(GetDlgItem(dialog, EntryItem()));
}

// Takes the entry; false (the dialog stays) when it cannot be used.
bool TakeEntry(HWND dialog, bool checked) {
  PathState& s = *g_path;
  char entry[kEntrySize];
  GetDlgItemTextA(dialog, EntryItem(), entry, sizeof entry);
  if (checked && !entry[0]) return false;
  // A path must be absolute and made of characters the system accepts in
  // names (it would make "a:b"); otherwise message 21 and the dialog stays.
  if (checked && !PasswordMode() && CheckPathEntry(entry) != kPathEntryOk) {
    ShowMessage(dialog, StandardMessage(kMsgInvalidDirectory, "Invalid directory."),
                StandardMessage(kMsgErrorTitle, "Error"), 0);
    return false;
  }
  lstrcpynA(s.value, entry, int(s.size < kEntrySize ? s.size : kEntrySize));
  return true;
}

}  // namespace

int AskPathOrPassword(const char* caption, const char* prompt, const char* label, char* value,
                      uint32_t size, bool password) {
  PathState s = {caption, prompt, label, value, size, password};
  PathState* outer = g_path;
  g_path = &s;
  INT_PTR r = DialogBoxParamA(g.module, MAKEINTRESOURCEA(IDD_PATH_NAME), GetVisibleMainWindow(),
                              PathNameDlg, 0);
  g_path = outer;
  return r == 1 ? 1 : 2;
}

bool AskDirectory(const char* caption, const char* label, char* value, uint32_t size) {
  return AskPathOrPassword(caption, "", label, value, size, false) == 1;
}

}  // namespace dialogs
}  // namespace kest

extern "C" INT_PTR CALLBACK PathNameDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  using namespace kest::dialogs;
  try {
    if (!g_path) return FALSE;
    switch (message) {
      case WM_INITDIALOG:
        Init(dialog);
        return FALSE;  // the focus is set
      case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        if (LOWORD(wParam) == IDOK) {
          if (TakeEntry(dialog, true)) EndDialog(dialog, 1);
        } else if (LOWORD(wParam) == IDCANCEL) {
          if (kest::ConfirmCancel(dialog)) {
            TakeEntry(dialog, false);
            EndDialog(dialog, 2);
          }
        }
        return TRUE;
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}
