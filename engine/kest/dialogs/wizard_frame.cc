/*
 * Keeps the one window that holds the pages of a wizard, with all state in the global g_wizard.
 * EnsureWizardFrame creates the window on demand, and its procedure WizardDlg disables the main
 * window on creation and enables it again on destruction. Each page is to be passed to
 * SetWizardLevelDialog, because focus and palette changes are forwarded through that handle. The
 * frame can end through EndWizardSequence, DestroyWizardFrame or a confirmed close box, and each
 * way clears the stored handle and enables the main window. The picture survives all three and is
 * freed by ReleaseWizard.
 */
#include "engine/kest/dialogs/wizard_frame.h"

#include "engine/core/interpreter.h"
#include "engine/kest/dialogs/engine_dialogs.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/graphics/picture_format.h"

namespace kest {
namespace dialogs {

WizardState g_wizard = {};

namespace {

// The class must already be registered with WizardDlg as its procedure, or CreateWindowExA fails
// and there is no frame.
constexpr char kWizardClass[] = "QMRTWizard";

void EnableBackground() {
  if (g.hwndMain) EnableWindow(g.hwndMain, TRUE);
}

// The picture's palette wins over the background's; the result is null when neither is set or
// there is no context.
HPALETTE FramePalette() {
  if (!g.ctx) return nullptr;
  if (g.ctx->picturePalette) return static_cast<HPALETTE>(g.ctx->picturePalette);
  return static_cast<HPALETTE>(g.ctx->backgroundPalette);
}

LRESULT RealizeFramePalette(HWND frame) {
  HPALETTE p = FramePalette();
  if (!p) return 0;
  HDC dc = GetDC(frame);
  HPALETTE old = SelectPalette(dc, p, FALSE);
  UINT changed = RealizePalette(dc);
  SelectPalette(dc, old, FALSE);
  ReleaseDC(frame, dc);
  // The page covers the frame, so it is the page that needs repainting when system colours were
  // remapped.
  if (changed && g_wizard.levelDialog) InvalidateRect(g_wizard.levelDialog, nullptr, TRUE);
  return changed ? TRUE : FALSE;
}

}  // namespace

HWND EnsureWizardFrame() {
  g_wizard.frameIsNew = false;
  // The handle alone is not enough: IsWindow also catches a frame that has been destroyed
  // meanwhile.
  if (g_wizard.frame && IsWindow(g_wizard.frame)) return g_wizard.frame;
  // WM_CREATE runs inside this call, before g_wizard.frame is assigned, so its handler cannot rely
  // on that field.
  g_wizard.frame = CreateWindowExA(kWizardFrameExStyle, kWizardClass, "", kWizardFrameStyle, 0, 0,
                                   1, 1, GetVisibleMainWindow(), nullptr, g.module, nullptr);
  g_wizard.frameIsNew = g_wizard.frame != nullptr;
  return g_wizard.frame;
}

void SetWizardLevelDialog(HWND dialog) { g_wizard.levelDialog = dialog; }

bool DrawWizardPicture(HWND page, HDC dc, RECT* drawn) {
  graphics::BitmapView v;
  if (!g_wizard.picture || !graphics::CheckBitmap(g_wizard.picture, g_wizard.pictureSize, &v))
    return false;
  // MapDialogRect converts all four numbers: left and top become the pixel position, while right
  // and bottom become the pixel size of 100 dialog units and are no corner.
  RECT units = {g_wizard.x, g_wizard.y, 100, 100};
  MapDialogRect(page, &units);
  int w = v.head.width, h = v.head.height;
  RECT box = {units.left, units.top, units.left + w, units.top + h};
  int px = units.left, py = units.top;
  if (g_wizard.flags & kPictureInBox) {
    // The box follows the dialog font, the picture keeps its pixel size. With w = 60 and
    // units.right = 200 the box is 60 * 200 / 150 = 80 wide, and the picture starts (80 - 60) / 2
    // = 10 pixels in.
    box.right = box.left + w * units.right / 150;
    box.bottom = box.top + h * units.bottom / 163;
    px = box.left + (box.right - box.left - w) / 2;
    py = box.top + (box.bottom - box.top - h) / 2;
    HBRUSH b = CreateSolidBrush(g_wizard.colour);
    FillRect(dc, &box, b);
    DeleteObject(b);
  }
  // A negative height marks a top-down bitmap; the source rectangle needs the plain row count.
  int srcH = v.infoHeight < 0 ? -v.infoHeight : v.infoHeight;
  StretchDIBits(dc, px, py, w, h, 0, 0, v.infoWidth, srcH, v.bits,
                reinterpret_cast<const BITMAPINFO*>(v.info), DIB_RGB_COLORS, SRCCOPY);
  if (g_wizard.flags & kPictureFrame) {
    // A 3-D frame around the box: grey left and top, white right and bottom.
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
    HGDIOBJ old = SelectObject(dc, grey);
    MoveToEx(dc, box.left - 1, box.bottom, nullptr);
    LineTo(dc, box.left - 1, box.top - 1);
    LineTo(dc, box.right + 1, box.top - 1);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, box.right, box.top, nullptr);
    LineTo(dc, box.right, box.bottom);
    LineTo(dc, box.left - 1, box.bottom);
    // The grey pen left the device context when the white one was selected; the original pen goes
    // back before the caller uses dc again.
    SelectObject(dc, old);
    DeleteObject(grey);
    // The lines lie one pixel outside the box, so the reported rectangle grows too: 10,10,90,90
    // becomes 9,9,91,91. Otherwise the page's erase would paint over them.
    InflateRect(&box, 1, 1);
  }
  *drawn = box;
  return true;
}

void EndWizardSequence() {
  if (g_wizard.frame && IsWindow(g_wizard.frame)) DestroyWindow(g_wizard.frame);
  g_wizard.frame = nullptr;
  g_wizard.levelDialog = nullptr;
  g_wizard.mode = false;
  // Needed when no window was left to destroy, since then no WM_DESTROY has enabled the main
  // window.
  EnableBackground();
}

void ReleaseWizard() {
  EndWizardSequence();
  if (g_wizard.picture) HeapFree(GetProcessHeap(), 0, g_wizard.picture);
  // Resetting the whole state also drops the freed picture pointer, so a second call does nothing
  // harmful.
  g_wizard = WizardState();
}

}  // namespace dialogs

