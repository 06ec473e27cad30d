/*
 * Shows the engine's modal message box, whose buttons, icon and size follow from a style value.
 * ShowMessage puts text, title and style into the global state, and the dialog procedure reads
 * them back while it builds and paints the window. The results are the button ids 1, 2 and 3,
 * where 2 also stands for closing the box or a dialog that failed. A cancel may lead to a second
 * showing that asks whether to quit. Silent runs show nothing.
 */
#include "engine/kest/dll/message_dialog.h"

#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/dialog_place.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/resource_ids.h"
#include "engine/kest/logic/message_style.h"

namespace kest {
namespace {

// The English words serve only until a message table supplies its own text. An index without a
// case gets the exit label.
const char* ButtonText(int32_t index) {
  switch (index) {
    case kMsgOk: return StandardMessage(index, "OK");
    case kMsgCancel: return StandardMessage(index, "Cancel");
    case kMsgYes: return StandardMessage(index, "Yes");
    case kMsgNo: return StandardMessage(index, "No");
    case kMsgAbort: return StandardMessage(index, "Abort");
    case kMsgRetry: return StandardMessage(index, "Retry");
    case kMsgIgnore: return StandardMessage(index, "Ignore");
    case kMsgResume: return StandardMessage(index, "&Resume");
    default: return StandardMessage(index, "E&xit Setup");
  }
}

HICON LoadStyleIcon(int32_t style) {
  switch (IconForStyle(style)) {
    case kIconInformation: return LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_ASTERISK));
    case kIconExclamation: return LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_EXCLAMATION));
    case kIconQuestion: return LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_QUESTION));
    case kIconStop: return LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_HAND));
    default: return nullptr;
  }
}

HFONT MakeMessageFont(HWND dialog) {
  HDC dc = GetDC(dialog);
  // Points become pixels, negative so that Windows takes the character height without internal
  // leading: 8 points at 96 dpi give 8 * 96 / 72, rounded to -11.
  int height = -MulDiv(seam::DialogPointSize(), GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(dialog, dc);
  return CreateFontA(height, 0, 0, 0, g.lightMessageFont ? 300 : 700, 0, 0, 0,
                     seam::DialogCharset(), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH, seam::DialogFontFace());
}

RECT ChildRect(HWND dialog, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dialog, id), &r);
  // Two points are mapped at once, which turns the whole rectangle from screen to dialog
  // coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int TextWidth(HDC dc, const char* text) {
  RECT r = {0, 0, 0, 0};
  DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  return r.right - r.left;
}

// Fills in the controls, measures the text with the final font, lets LayoutMessage compute the
// sizes, and then moves everything. Measuring must come after the font is made and before the
// layout.
void InitMessageDialog(HWND dialog) {
  SetForegroundWindow(dialog);
  g.messageDialog = dialog;
  int32_t style = g.messageStyle;
  MessageButtons b = ButtonsForStyle(style);
  // Id 3 stands in the middle, and the texts follow the same order. The two arrays must stay in
  // step, since every loop below pairs them by index.
  const int ids[3] = {1, 3, 2};
  const int32_t texts[3] = {b.text1, b.text3, b.text2};
  for (int i = 0; i < 3; ++i) {
    HWND item = GetDlgItem(dialog, ids[i]);
    if (texts[i] < 0) {
      ShowWindow(item, SW_HIDE);
      // Hiding alone would leave the button reachable by its keyboard shortcut.
      EnableWindow(item, FALSE);
    } else {
      SetWindowTextA(item, ButtonText(texts[i]));
    }
  }
  g.messageIcon = LoadStyleIcon(style);
  SetWindowTextA(dialog, g.messageTitle);
  SetDlgItemTextA(dialog, IDC_MESSAGE_TEXT, g.messageText);
  g.messageFont = MakeMessageFont(dialog);

  HWND textItem = GetDlgItem(dialog, IDC_MESSAGE_TEXT);
  RECT textRect = ChildRect(dialog, IDC_MESSAGE_TEXT);
  RECT buttonRect = ChildRect(dialog, 1);
  RECT client;
  GetClientRect(dialog, &client);

  MessageLayoutIn in{};
  in.dialogWidth = client.right;
  in.dialogHeight = client.bottom;
  in.textX = textRect.left;
  in.textY = textRect.top;
  in.textWidth = textRect.right - textRect.left;
  in.textHeight = textRect.bottom - textRect.top;
  in.buttonY = buttonRect.top;
  in.buttonWidth = buttonRect.right - buttonRect.left;
  in.buttons = b.count();
  in.icon = g.messageIcon != nullptr;

  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, g.messageFont ? g.messageFont : GetStockObject(DEFAULT_GUI_FONT));
  // DT_CALCRECT keeps this width for wrapped text and grows the height, unless a single word is
  // wider.
  RECT measure = {0, 0, in.textWidth, 0};
  DrawTextA(dc, g.messageText, -1, &measure,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  in.measuredWidth = measure.right;
  in.measuredHeight = measure.bottom;
  // Counts visible buttons only, so the widths are packed: with the middle button hidden, ids 1
  // and 2 take slots 0 and 1. The placing loop below counts the same way.
  int shown = 0;
  for (int i = 0; i < 3; ++i)
    if (texts[i] >= 0) in.buttonTextWidth[shown++] = TextWidth(dc, ButtonText(texts[i]));
  // The font is deselected before the DC is released, as it is deleted later.
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);

  MessageLayoutOut out;
  LayoutMessage(in, &out);
  SetWindowPos(textItem, nullptr, out.textX, in.textY, out.textWidth, out.textHeight,
               SWP_NOZORDER);
  if (g.messageFont) SendMessageA(textItem, WM_SETFONT, WPARAM(g.messageFont), FALSE);
  shown = 0;
  for (int i = 0; i < 3; ++i) {
    if (texts[i] < 0) continue;
    HWND item = GetDlgItem(dialog, ids[i]);
    SetWindowPos(item, nullptr, out.buttonX[shown], out.buttonY, out.buttonWidth[shown],
                 buttonRect.bottom - buttonRect.top, SWP_NOZORDER);
    if (g.messageFont) SendMessageA(item, WM_SETFONT, WPARAM(g.messageFont), FALSE);
    ++shown;
  }
  RECT win;
  GetWindowRect(dialog, &win);
  // The layout works on the client area, so only its growth is added to the window: a client going
  // from 300 to 360 takes a 306 wide window to 366, and the frame keeps its size.
  SetWindowPos(dialog, nullptr, 0, 0, win.right - win.left + (out.dialogWidth - in.dialogWidth),
               win.bottom - win.top + (out.dialogHeight - in.dialogHeight),
               SWP_NOMOVE | SWP_NOZORDER);
  // Placement reads the window's size, so it has to follow the resize.
  CenterDialog(dialog, kPlaceScriptChoice);
  if (ClosesGreyed(style)) EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_GRAYED);
}

