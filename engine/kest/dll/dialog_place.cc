/*
 * Puts a dialog at the centre or on one point of a 3 by 3 grid, measured against the context's
 * client size or, where that is not positive, the screen.
 */
#include "engine/kest/dll/dialog_place.h"

#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"

namespace kest {

void CenterDialog(HWND dialog, PlaceMode mode) {
  RECT r;
  GetWindowRect(dialog, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  int W = g.ctx && g.ctx->clientWidth > 0 ? g.ctx->clientWidth : GetSystemMetrics(SM_CXSCREEN);
  int H = g.ctx && g.ctx->clientHeight > 0 ? g.ctx->clientHeight : GetSystemMetrics(SM_CYSCREEN);
  uint8_t flags = seam::ScriptFlags();
  bool cell = mode == kPlaceDialogPosition || (mode == kPlaceScriptChoice && (flags & 0x80));
  int x, y;
  if (cell) {
    int code = flags & 0x0F;
    if (code > 8) code = 4;
    // With W 800, w 200 and code 5 the column is 2, so x = 3 * 800 / 4 - 100 = 500.
    x = ((code % 3 + 1) * W) / 4 - w / 2;
    y = ((code / 3 + 1) * H) / 4 - h / 2;
    if (x + w > W) x = W - w;
    if (y + h > H) y = H - h;
  } else {
    x = (W - w) / 2;
    y = (H - h) / 2;
  }
  // Clamping to zero comes last, so a dialog larger than the area keeps its top left corner
  // visible.
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace kest
