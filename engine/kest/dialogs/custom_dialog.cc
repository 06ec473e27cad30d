/*
 * Shows dialogs described by a held set, nested level by level, either as modal dialogs or, at
 * level 0 in wizard mode, as pages inside the wizard frame. ShowDialogFromSet prepares a level and
 * runs its window; CustomDlg finds the level of a message and hands it to the handlers for
 * commands, painting, links and help. EndCustomDialog delivers the result, often the index of the
 * button pressed. All handlers share g_levels and g_held, and g_levels.busy keeps a command from
 * being handled inside another.
 */
#include "engine/kest/dialogs/custom_dialog.h"

#include <string.h>

#include "engine/contract/bounded_string.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dialogs/check_list.h"
#include "engine/kest/dialogs/directory_chooser.h"
#include "engine/kest/dialogs/wizard_frame.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/dialog_place.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/pump.h"
#include "engine/kest/records/execute_program.h"

namespace kest {
namespace dialogs {

// Layouts and control records are read from this set, and the hover state of links is written into
// it, so it must stay in place while a dialog is open.
HeldSet g_held;
DialogLevels g_levels;

namespace {

// Negative, so that ShowNested also closes the dialog that asked for the failed one.
constexpr int32_t kCannotCreate = -3;
constexpr int kHandCursor = 115;
// With this value of cancelRequested, OnCommand closes the dialog without asking the user.
constexpr int32_t kCancelFromRemote = 4;

HCURSOR g_hand = nullptr;
// Tells WM_SETCURSOR to keep the hand, and OnMouseMove that an arrow is due once no link is under
// the mouse.
bool g_handShowing = false;

StubContext* Context() { return g.ctx; }

bool WizardModeActive() { return g_wizard.mode; }
void PlaceCustomDialogWindow(HWND dialog, uint16_t placement);

// A level-0 page of the wizard: at 0,0 of the frame; the frame takes its
// title, and when new its size, place and visibility from the page.
void PlaceWizardPage(HWND page, const char* title, uint16_t placement) {
  HWND frame = g_wizard.frame;
  SetWindowPos(page, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (!frame) return;
  char current[kValueBufferSize];
  GetWindowTextA(frame, current, sizeof current);
  if (lstrcmpA(current, title) != 0) SetWindowTextA(frame, title);
  // Later pages leave the frame's size and place as they are.
  if (!g_wizard.frameIsNew) return;
  RECT r;
  GetWindowRect(page, &r);
  int w = r.right - r.left + GetSystemMetrics(SM_CXDLGFRAME);
  int h = r.bottom - r.top + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
  SetWindowPos(frame, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Must follow the resize, because the placement is worked out from the window's current size.
  PlaceCustomDialogWindow(frame, placement);
  ShowWindow(frame, SW_SHOW);
  g_wizard.frameIsNew = false;
}
bool CancelRequested() { return g.ctx && g.ctx->cancelRequested != 0; }

// A level-0 wizard page is a child of the frame, so the frame is the window given to
// ConfirmCancel; deeper levels use the dialog itself.
HWND OwnerForCancel(HWND dialog) {
  if (g_levels.current == 0 && WizardModeActive()) {
    if (HWND frame = seam::WizardFrame()) return frame;
  }
  return dialog;
}

void CreateLevelFonts(DialogLevel* level) {
  level->fontCount = 0;
  for (int32_t i = 0; i < level->layout.fontCount; ++i) {
    LOGFONTA lf;
    static_assert(sizeof(LOGFONTA) == kLogFontSize, "font records are LOGFONTA");
    memcpy(&lf, level->layout.fonts + i * kLogFontSize, kLogFontSize);
    // The record's face name may fill the whole field, with no terminator.
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    // A font that can't be created leaves a null in its slot, so the later indexes still match the
    // layout.
    level->fonts[level->fontCount++] = CreateFontIndirectA(&lf);
  }
}

void DeleteLevelFonts(DialogLevel* level) {
  for (int32_t i = 0; i < level->fontCount; ++i)
    if (level->fonts[i]) DeleteObject(level->fonts[i]);
  level->fontCount = 0;
}

// The shared font of the engine's own dialogs goes only when none of them
// is open: a disk prompt over the progress dialog must leave its font.
void ReleaseSharedDialogFont() {
  if (g.dialogFont && !g.progressDialog && !g.messageDialog) {
    DeleteObject(g.dialogFont);
    g.dialogFont = nullptr;
  }
}

// Scales the left and right edges by 7/6: 60 to 240 becomes 70 to 280, so the width grows from 180
// to 210. Top and bottom stay.
void WidenBySixth(HWND window, HWND parent) {
  RECT r;
  GetWindowRect(window, &r);
  // MoveWindow expects a child's position in its parent's client coordinates, while GetWindowRect
  // gives screen ones.
  if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  r.left += r.left / 6;
  r.right += r.right / 6;
  MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
}

BOOL CALLBACK WidenChild(HWND child, LPARAM lParam) {
  DialogLevel* level = reinterpret_cast<DialogLevel*>(lParam);
  // The enumeration also reaches children of controls, such as the edit field of a combo box. They
  // get the font, but resizing is left to the direct children.
  if (GetParent(child) == level->window) WidenBySixth(child, level->window);
  SendMessageA(child, WM_SETFONT, WPARAM(level->dialogFont), FALSE);
  return TRUE;
}

void ApplyCustomDialogFont(DialogLevel* level) {
  HWND dialog = level->window;
  WidenBySixth(dialog, nullptr);
  if (!g.lightMessageFont) return;
  HFONT own = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  LOGFONTA lf;
  if (!own || !GetObjectA(own, sizeof lf, &lf)) return;
  lf.lfWeight = 300;
  lf.lfCharSet = seam::DialogCharset();
  // Charset 0 keeps the dialog's own face and height. Others take both from the seam: 9 points at
  // 96 dots per inch give -12, where the minus sign asks for character height rather than cell
  // height.
  if (lf.lfCharSet != 0) {
    HDC dc = GetDC(dialog);
    lf.lfHeight = -MulDiv(seam::DialogPointSize(), GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(dialog, dc);
    lstrcpynA(lf.lfFaceName, seam::DialogFontFace(), LF_FACESIZE);
  }
  level->dialogFont = CreateFontIndirectA(&lf);
  if (level->dialogFont) EnumChildWindows(dialog, WidenChild, LPARAM(level));
}

// CenterDialog runs first, since the position it leaves is passed to PlaceByPlacement as an input.
// Without a client size in the context, the screen size is used.
void PlaceCustomDialogWindow(HWND dialog, uint16_t placement) {
  CenterDialog(dialog, kPlaceScriptChoice);
  RECT r;
  GetWindowRect(dialog, &r);
  StubContext* c = Context();
  int32_t W = c && c->clientWidth > 0 ? c->clientWidth : GetSystemMetrics(SM_CXSCREEN);
  int32_t H = c && c->clientHeight > 0 ? c->clientHeight : GetSystemMetrics(SM_CYSCREEN);
  int32_t x, y;
  PlaceByPlacement(placement, W, H, r.right - r.left, r.bottom - r.top,
                   GetSystemMetrics(SM_CYCAPTION), r.left, r.top, &x, &y);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool OnInitDialog(HWND dialog, DialogLevel* level) {
  // Busy from the start: activation sends focus notifications, which
  // must not read the controls before they are filled.
  g_levels.busy = true;
  // LevelOf finds a level by this window, so messages that arrive earlier get no level and are
  // left to the system.
  level->window = dialog;
  if (g_wizard.mode) SetWizardLevelDialog(dialog);
  SetForegroundWindow(dialog);
  // Comes before the placement because it widens the dialog.
  ApplyCustomDialogFont(level);
  char title[kValueBufferSize];
  engine::ExpandVariables(title, level->layout.title, sizeof title);
  if (!WizardModeActive() || g_levels.current > 0) {
    SetWindowTextA(dialog, title);
    PlaceCustomDialogWindow(dialog, level->layout.placement);
  } else {
    PlaceWizardPage(dialog, title, level->layout.placement);
  }
  InitAllDialogControls(dialog, true);
  // Runs after the controls are filled, so a script that changes them is not overwritten.
  RunDialogEvent("INIT", dialog);
  g_levels.busy = false;
  // Posted after busy is cleared, so OnCommand accepts it: it reads the controls once and
  // refreshes the space figures.
  PostMessageA(dialog, WM_COMMAND, 0xFFFF, LPARAM(-1));
  // The INIT script may itself have asked to cancel.
  if (CancelRequested()) EndCustomDialog(dialog, kAbortResult);
  return true;
}

// ---- pictures and frames ----

void ItemRect(HWND dialog, uint8_t id, RECT* r) {
  HWND item = GetDlgItem(dialog, id);
  // A missing control yields an empty rectangle, so callers that clip or invalidate with it touch
  // nothing.
  SetRectEmpty(r);
  if (!item) return;
  GetWindowRect(item, r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(r), 2);
}

void DialogUnits(HWND dialog, int* ux, int* uy) {
  // Charset 0 uses the system's base units. For others, the units are measured on the dialog,
  // since its font differs from the system one.
  if (seam::DialogCharset() == 0) {
    LONG base = GetDialogBaseUnits();
    *ux = LOWORD(base);
    *uy = HIWORD(base);
    return;
  }
  RECT r = {0, 0, 400, 640};
  MapDialogRect(dialog, &r);
  *ux = r.right / 75;
  *uy = r.bottom / 65;
}

// Made from the last 8-bit picture drawn, and kept afterwards so that the palette messages in
// CustomDlg can realize it again.
HPALETTE g_picturePalette = nullptr;

// Draws one picture, either a metafile played in a scaled viewport or a bitmap. A record that
// doesn't read as a picture draws nothing.
void DrawDialogPicture(HWND dialog, HDC dc, const DialogLevel& level, const ControlRecord& c) {
  DialogPictureView pic;
  if (ReadDialogPicture(HeldView(), level.layout, c, ChosenLanguage(), &pic) != kPictureOk) return;
  RECT item;
  ItemRect(dialog, c.firstId, &item);
  if (pic.flags & kPictureMetafile) {
    HMETAFILE mf = SetMetaFileBitsEx(pic.metafileSize, pic.metafile);
    if (!mf) return;
    int ux, uy;
    DialogUnits(dialog, &ux, &uy);
    // The mapping mode and viewport must be undone, because the controls drawn next use the same
    // device context in pixels.
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    // With base units of 8 by 16 the viewport is 50 by 50 pixels, and it grows with the dialog
    // font.
    SetViewportExtEx(dc, ux * 50 / 8, uy * 50 / 16, nullptr);
    // Dialog units are a quarter of the base width and an eighth of the base height: x = 40 with
    // ux = 8 gives pixel 80.
    SetViewportOrgEx(dc, c.picture.x * ux / 4, c.picture.y * uy / 8, nullptr);
    PlayMetaFile(dc, mf);
    RestoreDC(dc, saved);
    DeleteMetaFile(mf);
    return;
  }
  const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(pic.info);
  if (pic.bitCount == 8 && pic.colourCount > 0) {
    // Laid out like LOGPALETTE, which itself declares a single entry, with room for 256.
    struct {
      WORD version, count;
      PALETTEENTRY entries[256];
    } pal;
    pal.version = 0x300;
    pal.count = pic.colourCount;
    // The first field of the bitmap header is its size, so the colour table begins right behind
    // it.
    const uint8_t* table = pic.info + ReadU32(pic.info);
    for (int i = 0; i < pic.colourCount; ++i) {
      // The table stores blue, green, red; palette entries want red first.
      pal.entries[i].peRed = table[4 * i + 2];
      pal.entries[i].peGreen = table[4 * i + 1];
      pal.entries[i].peBlue = table[4 * i];
      pal.entries[i].peFlags = 0;
    }
    if (g_picturePalette) DeleteObject(g_picturePalette);
    g_picturePalette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&pal));
    if (g_picturePalette) {
      // Selected before the drawing below, so that the bitmap's colours are matched to it.
      SelectPalette(dc, g_picturePalette, FALSE);
      RealizePalette(dc);
    }
  }
  int32_t w = info->bmiHeader.biWidth;
  // A negative height marks a bitmap stored from the top row down.
  int32_t h = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  SetStretchBltMode(dc, COLORONCOLOR);
  if (!(pic.flags & kPictureOwnSize)) {
    StretchDIBits(dc, item.left, item.top, item.right - item.left, item.bottom - item.top, 0, 0,
                  w, h, pic.bits, info, DIB_RGB_COLORS, SRCCOPY);
  } else {
    // The picture may not cover its control, and OnEraseBackground leaves this rectangle out, so
    // the background has to be filled here.
    FillRect(dc, &item, GetSysColorBrush(COLOR_BTNFACE));
    int dw = 2 * pic.width, dh = 2 * pic.height;
    RECT at = {c.picture.x, c.picture.y, 0, 0};
    MapDialogRect(dialog, &at);
    // Centred in the control: a picture of width 30 is drawn 60 wide, so in a control of 100
    // pixels it starts 20 from the left.
    int x = at.left + ((item.right - item.left) - dw) / 2;
    int y = at.top + ((item.bottom - item.top) - dh) / 2;
    StretchDIBits(dc, x, y, dw, dh, 0, 0, w, h, pic.bits, info, DIB_RGB_COLORS, SRCCOPY);
  }
}

void DrawFrame(HWND dialog, HDC dc, uint8_t id) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return;
  RECT r;
  ItemRect(dialog, id, &r);
  // The static type is a number in the low bits, not a set of flags, so it is masked and compared
  // whole.
  LONG style = GetWindowLongA(item, GWL_STYLE) & SS_TYPEMASK;
  UINT edge = 0;
  if (style == SS_BLACKRECT || style == SS_BLACKFRAME) edge = BDR_SUNKENOUTER;
  else if (style == SS_GRAYRECT || style == SS_GRAYFRAME) edge = EDGE_ETCHED;
  else if (style == SS_WHITERECT || style == SS_WHITEFRAME) edge = BDR_RAISEDINNER;
  if (edge) DrawEdge(dc, &r, edge, BF_RECT);
}

void OnPaint(HWND dialog, DialogLevel* level) {
  PAINTSTRUCT ps;
  // BeginPaint may send WM_ERASEBKGND, so OnEraseBackground can run inside this call.
  HDC dc = BeginPaint(dialog, &ps);
  SetStretchBltMode(dc, COLORONCOLOR);
  for (int32_t i = 0; i < level->layout.controlCount; ++i) {
    ControlRecord c;
    if (!LevelControl(*level, i, &c) || c.kind != kKindStatic) continue;
    if (IsPicture(c)) DrawDialogPicture(dialog, dc, *level, c);
    else if (c.action == kStaticFrame || c.action == kStaticFrameAlt) DrawFrame(dialog, dc, c.firstId);
  }
  EndPaint(dialog, &ps);
}

// True while WM_PAINT is handled. OnEraseBackground then doesn't invalidate the pictures, which
// would ask for a new paint from within the current one.
bool g_painting = false;

// Fills the background around the pictures rather than under them, so they don't flicker when
// repainted.
BOOL OnEraseBackground(HWND dialog, HDC dc, DialogLevel* level) {
  int saved = SaveDC(dc);
  RECT wizardPicture;
  if (g_wizard.mode && level == &g_levels.level[0] && DrawWizardPicture(dialog, dc, &wizardPicture))
    ExcludeClipRect(dc, wizardPicture.left, wizardPicture.top, wizardPicture.right,
                    wizardPicture.bottom);
  for (int32_t i = 0; i < level->layout.controlCount; ++i) {
    ControlRecord c;
    if (!LevelControl(*level, i, &c) || !IsPicture(c)) continue;
    DialogPictureView pic;
    // A metafile may leave parts of its area undrawn, so the background is filled beneath it.
    if (ReadDialogPicture(HeldView(), level->layout, c, ChosenLanguage(), &pic) != kPictureOk ||
        (pic.flags & kPictureMetafile))
      continue;
    RECT r;
    ItemRect(dialog, c.firstId, &r);
    ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    if (!g_painting) InvalidateRect(dialog, &r, FALSE);
  }
  RECT client;
  GetClientRect(dialog, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  // Removes the clipping again; BeginPaint may pass this same device context on to OnPaint, which
  // has to draw the pictures there.
  RestoreDC(dc, saved);
  return TRUE;
}

// ---- links ----

void SetLinkHover(const ControlRecord& c, bool on) {
  uint16_t flags = on ? uint16_t(c.flags | kButtonLinkHover) : uint16_t(c.flags & ~kButtonLinkHover);
  // Written into the held set because c is just a copy; the next LevelControl call then sees the
  // new state.
  WriteU16(g_held.data + c.offset + kHeadFlags, flags);
}

// Finds the enabled links under the mouse, in screen coordinates, and updates their hover state
// and the cursor.
void OnMouseMove(HWND dialog, DialogLevel* level) {
  POINT p;
  GetCursorPos(&p);
  bool any = false;
  for (int32_t i = 0; i < level->layout.controlCount; ++i) {
    ControlRecord c;
    if (!LevelControl(*level, i, &c) || !IsLink(c)) continue;
    HWND item = GetDlgItem(dialog, c.firstId);
    RECT r;
    bool over = false;
    if (item && GetWindowRect(item, &r) && PtInRect(&r, p) && IsWindowEnabled(item)) over = true;
    bool was = (c.flags & kButtonLinkHover) != 0;
    // Repaints on a change of state alone, not on each mouse move.
    if (over != was) {
      SetLinkHover(c, over);
      InvalidateRect(item, nullptr, TRUE);
      RECT inDialog;
      ItemRect(dialog, c.firstId, &inDialog);
      // The link's text is drawn over a hollow brush, so the dialog must repaint its background or
      // the old text would show through.
      InvalidateRect(dialog, &inDialog, TRUE);
    }
    any = any || over;
  }
  if (any) {
    if (!g_hand) g_hand = LoadCursorA(g.module, MAKEINTRESOURCEA(kHandCursor));
    // Falls back to the system's hand when the module has no such cursor.
    if (!g_hand) g_hand = LoadCursorA(nullptr, MAKEINTRESOURCEA(32649));  // IDC_HAND
    SetCursor(g_hand);
    g_handShowing = true;
  } else if (g_handShowing) {
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));  // IDC_ARROW
    g_handShowing = false;
  }
}

bool OnLinkClick(HWND dialog, DialogLevel* level) {
  POINT p;
  GetCursorPos(&p);
  for (int32_t i = 0; i < level->layout.controlCount; ++i) {
    ControlRecord c;
    if (!LevelControl(*level, i, &c) || !IsLink(c)) continue;
    HWND item = GetDlgItem(dialog, c.firstId);
    RECT r;
    if (item && GetWindowRect(item, &r) && PtInRect(&r, p) && IsWindowEnabled(item)) {
      // Looks like a button click to OnCommand, so a link runs its action the same way as a
      // button. Being posted, it runs after this mouse message is done.
      PostMessageA(dialog, WM_COMMAND, c.firstId, LPARAM(item));
      return true;
    }
  }
  return false;
}

INT_PTR OnLinkColour(HWND dialog, DialogLevel* level, HDC dc, HWND item) {
  int id = GetDlgCtrlID(item);
  for (int32_t i = 0; i < level->layout.controlCount; ++i) {
    ControlRecord c;
    if (!LevelControl(*level, i, &c) || !IsLink(c) || c.firstId != id) continue;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, (c.flags & kButtonLinkHover) ? c.hoverColour : c.colour);
    (void)dialog;
    // The system paints the control's background with the returned brush; a hollow one leaves the
    // dialog's own showing. Returning 0 for other controls keeps the default colours.
    return INT_PTR(GetStockObject(HOLLOW_BRUSH));
  }
  return 0;
}

// ---- help ----

void OpenHelp(uint32_t context) {
  char file[kValueBufferSize];
  engine::GetVariable("HELPFILE", file, sizeof file);
  if (file[0]) WinHelpA(g.hwndMain, file, HELP_CONTEXT, context);
}

// Opens help only when the dialog has exactly one help button; with two or more there is no single
// context to choose.
void OnHelpKey(DialogLevel* level) {
  int found = 0;
  uint32_t context = 0;
  for (int32_t i = 0; i < level->layout.controlCount; ++i) {
    ControlRecord c;
    if (LevelControl(*level, i, &c) && c.kind == kKindButton && c.action == kActionHelp) {
      ++found;
      context = c.param;
    }
  }
  if (found == 1) OpenHelp(context);
}

// Lets WM_DRAWITEM tell check lists from the other owner-drawn lists.
bool IsCheckListItem(HWND, DialogLevel* level, int id) {
  for (int32_t i = 0; i < level->layout.controlCount; ++i) {
    ControlRecord c;
    if (LevelControl(*level, i, &c) && c.kind == kKindListBox && ListTypeOf(c) == kListCheckList &&
        c.firstId == id)
      return true;
  }
  return false;
}

// ---- buttons ----

void StoreButtonValue(const ControlRecord& c) {
  char name[kValueBufferSize];
  VariableName(c, name, sizeof name);
  // A button without a variable stores nothing.
  if (!name[0]) return;
  char value[kValueBufferSize];
  engine::ExpandVariables(value, reinterpret_cast<const char*>(g_held.data + c.valueOffset),
                          sizeof value);
  engine::SetVariable(name, value);
}

// A run button's record: "flags" 0x7F program 0x7F arguments 0x7F folder
// turned into the body of an Execute Program record.
void RunButtonProgram(const ControlRecord& c) {
  // Holds the opcode, the flags byte and three zero-terminated fields. "2" 0x7F "setup.exe"
  // becomes 07 02 "setup.exe" 00 00 00: the two absent fields turn into empty strings.
  uint8_t body[3 * kValueBufferSize + 2];
  uint32_t n = 0;
  const char* p = c.extra;
  uint32_t flags = 0;
  while (*p >= '0' && *p <= '9') flags = flags * 10 + uint32_t(*p++ - '0');
  body[n++] = 0x07;
  body[n++] = uint8_t(flags);
  for (int field = 0; field < 3; ++field) {
    if (*p == kFieldSeparator) ++p;
    else while (*p && *p != kFieldSeparator) ++p;  // skip to the field
    while (*p && *p != kFieldSeparator && n < sizeof body - 1) body[n++] = uint8_t(*p++);
    body[n++] = 0;
  }
  // The body without its opcode is the record's own layout.
  ExecuteProgram(body + 1);
}

// Runs another dialog of the set one level deeper from within this dialog's command, then decides
// from its result whether this one closes too.
void ShowNested(HWND dialog, DialogLevel* level, const ControlRecord& button) {
  (void)level;
  int8_t target = int8_t(button.target);
  // ShowDialogFromSet takes its slot from current, so this must come first.
  ++g_levels.current;
  EnableWindow(dialog, FALSE);
  // The nested dialog needs commands of its own; the flag is set again afterwards because
  // OnCommand of this dialog is still running.
  g_levels.busy = false;
  int32_t r = ShowDialogFromSet(target);
  g_levels.busy = true;
  // Must precede SetFocus, since a disabled window can't take the focus.
  EnableWindow(dialog, TRUE);
  --g_levels.current;
  if (g_wizard.mode) SetWizardLevelDialog(g_levels.level[g_levels.current].window);
  SetFocus(g_levels.level[g_levels.current].window);
  // The nested dialog may have changed variables that these controls show.
  InitAllDialogControls(dialog, false);
  RunDialogEvent("INIT", dialog);
  if (CancelRequested()) {
    EndCustomDialog(dialog, kAbortResult);
    return;
  }
  // Failures and results from kAbortResult upward are not button indexes; they pass on and close
  // this dialog as well.
  if (r < 0 || r >= kAbortResult) {
    EndCustomDialog(dialog, r);
    return;
  }
  DialogLayout nested;
  ControlRecord ended;
  // Here r is the index of the button that ended the nested dialog. Its record is read from the
  // set again to learn its action: next finishes this dialog, cancel aborts it, and with others,
  // such as back, it stays open.
  if (ReadDialogLayout(HeldView(), target, LanguageCount(), ChosenLanguage(), &nested) &&
      ReadControlRecord(HeldView(), nested, r, LanguageCount(), ChosenLanguage(), &ended) &&
      ended.kind == kKindButton) {
    if (ended.action == kActionNext) EndCustomDialog(dialog, kFinishResult);
    if (ended.action == kActionCancel) EndCustomDialog(dialog, kAbortResult);
  }
}

// Help, run and event buttons leave the dialog open unless an event script cancels. Cancel asks
// first. Back, next, go-to and nested buttons pass the checks below before they act.
void OnButton(HWND dialog, DialogLevel* level, int32_t index, const ControlRecord& c,
              const ControlReadings& read) {
  switch (c.action) {
    case kActionHelp:
      OpenHelp(c.param);
      return;
    case kActionRun:
      RunButtonProgram(c);
      return;
    case kActionEvent:
      StoreButtonValue(c);
      RunDialogEvent(c.extra, dialog);
      InitAllDialogControls(dialog, false);
      RunDialogEvent("UPDATE", dialog);
      if (CancelRequested()) EndCustomDialog(dialog, kAbortResult);
      return;
    case kActionCancel:
      if (ConfirmCancel(OwnerForCancel(dialog))) EndCustomDialog(dialog, index);
      return;
    case kActionBack:
    case kActionNext:
    case kActionGoTo:
    case kActionNested:
      break;
    default:
      return;
  }
  // The checks run in a fixed order, and the first that fails keeps the dialog open: refused
  // directory name, path to create, path to ask about, entry too short, and last the VERIFY
  // script.
  if (!(c.flags & kButtonNoChecks)) {
    if (read.createRefused) {
      ShowMessage(dialog, StandardMessage(21, "Invalid directory name specified."),
                  StandardMessage(18, "Install"), 2);
      return;
    }
    if (read.hasCreate && !CheckPathToCreate(dialog, read.createPath)) return;
    if (read.hasAsk && !CheckPathToAsk(dialog, read.askPath)) return;
    if (read.shortEntry >= 0) {
      // For this check, shortEntry holds the id of the offending control, or a negative value when
      // there is none.
      SetFocus(GetDlgItem(dialog, read.shortEntry));
      return;
    }
    // Stored before VERIFY so the script can see which button was pressed.
    StoreButtonValue(c);
    RunDialogEvent("VERIFY", dialog);
    if (CancelRequested()) {
      EndCustomDialog(dialog, kAbortResult);
      return;
    }
    char type[kValueBufferSize];
    engine::GetVariable(kEventTypeVariable, type, sizeof type);
    // An empty event type after the script means it refused, and the dialog stays.
    if (!type[0]) return;
  }
  // Stored again, since the script may have changed the variable, and for buttons that skip the
  // checks.
  StoreButtonValue(c);
  // In wizard mode a go-to opens its target above this page; outside it, the dialog closes and
  // returns the button's index.
  if (c.action == kActionNested || (c.action == kActionGoTo && WizardModeActive())) {
    ShowNested(dialog, level, c);
    return;
  }
  EndCustomDialog(dialog, index);
}

void OnCommand(HWND dialog, DialogLevel* level, uint16_t item, uint16_t notification) {
  // Filling controls and running scripts causes notifications; those arriving meanwhile are
  // dropped here.
  if (g_levels.busy) return;
  g_levels.busy = true;
  if (item == IDCANCEL) {
    if ((g.ctx && g.ctx->cancelRequested == kCancelFromRemote) ||
        ConfirmCancel(OwnerForCancel(dialog)))
      EndCustomDialog(dialog, kAbortResult);
    if (g_levels.level[g_levels.current].window) SetFocus(g_levels.level[g_levels.current].window);
  }
  ControlReadings read;
  // Read before the UPDATE script runs, so OnButton checks what the user had entered at that
  // point.
  ReadDialogControls(dialog, item, notification, &read);
  RunDialogEvent("UPDATE", dialog);
  if (CancelRequested()) {
    EndCustomDialog(dialog, kAbortResult);
    g_levels.busy = false;
    return;
  }
  for (int32_t i = 0; i < level->layout.controlCount; ++i) {
    ControlRecord c;
    if (!LevelControl(*level, i, &c)) continue;
    if (c.kind == kKindButton && c.firstId == item) {
      OnButton(dialog, level, i, c, read);
      // The button may have ended the dialog, so the remaining controls are not refreshed.
      break;
    }
    RefreshSpaceFigure(dialog, i);
  }
  g_levels.busy = false;
}

}  // namespace

int LanguageCount() { return engine::g_header.languageCount > 0 ? engine::g_header.languageCount : 1; }
int ChosenLanguage() {
  int c = engine::g_header.chosenLanguage;
  // A language outside the header's count falls back to the first.
  return c >= 0 && c < LanguageCount() ? c : 0;
}

DialogLevel* LevelOf(HWND dialog) {
  // Includes the current level. The second bound matters when current has reached the limit and a
  // further nested dialog is about to be refused.
  for (int i = 0; i <= g_levels.current && i < kMaxDialogLevels; ++i)
    if (g_levels.level[i].window == dialog) return &g_levels.level[i];
  return nullptr;
}

// Fills a copy for the caller; changes to it don't reach the set.
bool LevelControl(const DialogLevel& level, int32_t index, ControlRecord* out) {
  return ReadControlRecord(HeldView(), level.layout, index, LanguageCount(), ChosenLanguage(), out);
}

void VariableName(const ControlRecord& c, char* out, uint32_t size) {
  uint32_t n = 0;
  // The name ends at the first separator: "DIR" 0x7F "x" gives "DIR".
  for (const char* p = c.variable; *p && *p != kFieldSeparator && n + 1 < size; ++p) out[n++] = *p;
  out[n] = '\0';
}

uint8_t* AllocateSetBlock(uint32_t size) {
  // Fixed global memory: the stub's decompressor bounds a memory target by
  // the size of its global block.
  return static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size ? size : 1));
}

