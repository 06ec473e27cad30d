// Exports whose work belongs to later subsystems (graphics, downloads). The
// stub looks them up and calls them from its window procedure; without the
// graphics or a download helper they have nothing to do.
#include <windows.h>

#include "engine/kest/dll/engine_state.h"

extern "C" void __stdcall DisplayGraphics(void* window, void* dc) {
  (void)window;
  (void)dc;
  // No graphic slot is filled without the graphics records: nothing to
  // paint over the gradient, and the pending flag is answered.
  if (kest::g.ctx) kest::g.ctx->displayFlags &= ~uint32_t(kDisplayGraphicPending);
}

extern "C" void __stdcall HandleFtp(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  (void)message;
  (void)wParam;
  (void)lParam;
  // Download messages come only from a download helper, which is loaded at
  // the first download; without one there is no transfer to advance.
}
