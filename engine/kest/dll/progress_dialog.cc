/*
 * Shows how far the run has come, through the engine's own dialog, an external module or the tray
 * icon of a silent run. All three take their figures from CurrentProgress, which collects the
 * shared counters and the script position. UpdateScreen marks the bar for repainting or calls the
 * module, then pumps messages; the pump brings the paint and button messages to CopyDlg. A
 * confirmed cancel just sets cancelRequested in the shared context. The bar's rectangle is
 * measured when the dialog is initialised, and painting relies on it.
 */
#include "engine/kest/dll/progress_dialog.h"

#include <shellapi.h>

#include <initializer_list>

#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/dialog_place.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/pump.h"
#include "engine/kest/graphics/graphic_slots.h"
#include "engine/kest/dll/resource_ids.h"
#include "engine/kest/logic/message_style.h"
#include "stub/layout/package_layout.h"

namespace kest {

ProgressUi g_progressUi;
CurrentFile g_currentFile;

namespace {

constexpr COLORREF kBarBlue = RGB(0, 0, 127);

void AskCancel(HWND owner) {
  if (ConfirmCancel(owner) && g.ctx) g.ctx->cancelRequested = kCancelUser;
}

// Returns 0 without a module, which SetStatusText reads as no wish to cancel. The message table is
// set again for each call because the context's pointer can change during the run.
int32_t CallProgressUi(int32_t code, const char* text, int32_t overall, int32_t current) {
  if (!g_progressUi.update) return 0;
  g_progressUi.params.messageTable = g.ctx ? g.ctx->messageTable : nullptr;
  g_progressUi.params.parameterString = "";
  return g_progressUi.update(code, code == 1 ? (seam::ScriptFlags() & 0x0F) : 0,
                             &g_progressUi.params, text, overall, current);
}

void PaintBar(HWND dialog) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  ProgressEstimate e = CurrentProgress();
  RECT bar = g.barRect;
  // With the bar from 10 to 210 and a fill of 50, the blue part runs from 10 to 60 and the rest
  // from 60 to 210.
  int32_t fill = bar.left + BarFill(bar.right - bar.left, e);
  char text[8];
  wsprintfA(text, "%3d%%", int(e.percent));
  HGDIOBJ oldFont = SelectObject(dc, g.dialogFont ? g.dialogFont : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, OPAQUE);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The text changes colour where the fill ends: drawn twice, clipped.
  RECT done = {bar.left, bar.top, fill, bar.bottom};
  SetBkColor(dc, kBarBlue);
  SetTextColor(dc, face);
  // An empty string with ETO_OPAQUE paints the rectangle in the background colour, so no brush is
  // needed.
  ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &done, "", 0, nullptr);
  HRGN clip = CreateRectRgnIndirect(&done);
  SelectClipRgn(dc, clip);
  DrawTextA(dc, text, -1, &bar, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The device context works with a copy of the region, so it can be deleted at once.
  DeleteObject(clip);
  RECT rest = {fill, bar.top, bar.right, bar.bottom};
  SetBkColor(dc, face);
  SetTextColor(dc, kBarBlue);
  ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &rest, "", 0, nullptr);
  clip = CreateRectRgnIndirect(&rest);
  SelectClipRgn(dc, clip);
  DrawTextA(dc, text, -1, &bar, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  DeleteObject(clip);
  // The edge lies one pixel outside the bar and would be cut off by the last clip region.
  SelectClipRgn(dc, nullptr);
  RECT edge = {bar.left - 1, bar.top - 1, bar.right + 1, bar.bottom + 1};
  DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
  SelectObject(dc, oldFont);
  EndPaint(dialog, &ps);
}

void InitProgressDialog(HWND dialog) {
  if (HFONT font = SharedDialogFont(dialog)) {
    for (int id : {IDC_PROGRESS_STATUS, 2})
      SendDlgItemMessageA(dialog, id, WM_SETFONT, WPARAM(font), FALSE);
  }
  SetWindowTextA(dialog, StandardMessage(kMsgInstalling, "Installing"));
  SetDlgItemTextA(dialog, 2, StandardMessage(kMsgCancel, "Cancel"));
  HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
  RECT r;
  GetWindowRect(bar, &r);
  // The rectangle is converted as two points, from screen to dialog coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  // Shrinking by one pixel leaves room for the sunken edge that PaintBar draws around the bar.
  InflateRect(&r, -1, -1);
  g.barRect = r;
  // The control just marks the place; the dialog paints the bar itself.
  ShowWindow(bar, SW_HIDE);
}

}  // namespace