void FreeSetBlock(uint8_t* block) {
  // For fixed memory the pointer is also the handle, so it can be freed directly.
  if (block) GlobalFree(block);
}

// Shows dialog index at the current level and returns once it has closed. The result is a button's
// index, a code such as kAbortResult, or a negative value when the dialog could not be shown.
int32_t ShowDialogFromSet(int32_t index) {
  int at = g_levels.current;
  if (at < 0 || at >= kMaxDialogLevels) return kCannotCreate;
  DialogLevel& level = g_levels.level[at];
  // Clears what an earlier dialog left in this slot, including its window and font counts.
  level = DialogLevel();
  level.index = index;
  if (!ReadDialogLayout(HeldView(), index, LanguageCount(), ChosenLanguage(), &level.layout))
    return kCannotCreate;
  // The template runs up to the start of the extra data.
  uint32_t templateSize = level.layout.entry.extraOffset - level.layout.entry.templateOffset;
  // The system reads templates DWORD-aligned: a copy of its own, per show.
  uint8_t* copy = static_cast<uint8_t*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, templateSize + sizeof(DWORD)));
  if (!copy) return kNoTemplateMemory;
  memcpy(copy, g_held.data + level.layout.entry.templateOffset, templateSize);
  bool wizardPage = WizardModeActive() && at == 0;
  if (wizardPage) {
    // Only this show's copy: the held set keeps its own style for a later
    // page shown outside wizard mode.
    if (!EnsureWizardFrame()) {
      HeapFree(GetProcessHeap(), 0, copy);
      return kCannotCreate;
    }
    // The style is the first DWORD of a dialog template.
    WriteU32(copy, kWizardPageStyle);
  }
  // Must come before the window, whose controls are filled while it is being created.
  CreateLevelFonts(&level);
  // -1 means still open; the message loop below runs until EndCustomDialog or WM_DESTROY replaces
  // it.
  if (at == 0) g_levels.level0Result = -1;
  ++g_levels.openDialogs;
  int32_t result;
  const DLGTEMPLATE* tmpl = reinterpret_cast<const DLGTEMPLATE*>(copy);
  if (wizardPage) {
    HWND page = CreateDialogIndirectParamA(g.module, tmpl, seam::WizardFrame(), CustomDlg, LPARAM(at));
    if (!page) {
      result = kCannotCreate;
    } else {
      MSG msg;
      // Also stops at WM_QUIT or an error with the result still negative, which then counts as an
      // abort.
      while (g_levels.level0Result < 0 && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Handles Tab, Enter and Escape, which a modeless window doesn't get by itself.
        if (IsDialogMessageA(page, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      result = g_levels.level0Result < 0 ? kAbortResult : g_levels.level0Result;
      DestroyWindow(page);
    }
  } else {
    // Each nested dialog is owned by the one below it, and the first by the main window.
    HWND owner = at == 0 ? g.hwndMain : g_levels.level[at - 1].window;
    // A quit message left in the queue would end the modal loop at once.
    DiscardQuitMessage();
    INT_PTR r = DialogBoxIndirectParamA(g.module, tmpl, owner, CustomDlg, LPARAM(at));
    result = r == -1 ? kCannotCreate : int32_t(r);
  }
  if (at == 0) ReleaseSharedDialogFont();
  HeapFree(GetProcessHeap(), 0, copy);
  // Waits until the window is gone, because its controls may use these fonts.
  DeleteLevelFonts(&level);
  // Cleared only now: during WM_DESTROY, LevelOf still needs it for the cleanup.
  level.window = nullptr;
  --g_levels.openDialogs;
  return result;
}

void CloseCustomDialogs() {
  int top = g_levels.current < kMaxDialogLevels ? g_levels.current : kMaxDialogLevels - 1;
  // From the top down, so nested dialogs are asked to close before their owners. The default
  // dialog procedure turns WM_CLOSE into IDCANCEL, which reaches OnCommand.
  for (int i = top; i >= 0; --i) {
    HWND w = g_levels.level[i].window;
    if (w && IsWindow(w)) SendMessageA(w, WM_CLOSE, 0, 0);
  }
}

void EndCustomDialog(HWND dialog, int32_t result) {
  DialogLevel* level = LevelOf(dialog);
  bool modeless = level == &g_levels.level[0] && WizardModeActive();
  if (level == &g_levels.level[0]) g_levels.level0Result = result;
  // EndDialog is for modal dialogs. A wizard page ends when ShowDialogFromSet's loop sees
  // level0Result and destroys the page.
  if (!modeless) EndDialog(dialog, result);
}

}  // namespace dialogs
}  // namespace kest