namespace seam {

HWND WizardFrame() { return dialogs::g_wizard.frame; }

// Whatever ends the frame (the progress dialog, the end of a sequence, the
// end of the run), the background window is usable again afterwards.
void DestroyWizardFrame() {
  HWND frame = dialogs::g_wizard.frame;
  // Cleared before DestroyWindow, so WizardFrame() already returns null while the window is going
  // down. Mode and picture are kept; the next EnsureWizardFrame makes a new frame.
  dialogs::g_wizard.frame = nullptr;
  dialogs::g_wizard.levelDialog = nullptr;
  if (frame && IsWindow(frame)) DestroyWindow(frame);
  if (g.hwndMain) EnableWindow(g.hwndMain, TRUE);
}

}  // namespace seam
}  // namespace kest

extern "C" LRESULT CALLBACK WizardDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace kest;
  using namespace kest::dialogs;
  try {
    switch (message) {
      case WM_CREATE:
        if (g.hwndMain) EnableWindow(g.hwndMain, FALSE);
        break;
      case WM_SETFOCUS:
        if (g_wizard.levelDialog && IsWindow(g_wizard.levelDialog)) {
          SetFocus(g_wizard.levelDialog);
          return 0;
        }
        break;
      case WM_ERASEBKGND:
        // The page covers the frame; only a run paused over DDE shows it.
        if (!engine::g_remote.paused) return 1;
        break;
      case WM_SYSCOMMAND:
        // Windows uses the low four bits itself: a double click on the caption arrives as 0xF032
        // and must still match SC_MAXIMIZE, 0xF030.
        switch (wParam & 0xFFF0) {
          case SC_MAXIMIZE:
          case SC_MINIMIZE:
          case SC_SIZE:
            return 0;
          case SC_CLOSE:
            if (ConfirmCancel(window)) {
              if (g.ctx) g.ctx->cancelRequested = kCancelUser;
              DestroyWindow(window);
            }
            return 0;
          default:
            break;
        }
        break;
      case WM_INITMENUPOPUP:
        // The high word is set for the window menu only; other popups keep their items.
        if (HIWORD(lParam)) {
          HMENU menu = reinterpret_cast<HMENU>(wParam);
          static const UINT kGreyed[] = {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE};
          for (UINT item : kGreyed) EnableMenuItem(menu, item, MF_BYCOMMAND | MF_GRAYED);
          return 0;
        }
        break;
      case WM_QUERYNEWPALETTE:
        return RealizeFramePalette(window);
      case WM_PALETTECHANGED:
        // Answering a change this window caused itself would set off the next one without end.
        if (reinterpret_cast<HWND>(wParam) == window) return 0;
        RealizeFramePalette(window);
        return 0;
      case WM_DESTROY:
        if (g_wizard.frame == window) {
          g_wizard.frame = nullptr;
          g_wizard.levelDialog = nullptr;
        }
        if (g.hwndMain) EnableWindow(g.hwndMain, TRUE);
        break;
      default:
        break;
    }
  } catch (...) {
  }
  // Reached by each message that broke out of the switch, and after an exception, which must not
  // cross into Windows.
  return DefWindowProcA(window, message, wParam, lParam);
}