HFONT SharedDialogFont(HWND dialog) {
  if (!g.dialogFont) {
    HDC dc = GetDC(dialog);
    // At 8 points and 96 dots per inch this gives -11; a negative height asks for the character
    // height without internal leading.
    int height = -MulDiv(seam::DialogPointSize(), GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(dialog, dc);
    g.dialogFont = CreateFontA(height, 0, 0, 0, g.lightMessageFont ? 300 : 700, 0, 0, 0,
                               seam::DialogCharset(), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, DEFAULT_PITCH, seam::DialogFontFace());
  }
  return g.dialogFont;
}

void ApplySharedDialogFont(HWND dialog) {
  HFONT font = SharedDialogFont(dialog);
  if (!font) return;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageA(child, WM_SETFONT, WPARAM(font), FALSE);
}

// More than a query: it also stores the last percentage and moves the picture sequence on, so a
// call has effects even when the result is dropped.
ProgressEstimate CurrentProgress() {
  ProgressInputs in;
  if (g.ctx) {
    in.headerFlags = g.ctx->headerFlags;
    in.progressBytes = g.ctx->progressBytes;
    in.readOffset = g.ctx->readOffset;
  }
  in.progressMaximum = seam::ProgressMaximum();
  in.entryBase = g.entryBase;
  in.scriptPosition = seam::RecordPosition();
  in.recordsLength = seam::RecordsLength();
  ProgressEstimate e = EstimateProgress(in);
  g.lastPercent = e.percent;
  graphics::ProgressSequenceStep(e.percent);
  return e;
}

void OpenProgressDialog() {
  if (g.progressDialog) {
    InvalidateRect(g.progressDialog, nullptr, TRUE);
    return;
  }
  if (g_progressUi.update || Silent()) return;
  seam::DestroyWizardFrame();
  HWND owner = IsWindowVisible(g.hwndMain) ? g.hwndMain : nullptr;
  // WM_INITDIALOG runs inside this call, so barRect is set before g.progressDialog tells
  // UpdateScreen that there is a bar to repaint.
  HWND d = CreateDialogParamA(g.module, MAKEINTRESOURCEA(IDD_PROGRESS), owner, CopyDlg, 0);
  if (!d) return;
  g.progressDialog = d;
  g.progressWindow = d;
  CenterDialog(d, kPlaceDialogPosition);
  ShowWindow(d, SW_SHOW);
  // Disabling the background window makes the modeless dialog act like a modal one towards it;
  // closing must undo this.
  if (g.hwndMain) EnableWindow(g.hwndMain, FALSE);
}

void CloseProgressDialog() {
  g.statusShown = false;
  if (g_progressUi.update) {
    CallProgressUi(2, nullptr, 0, 0);
  } else {
    if (!g.progressDialog) return;
    // The window is enabled before the dialog goes, or Windows could activate another program's
    // window.
    if (g.hwndMain) EnableWindow(g.hwndMain, TRUE);
    HWND d = g.progressDialog;
    // Cleared first, so that code running during the destruction finds no dialog to use.
    g.progressDialog = nullptr;
    DestroyWindow(d);
  }
  UpdateScreen(0);
  g.progressWindow = nullptr;
}

void SetStatusText(const char* text) {
  g.statusShown = true;
  if (!g_progressUi.update) {
    if (g.progressDialog) SetDlgItemTextA(g.progressDialog, IDC_PROGRESS_STATUS, text ? text : "");
    return;
  }
  ProgressEstimate e = CurrentProgress();
  // The product needs 64 bits: position 5000000 times 1000 exceeds 32 bits. With a total of
  // 20000000 the result is 250 thousandths.
  int32_t overall = int32_t(uint64_t(e.position) * 1000 / e.total);
  int32_t current = 0;
  if (g.ctx) {
    // progressBytes is already a running total; bytesWritten is not, so the file's starting figure
    // is added to it.
    int32_t now = (g.ctx->headerFlags & layout::HeaderFlags::kCountInflatedBytes)
                      ? g.ctx->progressBytes
                      : g_currentFile.startBytes + g.ctx->bytesWritten;
    current = FileThousandths(g_currentFile.size, g_currentFile.startBytes, now);
  }
  int32_t r = CallProgressUi(1, text, overall, current);
  HWND window = reinterpret_cast<HWND>(intptr_t(r));
  // Any non-zero answer asks to cancel. If it is also a valid window handle, that window owns the
  // question.
  if (r != 0) AskCancel(IsWindow(window) ? window : nullptr);
}

void UpdateTrayIcon(int command) {
  if (!Silent() || !g.hwndMain) return;
  ProgressEstimate e = CurrentProgress();
  // An unchanged percentage needs no call to the shell; adding and deleting always go through.
  if (command == 1 && e.percent == g.lastTrayPercent) return;
  if (command == 1 && !g.trayIconAdded) return;
  g.lastTrayPercent = e.percent;
  NOTIFYICONDATAA nid = {};
  nid.cbSize = NOTIFYICONDATAA_V1_SIZE;  // the 88-byte record
  nid.hWnd = g.hwndMain;
  nid.uID = 0;
  nid.uFlags = NIF_TIP;
  char title[256];
  GetWindowTextA(g.hwndMain, title, sizeof(title));
  contract::BoundedString<64> tip;
  FormatTrayTip(title, e.percent, &tip);
  lstrcpynA(nid.szTip, tip.c_str(), sizeof(nid.szTip));
  if (command == 0) {
    nid.uFlags |= NIF_ICON;
    nid.hIcon = LoadIconA(g.stubInstance, MAKEINTRESOURCEA(IDI_STUB));
    // The result is kept, so that an icon that was never added is neither modified nor deleted.
    g.trayIconAdded = Shell_NotifyIconA(NIM_ADD, &nid) != FALSE;
  } else if (command == 1) {
    Shell_NotifyIconA(NIM_MODIFY, &nid);
  } else if (g.trayIconAdded) {
    Shell_NotifyIconA(NIM_DELETE, &nid);
    g.trayIconAdded = false;
  }
}

}  // namespace kest

