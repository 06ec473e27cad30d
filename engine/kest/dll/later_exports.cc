// Exports whose work belongs to later subsystems (graphics). The stub looks
// them up and calls them from its window procedure; without the graphics
// they have nothing to do.
#include <windows.h>

#include "engine/kest/dll/engine_state.h"

extern "C" void __stdcall DisplayGraphics(void* window, void* dc) {
  (void)window;
  (void)dc;
  // No graphic slot is filled without the graphics records: nothing to
  // paint over the gradient, and the pending flag is answered.
  if (kest::g.ctx) kest::g.ctx->displayFlags &= ~uint32_t(kDisplayGraphicPending);
}
