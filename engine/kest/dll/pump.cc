#include "engine/kest/dll/pump.h"

#include "engine/kest/dll/engine_state.h"

namespace kest {

void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A quit during the run can only come from a stub window destroyed
    // early (the billboard); passing it on would end the next modal dialog.
    if (msg.message == WM_QUIT) continue;
    if (g.progressDialog && IsDialogMessageA(g.progressDialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void WaitAndPump(UINT milliseconds, bool wait) {
  if (!wait || !g.ctx || !g.hwndMain || !IsWindow(g.hwndMain)) {
    PumpMessages();
    return;
  }
  g.ctx->waitFlag = 1;
  SetTimer(g.hwndMain, kWaitTimerId, milliseconds, nullptr);
  // A hard limit keeps a lost timer from hanging the run.
  DWORD deadline = GetTickCount() + milliseconds + 5000;
  while (g.ctx->waitFlag && int32_t(GetTickCount() - deadline) < 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    PumpMessages();
  }
  g.ctx->waitFlag = 0;
  KillTimer(g.hwndMain, kWaitTimerId);
}

void DiscardQuitMessage() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

void DestroyBackgroundAndDrain() {
  HWND w = g.ctx ? static_cast<HWND>(g.ctx->hwndMain) : nullptr;
  if (!w || !IsWindow(w)) return;
  DestroyWindow(w);
  MSG msg;
  // The stub's destroy handler posts the quit; take messages until it comes
  // (bounded, in case a window of ours was already gone).
  DWORD deadline = GetTickCount() + 5000;
  while (int32_t(GetTickCount() - deadline) < 0) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) break;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
  }
  g.hwndMain = nullptr;
}

}  // namespace kest