using namespace kest;
using namespace kest::dialogs;

extern "C" INT_PTR CALLBACK CustomDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    if (message == WM_INITDIALOG) {
      // The level number that ShowDialogFromSet passed on creation; LevelOf can't be used yet, as
      // the window is not recorded.
      int at = int(lParam);
      if (at < 0 || at >= kMaxDialogLevels) return FALSE;
      return OnInitDialog(dialog, &g_levels.level[at]) ? TRUE : FALSE;
    }
    DialogLevel* level = LevelOf(dialog);
    if (!level) return FALSE;
    switch (message) {
      case WM_COMMAND:
        OnCommand(dialog, level, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
      case WM_DESTROY:
        // A window destroyed without a result counts as aborted, so the page loop can't wait
        // forever.
        if (level == &g_levels.level[0] && g_levels.level0Result == -1)
          g_levels.level0Result = kAbortResult;
        // The parent gets WM_DESTROY before its children are destroyed, so the list boxes still
        // exist here.
        RestoreCheckLists(dialog);
        if (level->dialogFont) DeleteObject(level->dialogFont);
        level->dialogFont = nullptr;
        return FALSE;
      case WM_PAINT:
        g_painting = true;
        OnPaint(dialog, level);
        g_painting = false;
        return TRUE;
      case WM_ERASEBKGND:
        // A dialog procedure's return value says merely that the message was handled; the actual
        // answer goes into DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT,
                          OnEraseBackground(dialog, reinterpret_cast<HDC>(wParam), level));
        return TRUE;
      case WM_CTLCOLORSTATIC:
        return OnLinkColour(dialog, level, reinterpret_cast<HDC>(wParam),
                            reinterpret_cast<HWND>(lParam));
      case WM_MOUSEMOVE:
        OnMouseMove(dialog, level);
        return FALSE;
      case WM_SETCURSOR:
        if (g_handShowing && g_hand) {
          SetCursor(g_hand);
          // TRUE stops further handling, which would put the default cursor back.
          SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
          return TRUE;
        }
        return FALSE;
      case WM_LBUTTONDOWN:
        return OnLinkClick(dialog, level) ? TRUE : FALSE;
      case WM_HELP:
        OnHelpKey(level);
        return TRUE;
      case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        m->itemHeight = OwnerDrawnItemHeight(dialog);
        return TRUE;
      }
      case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (d->CtlType == ODT_LISTBOX && IsCheckListItem(dialog, level, int(d->CtlID)))
          DrawCheckListItem(d);
        else
          DrawFolderItem(d);
        return TRUE;
      }
      case WM_QUERYNEWPALETTE:
      case WM_PALETTECHANGED: {
        // Reacting to its own palette change would make the dialog realize the palette over and
        // over.
        if (message == WM_PALETTECHANGED && HWND(wParam) == dialog) return FALSE;
        // The dialog's picture comes first, then the context's picture palette, then its
        // background palette.
        HPALETTE pal = g_picturePalette;
        if (!pal && g.ctx) pal = HPALETTE(g.ctx->picturePalette);
        if (!pal && g.ctx) pal = HPALETTE(g.ctx->backgroundPalette);
        if (!pal) return FALSE;
        HDC dc = GetDC(dialog);
        HPALETTE old = SelectPalette(dc, pal, FALSE);
        UINT changed = RealizePalette(dc);
        SelectPalette(dc, old, FALSE);
        ReleaseDC(dialog, dc);
        // Repaints when realizing changed system colours, because what is on screen was drawn with
        // the old ones.
        if (changed) {
          InvalidateRect(g.hwndMain, nullptr, TRUE);
          InvalidateRect(dialog, nullptr, TRUE);
        }
        return TRUE;
      }
      default:
        return FALSE;
    }
  } catch (...) {
    // Exceptions must not travel through the system code that called this procedure.
    return FALSE;
  }
}