using namespace kest;

extern "C" void __stdcall UpdateScreen(int32_t force) {
  try {
    if (!g.ctx) return;
    if (!g_progressUi.update) {
      if (g.progressDialog) {
        RECT r = g.barRect;
        // Grown by one pixel to take in the edge. The background is not erased, since PaintBar
        // covers the bar with opaque fills and erasing would flicker.
        InflateRect(&r, 1, 1);
        InvalidateRect(g.progressDialog, &r, FALSE);
      }
    } else {
      SetStatusText(nullptr);
    }
    UpdateTrayIcon(1);
    // A queued picture of the progress sequence waits for its percentage.
    if (graphics::SequenceWaiting()) CurrentProgress();
    // The half-second pause needs a forced update, the engine's setting and the script flag
    // together; otherwise waiting messages are pumped once.
    WaitAndPump(500, force != 0 && g.pauseOnForcedUpdate && (seam::ScriptFlags() & 0x20));
  } catch (...) {
  }
}

extern "C" INT_PTR CALLBACK CopyDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  try {
    switch (message) {
      case WM_INITDIALOG:
        InitProgressDialog(dialog);
        return TRUE;
      case WM_PAINT:
        PaintBar(dialog);
        return TRUE;
      case WM_COMMAND:
        // The control id is not checked: Enter and Esc, which the dialog navigation turns into
        // button commands, ask the same question as a click.
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        AskCancel(dialog);
        return TRUE;
      case WM_CLOSE:
        // The dialog stays open even after a confirmed cancel; CloseProgressDialog or EndRun
        // destroys it.
        AskCancel(dialog);
        return TRUE;
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}
