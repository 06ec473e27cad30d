// The event scripts' host in a real dialog: controls of the level whose
// window runs the event, the engine's message box and the calls family.
#include <string.h>

#include "engine/kest/calls/call_dll.h"
#include "engine/kest/dialogs/custom_dialog.h"
#include "engine/kest/dialogs/dialog_events.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/system/system_info_record.h"

namespace kest {
namespace dialogs {
namespace {

class DialogHost : public EventHost {
 public:
  explicit DialogHost(HWND dialog) : dialog_(dialog), level_(LevelOf(dialog)) {}

  void EnableControl(int index, uint8_t mode) override {
    ControlRecord c;
    if (!Control(index, &c)) return;
    int last = IsDirectoryChooser(c) ? c.firstId + kChooserItems - 2 : c.endId - 1;
    for (int id = c.firstId; id <= last; ++id) {
      HWND item = GetDlgItem(dialog_, id);
      if (!item) continue;
      EnableWindow(item, mode == kEnableShow);
      ShowWindow(item, mode == kDisableHide ? SW_HIDE : SW_SHOW);
    }
  }
  void FocusControl(int index) override {
    ControlRecord c;
    if (Control(index, &c)) SetFocus(GetDlgItem(dialog_, c.firstId));
  }
  void SetControlText(int index, const char* text) override {
    ControlRecord c;
    if (!Control(index, &c)) return;
    HWND item = GetDlgItem(dialog_, c.firstId);
    SetWindowTextA(item, text);
    if (IsLink(c)) {
      RECT r;
      GetWindowRect(item, &r);
      MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&r), 2);
      InvalidateRect(dialog_, &r, TRUE);
    }
  }
  void RefreshControl(int index) override { InitDialogControl(dialog_, false, index); }
  int ShowMessage(uint8_t style, const char* title, const char* text) override {
    return kest::ShowMessage(dialog_, text, title, style);
  }
  void RequestCancel() override {
    if (g.ctx) g.ctx->cancelRequested = kCancelUser;
  }
  int32_t CallBuiltin(int number, const char* parameter) override {
    char name[4] = {'f', char('0' + number / 10), char('0' + number % 10), 0};
    if (number < 10) {
      name[1] = char('0' + number);
      name[2] = 0;
    }
    // The dialog owns what the built-in shows (f35's file chooser).
    contract::CompactDllCallParams& params = calls::BuiltinParams();
    void* owner = params.hwndMain;
    params.hwndMain = dialog_;
    int32_t r = calls::CallBuiltin(name, parameter);
    params.hwndMain = owner;
    return r;
  }
  // The operation is read inside its own bytes: the runner has checked
  // that its strings end within `length`, and the call is bounded there too.
  int32_t CallDll(const uint8_t* op, uint32_t length, bool* failed) override {
    uint8_t* cursor = const_cast<uint8_t*>(op);  // read only: the runner keeps the blocks
    calls::CallSite site = {&cursor, nullptr, nullptr, dialog_, op + length};
    calls::CallOutcome o = calls::CallDllOnce(site);
    *failed = o.failed;
    return o.result;
  }
  void SystemInfo(const uint8_t* op, uint32_t) override { GetSystemInfoRecord(op); }

 private:
  bool Control(int index, ControlRecord* c) { return level_ && LevelControl(*level_, index, c); }
  HWND dialog_;
  DialogLevel* level_;
};

}  // namespace

void RunDialogEvent(const char* name, HWND dialog) {
  DialogLevel* level = LevelOf(dialog);
  const uint8_t* script = level ? level->layout.eventScript : nullptr;
  uint32_t size = level ? level->layout.eventScriptSize : 0;
  DialogHost host(dialog);
  RunDialogEventScript(name, script, size, LanguageCount(), ChosenLanguage(), &host);
}

}  // namespace dialogs
}  // namespace kest
