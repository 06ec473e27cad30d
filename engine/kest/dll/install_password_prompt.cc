// The installation-password prompt before a PasswordProtected install and
// before each such item of the extract modes.
#include "engine/core/install_password.h"
#include "engine/core/script_format.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/resource_ids.h"
#include "engine/kest/logic/message_style.h"

namespace kest {
namespace {

struct PromptState {
  char entry[256];
};

INT_PTR CALLBACK PasswordDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    PromptState* s = reinterpret_cast<PromptState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
      case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetWindowTextA(dialog, StandardMessage(kMsgPassword, "Password"));
        contract::BoundedString<64> label;
        label.Append(StandardMessage(kMsgPassword, "Password"));
        label.AppendChar(':');
        SetDlgItemTextA(dialog, IDC_PASSWORD_LABEL, label.c_str());
        SetDlgItemTextA(dialog, IDC_PASSWORD_PROMPT, StandardMessage(kMsgPasswordPrompt, ""));
        SetDlgItemTextA(dialog, 1, StandardMessage(kMsgOk, "OK"));
        SetDlgItemTextA(dialog, 2, StandardMessage(kMsgCancel, "Cancel"));
        SendDlgItemMessageA(dialog, IDC_PASSWORD_EDIT, EM_LIMITTEXT, sizeof(s->entry) - 1, 0);
        return TRUE;
      }
      case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        if (LOWORD(wParam) == 1 && s) {
          GetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, s->entry, sizeof(s->entry));
          if (s->entry[0]) EndDialog(dialog, 1);  // an empty entry keeps the dialog open
        } else if (LOWORD(wParam) == 2) {
          EndDialog(dialog, 2);
        }
        return TRUE;
      case WM_CLOSE:
        EndDialog(dialog, 2);
        return TRUE;
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}

}  // namespace

namespace seam {

int32_t AskInstallPassword(uint8_t flags) {
  if (!(flags & 0x80) || !engine::g_header.installPassword[0]) return 0;
  char typed[256];
  GetVariable("PASSWORD", typed, sizeof typed);
  if (engine::CheckInstallPassword(typed)) return 0;
  for (;;) {
    // Without a user to ask there is no password: the item is refused.
    if (Silent()) return 1;
    if (typed[0])
      ShowMessage(nullptr, StandardMessage(kMsgWrongPassword, ""),
                  StandardMessage(kMsgErrorTitle, "Error"), kStyleOk);
    PromptState state = {};
    HWND owner = IsWindowVisible(g.hwndMain) ? g.hwndMain : nullptr;
    INT_PTR r = DialogBoxParamA(g.module, MAKEINTRESOURCEA(IDD_PASSWORD), owner, PasswordDlg,
                                LPARAM(&state));
    if (r != 1) {
      if (ConfirmCancel(nullptr)) return 1;
      typed[0] = 0;
      continue;
    }
    SetVariable("PASSWORD", state.entry);
    if (engine::CheckInstallPassword(state.entry)) return 0;
    lstrcpynA(typed, state.entry, sizeof typed);
  }
}

}  // namespace seam
}  // namespace kest
