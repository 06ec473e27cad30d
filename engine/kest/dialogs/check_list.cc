/*
 * Adds check boxes to owner-drawn list boxes by replacing their window procedure. AttachCheckList
 * keeps the old procedure in a window property, from which ListboxSubclassProc fetches it to pass
 * messages on. The checked state lives in the item data: Toggle flips it, repaints the item and
 * posts a refresh to the parent, and DrawCheckListItem reads it to draw the mark.
 */
#include "engine/kest/dialogs/check_list.h"

#include <string.h>

namespace kest {
namespace dialogs {
namespace {

// The property doubles as the sign that a list is already attached.
constexpr char kOriginalProc[] = "QmCheckListProc";

// The command a dialog gets to refresh its figures (item 0xFFFF, lParam -1).
void PostRefresh(HWND list) {
  // Posted, not sent, so the dialog handles it after the list has finished the click or key.
  PostMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(0xFFFF, 0), LPARAM(-1));
}

void Toggle(HWND list, int index) {
  // Turns away LB_ERR (-1) and also index 0 of an empty list.
  if (index < 0 || index >= int(SendMessageA(list, LB_GETCOUNT, 0, 0))) return;
  LRESULT data = SendMessageA(list, LB_GETITEMDATA, index, 0);
  SendMessageA(list, LB_SETITEMDATA, index, data ? 0 : 1);
  RECT r;
  if (SendMessageA(list, LB_GETITEMRECT, index, LPARAM(&r)) != LB_ERR)
    InvalidateRect(list, &r, TRUE);
  PostRefresh(list);
}

}  // namespace

void AttachCheckList(HWND list) {
  // Attaching twice would save ListboxSubclassProc as its own original, and forwarding would then
  // call itself without end.
  if (!list || GetPropA(list, kOriginalProc)) return;
  LONG_PTR old = SetWindowLongPtrA(list, GWLP_WNDPROC, LONG_PTR(ListboxSubclassProc));
  SetPropA(list, kOriginalProc, reinterpret_cast<HANDLE>(old));
}

void DetachCheckList(HWND list) {
  HANDLE old = list ? GetPropA(list, kOriginalProc) : nullptr;
  if (!old) return;
  // The old procedure goes back before the property is removed, so the subclass never runs without
  // it here.
  SetWindowLongPtrA(list, GWLP_WNDPROC, LONG_PTR(old));
  RemovePropA(list, kOriginalProc);
}

void DrawCheckListItem(const DRAWITEMSTRUCT* d) {
  // An empty list box asks for item -1, to show the focus.
  if (int(d->itemID) < 0) return;
  HDC dc = d->hDC;
  RECT item = d->rcItem;
  int height = item.bottom - item.top;
  bool selected = (d->itemState & ODS_SELECTED) != 0;
  FillRect(dc, &item, GetSysColorBrush(COLOR_WINDOW));
  // An item 16 pixels high gets a 12-pixel box with a margin of 2 around it.
  int side = height - 4 > 2 ? height - 4 : 2;
  RECT box = {item.left + 2, item.top + 2, item.left + 2 + side, item.top + 2 + side};
  FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
  // A sunken border: grey and black above and left, light grey below and right.
  HPEN grey = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
  HPEN light = CreatePen(PS_SOLID, 1, RGB(0xC0, 0xC0, 0xC0));
  HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  HGDIOBJ old = SelectObject(dc, grey);
  MoveToEx(dc, box.left, box.bottom - 1, nullptr);
  LineTo(dc, box.left, box.top);
  LineTo(dc, box.right, box.top);
  SelectObject(dc, black);
  MoveToEx(dc, box.left + 1, box.bottom - 2, nullptr);
  LineTo(dc, box.left + 1, box.top + 1);
  LineTo(dc, box.right - 1, box.top + 1);
  SelectObject(dc, light);
  MoveToEx(dc, box.left, box.bottom - 1, nullptr);
  LineTo(dc, box.right - 1, box.bottom - 1);
  LineTo(dc, box.right - 1, box.top - 1);
  if (d->itemData) {
    // The mark: three lines.
    SelectObject(dc, black);
    int x = box.left + 3, y = box.top + side / 2;
    // Three strokes, shifted by -1, 0 and 1 pixels, make the mark thicker.
    for (int i = 0; i < 3; ++i) {
      MoveToEx(dc, x, y + i - 1, nullptr);
      LineTo(dc, x + side / 4, y + side / 4 + i - 1);
      LineTo(dc, box.right - 3, box.top + 3 + i - 1);
    }
  }
  // The pens must be out of the device context before they are deleted.
  SelectObject(dc, old);
  DeleteObject(grey);
  DeleteObject(light);
  char text[512] = "";
  // LB_GETTEXT takes no buffer size, so the length is checked first; a text that doesn't fit is
  // drawn empty.
  if (SendMessageA(d->hwndItem, LB_GETTEXTLEN, d->itemID, 0) < LRESULT(sizeof text))
    SendMessageA(d->hwndItem, LB_GETTEXT, d->itemID, LPARAM(text));
  char* right = strchr(text, 0x7F);
  if (right) *right++ = 0;
  RECT t = item;
  t.left = box.right + 4;
  t.right -= 4;
  if (selected) {
    // The highlight starts beside the box, which keeps its window colours when selected.
    RECT hl = t;
    hl.left -= 2;
    FillRect(dc, &hl, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  DrawTextA(dc, text, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (right) DrawTextA(dc, right, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
  if (d->itemState & ODS_FOCUS) DrawFocusRect(dc, &item);
}

}  // namespace dialogs
}  // namespace kest

extern "C" LRESULT CALLBACK ListboxSubclassProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  using namespace kest::dialogs;
  WNDPROC original = reinterpret_cast<WNDPROC>(GetPropA(window, kOriginalProc));
  try {
    if (message == WM_LBUTTONDOWN) {
      int height = int(SendMessageA(window, LB_GETITEMHEIGHT, 0, 0));
      int x = short(LOWORD(lParam));
      // The box is nearly as wide as the item is high, so a click counts as on it within the first
      // item height of pixels.
      if (x < height) {
        LRESULT hit = SendMessageA(window, LB_ITEMFROMPOINT, 0, lParam);
        // A nonzero high word means the point lies outside the list's client area.
        if (!HIWORD(hit)) Toggle(window, LOWORD(hit));
      }
    } else if (message == WM_KEYDOWN && wParam == VK_SPACE) {
      Toggle(window, int(SendMessageA(window, LB_GETCARETINDEX, 0, 0)));
    }
  } catch (...) {
  }
  if (!original) return DefWindowProcA(window, message, wParam, lParam);
  // Clicks and spaces go on to the old procedure after the toggle, so selection and caret still
  // work as usual.
  return CallWindowProcA(original, window, message, wParam, lParam);
}