// The wizard frame comes first, then a progress window that still exists, then the main window.
// IsWindow guards against a handle whose window is already destroyed.
HWND DefaultOwner() {
  if (HWND w = seam::WizardFrame()) return w;
  if (g.progressWindow && IsWindow(g.progressWindow)) return g.progressWindow;
  return g.hwndMain;
}

// One showing of the dialog, without the quit confirmation.
int32_t RunDialog(HWND owner, const char* text, const char* title, int32_t style) {
  // Only one message dialog at a time: its fields are shared.
  int32_t savedStyle = g.messageStyle;
  const char* savedText = g.messageText;
  const char* savedTitle = g.messageTitle;
  g.messageStyle = style;
  g.messageText = text ? text : "";
  g.messageTitle = title ? title : "";
  INT_PTR r = DialogBoxParamA(g.module, MAKEINTRESOURCEA(IDD_MESSAGE), owner, MessageBoxDlg, 0);
  // Putting the old values back also drops the pointers to this caller's text, which need not
  // outlive the call.
  g.messageStyle = savedStyle;
  g.messageText = savedText;
  g.messageTitle = savedTitle;
  if (r != 1 && r != 3) r = 2;  // Esc, close box, a failed dialog
  return int32_t(r);
}

}  // namespace

// Returns the pressed button's id. A silent run answers 1 at once, and so does a remote cancel
// that arrives while a box is open, which skips the quit question.
int32_t ShowMessage(HWND owner, const char* text, const char* title, int32_t style) {
  if (Silent()) return 1;
  if (!owner) owner = DefaultOwner();
  for (;;) {
    int32_t r = RunDialog(owner, text, title, style);
    if (g.ctx && g.ctx->cancelRequested == kCancelRemote) return 1;
    if (r != 2) return r;
    if (!ConfirmsCancel(style)) return 2;
    const char* quit = StandardMessage(kMsgQuitConfirm, "");
    // Without a quit text there is nothing to ask, so the cancel stands.
    if (!*quit) return 2;
    int32_t answer = RunDialog(owner, quit, StandardMessage(kMsgInstallTitle, "Install"),
                               kStyleQuitConfirm);
    if (g.ctx && g.ctx->cancelRequested == kCancelRemote) return 1;
    if (answer == 3) return 2;
    // Resume, or the confirmation's own Cancel: the first message again.
  }
}

// True means the user wants to quit. A missing text or a single blank switches the question off
// and counts as yes; otherwise only button 3 confirms. In a silent run that has a quit text the
// answer is therefore false.
bool ConfirmCancel(HWND owner) {
  const char* quit = StandardMessage(kMsgQuitConfirm, "");
  if (!*quit || (quit[0] == ' ' && quit[1] == 0)) return true;
  return ShowMessage(owner, quit, StandardMessage(kMsgInstallTitle, "Install"),
                     kStyleConfirmCancel) == 3;
}

void ShowErrorMessage(const char* text) {
  // The text is kept, up to 255 characters, before the box is shown, so a silent run records it
  // too.
  g.errorText.Clear();
  g.errorText.AppendN(text ? text : "", 255);
  ShowMessage(nullptr, text, StandardMessage(kMsgErrorTitle, "Installation Aborted!"), kStyleOk);
}

void ShowInternalError() { ShowErrorMessage("Internal Error"); }

}  // namespace kest

using namespace kest;

// Exceptions are stopped here because they must not unwind through the Windows code that calls
// this procedure.
extern "C" INT_PTR CALLBACK MessageBoxDlg(HWND dialog, UINT message, WPARAM wParam,
                                          LPARAM) {
  try {
    switch (message) {
      case WM_INITDIALOG:
        InitMessageDialog(dialog);
        return TRUE;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        if (g.messageIcon) DrawIcon(dc, 8, 12, g.messageIcon);
        EndPaint(dialog, &ps);
        return TRUE;
      }
      case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        // The control's id becomes the dialog's result, which is why the ids 1, 2 and 3 are also
        // the return values of ShowMessage.
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      case WM_CLOSE:
        EndDialog(dialog, 2);
        return TRUE;
      case WM_DESTROY:
        // The font was created for this dialog and is deleted with it. The icon is a shared system
        // one, so its handle is only forgotten.
        if (g.messageFont) DeleteObject(g.messageFont);
        g.messageFont = nullptr;
        g.messageIcon = nullptr;
        if (g.messageDialog == dialog) g.messageDialog = nullptr;
        return FALSE;
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}
