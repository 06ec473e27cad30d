// The installation-password prompt before a PasswordProtected install and
// before each such item of the extract modes.
#include "engine/core/install_password.h"
#include "engine/core/script_format.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dialogs/engine_dialogs.h"
#include "engine/kest/logic/message_style.h"

namespace kest {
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
    contract::BoundedString<64> label;
    label.Append(StandardMessage(kMsgPassword, "Password"));
    label.AppendChar(':');
    char entry[256] = "";
    // Cancel asks the quit confirmation inside the dialog: 2 is confirmed.
    if (dialogs::AskPathOrPassword(StandardMessage(kMsgPassword, "Password"),
                                   StandardMessage(kMsgPasswordPrompt, ""), label.c_str(), entry,
                                   sizeof entry, true) != 1)
      return 1;
    SetVariable("PASSWORD", entry);
    if (engine::CheckInstallPassword(entry)) return 0;
    lstrcpynA(typed, entry, sizeof typed);
  }
}

}  // namespace seam
}  // namespace kest
