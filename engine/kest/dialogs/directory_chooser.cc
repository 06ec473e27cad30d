/*
 * Fills and drives a folder chooser made of an edit, a folder list and a drive combo, and paints
 * its owner-drawn rows. The process's current directory is the chooser's state:
 * DirectoryChooserCommand changes it on a double click or a new drive, and FillDirectoryTree
 * rebuilds the list and the edit from it. Each row carries a kind and a small number packed into
 * its item data, which the command handler and DrawFolderItem unpack again. The bitmaps and the
 * item height are cached in file-level variables until they are released or forgotten.
 */
#include "engine/kest/dialogs/directory_chooser.h"

#include "engine/kest/dialogs/directory_text.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/system/file_primitives.h"
#include "engine/kest/system/system_services.h"

namespace kest {
namespace dialogs {
namespace {

// Indexed directly by resource id, so ids without a bitmap (0, 1 and 7 to 9) simply stay null.
HBITMAP g_bitmaps[13] = {};
bool g_bitmapsLoaded = false;
// Zero means not measured yet.
int g_itemHeight = 0;

void LowerText(char* s) {
  for (; *s; ++s)
    if (*s >= 'A' && *s <= 'Z') *s = char(*s - 'A' + 'a');
}

// Item data holds the kind in the high 16 bits and a depth or drive index in the low 16: a parent
// folder at depth 2 is 11 * 65536 + 2 = 720898.
uint32_t ItemKind(LRESULT data) { return uint32_t(data) >> 16; }
uint32_t ItemDepth(LRESULT data) { return uint32_t(data) & 0xFFFF; }

bool BrowsedFolder(char* out, uint32_t size) {
  char current[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(sizeof current, current);
  if (n == 0 || n >= sizeof current) return false;
  // The current directory may be in short 8.3 form, so the long form is preferred. If that fails
  // or does not fit, the path is used as the system gave it.
  DWORD m = GetLongPathNameA(current, out, size);
  if (m == 0 || m >= size) lstrcpynA(out, current, int(size));
  return true;
}

}  // namespace

HBITMAP EngineBitmap(int id) {
  if (!g_bitmapsLoaded) {
    static const int kIds[] = {2, 3, 4, 5, 6, 10, 11, 12};
    for (int i : kIds)
      g_bitmaps[i] = LoadBitmapA(g.module, MAKEINTRESOURCEA(i));
    // Set even when a bitmap failed to load, so a missing one stays null and is not tried again
    // until ReleaseEngineBitmaps clears the flag.
    g_bitmapsLoaded = true;
  }
  return id >= 0 && id < 13 ? g_bitmaps[id] : nullptr;
}

void ReleaseEngineBitmaps() {
  for (HBITMAP& b : g_bitmaps) {
    if (b) DeleteObject(b);
    b = nullptr;
  }
  g_bitmapsLoaded = false;
}

void FillDriveCombo(HWND combo, HWND hiddenList) {
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  SendMessageA(hiddenList, LB_RESETCONTENT, 0, 0);
  // DDL_EXCLUSIVE keeps ordinary files out, so the hidden list receives drives alone and serves as
  // scratch space for the loop below.
  SendMessageA(hiddenList, LB_DIR, DDL_DRIVES | DDL_EXCLUSIVE, LPARAM("*"));
  char current[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof current, current);
  char currentLetter = current[0];
  if (currentLetter >= 'A' && currentLetter <= 'Z') currentLetter = char(currentLetter - 'A' + 'a');
  int count = int(SendMessageA(hiddenList, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char item[32];
    // The length excludes the NUL, so a text of exactly 32 characters would already overflow the
    // buffer and is skipped.
    if (SendMessageA(hiddenList, LB_GETTEXTLEN, i, 0) >= LRESULT(sizeof item)) continue;
    SendMessageA(hiddenList, LB_GETTEXT, i, LPARAM(item));
    // The system lists drives as "[-c-]".
    char letter = item[0] == '[' && item[1] == '-' ? item[2] : 0;
    if (letter >= 'A' && letter <= 'Z') letter = char(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'z') continue;
    int index = letter - 'a';
    uint32_t type = GetDriveKind(index);
    if (type < kDriveRemovable || type > kDriveRamDisk) continue;
    contract::BoundedString<256> entry;
    entry.AppendChar(letter);
    entry.Append(":  ");
    char root[4] = {letter, ':', '\\', 0};
    if (type == kDriveFixed || type == kDriveRamDisk) {
      char label[64];
      if (GetVolumeLabel(root, label, sizeof label)) {
        LowerText(label);
        entry.Append(label);
      }
    } else if (type == kDriveRemote) {
      char remote[129];
      if (GetDriveConnection(letter, remote, sizeof remote)) {
        remote[128] = 0;
        LowerText(remote);
        entry.Append(remote);
      }
    }
    LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(entry.c_str()));
    if (at < 0) continue;
    // The position returned by CB_ADDSTRING is used rather than i, because skipped drives make the
    // two differ. The drive type goes into the kind half, where DrawFolderItem reads it as a
    // bitmap id.
    SendMessageA(combo, CB_SETITEMDATA, at, LPARAM(type * 65536 + uint32_t(index)));
    if (letter == currentLetter) SendMessageA(combo, CB_SETCURSEL, at, 0);
  }
}

void FillDirectoryTree(HWND dialog, int treeItem, const char* defaultPath, bool browseDefault) {
  char browsed[MAX_PATH];
  if (!BrowsedFolder(browsed, sizeof browsed)) return;
  char edit[kPathTextSize];
  // The edit sits one id before the tree and is updated even when the dialog has no tree. A text
  // that does not fit leaves the edit as it was.
  if (ChooserEditText(browsed, defaultPath, browseDefault, edit, sizeof edit))
    SetDlgItemTextA(dialog, treeItem - 1, edit);
  HWND tree = GetDlgItem(dialog, treeItem);
  HWND hidden = GetDlgItem(dialog, treeItem + 2);
  if (!tree) return;
  // Painting is off while the rows change, so the list does not flicker; it must be switched on
  // again before the final InvalidateRect.
  SendMessageA(tree, WM_SETREDRAW, FALSE, 0);
  SendMessageA(tree, LB_RESETCONTENT, 0, 0);
  int components = PathComponentCount(browsed);
  for (int i = 0; i < components; ++i) {
    char name[MAX_PATH];
    if (!PathComponent(browsed, i, name, sizeof name)) break;
    FolderDisplayName(name);
    LRESULT at = SendMessageA(tree, LB_ADDSTRING, 0, LPARAM(name));
    // For C:\Games\Old the rows are the root (depth 0) and Games (depth 1) as parents, and Old
    // (depth 2) as the current folder. Its subfolders follow at depth 3.
    uint32_t kind = i == components - 1 ? kFolderCurrent : kFolderParent;
    SendMessageA(tree, LB_SETITEMDATA, at, LPARAM(kind * 65536 + uint32_t(i)));
  }
  if (hidden) {
    SendMessageA(hidden, LB_RESETCONTENT, 0, 0);
    WIN32_FIND_DATAA f;
    // The relative pattern searches the current directory, which is the browsed folder. The names
    // pass through the hidden list first, so they reach the tree in that list's order.
    HANDLE h = FindFirstFileA("*", &f);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if ((f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && f.cFileName[0] != '.')
          SendMessageA(hidden, LB_ADDSTRING, 0, LPARAM(f.cFileName));
      } while (FindNextFileA(h, &f));
      FindClose(h);
    }
    int n = int(SendMessageA(hidden, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char name[MAX_PATH];
      if (SendMessageA(hidden, LB_GETTEXTLEN, i, 0) >= LRESULT(sizeof name)) continue;
      SendMessageA(hidden, LB_GETTEXT, i, LPARAM(name));
      FolderDisplayName(name);
      LRESULT at = SendMessageA(tree, LB_ADDSTRING, 0, LPARAM(name));
      SendMessageA(tree, LB_SETITEMDATA, at, LPARAM(kFolderSub * 65536 + uint32_t(components)));
    }
  }
  SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
  int current = components - 1;
  // Scrolls so that the parent of the current folder is the top row where the list is long enough,
  // leaving one step up within reach.
  SendMessageA(tree, LB_SETTOPINDEX, current > 0 ? current - 1 : 0, 0);
  SendMessageA(tree, LB_SETCURSEL, current, 0);
  InvalidateRect(tree, nullptr, TRUE);
}

bool DirectoryChooserCommand(HWND dialog, int firstId, int item, int notification,
                             const char* defaultPath, bool browseDefault) {
  int treeItem = firstId + 1;
  if (item == treeItem && notification == LBN_DBLCLK) {
    HWND tree = GetDlgItem(dialog, treeItem);
    LRESULT index = SendMessageA(tree, LB_GETCURSEL, 0, 0);
    // From here on true means the command was the chooser's, even if nothing could be done with
    // it.
    if (index < 0) return true;
    LRESULT data = SendMessageA(tree, LB_GETITEMDATA, index, 0);
    uint32_t kind = ItemKind(data);
    char target[kPathTextSize * 2] = "";
    if (kind == kFolderCurrent) return true;
    if (kind == kFolderParent) {
      // Entries 0 to this one, joined by backslashes; taken from the
      // browsed path itself, which keeps the names' own case.
      char browsed[MAX_PATH];
      if (!BrowsedFolder(browsed, sizeof browsed)) return true;
      // Static because 64 * 256 bytes are 16 KB, which is a lot for the stack; the contents are
      // overwritten by the next call.
      static char entries[64][kPathTextSize];
      const char* list[64];
      int last = int(index) < 64 ? int(index) : 63;
      for (int i = 0; i <= last; ++i) {
        if (!PathComponent(browsed, i, entries[i], kPathTextSize)) return true;
        list[i] = entries[i];
      }
      if (!JoinComponents(list, last, target, sizeof target)) return true;
    } else if (kind == kFolderSub) {
      if (SendMessageA(tree, LB_GETTEXTLEN, index, 0) >= LRESULT(kPathTextSize)) return true;
      // A bare folder name is enough here: it is resolved against the current directory, the very
      // folder whose subfolders are listed.
      SendMessageA(tree, LB_GETTEXT, index, LPARAM(target));
    } else {
      return true;
    }
    if (SetCurrentDirectoryA(target)) FillDirectoryTree(dialog, treeItem, defaultPath, browseDefault);
    return true;
  }
  if (item == firstId + 2 && notification == CBN_SELCHANGE) {
    HWND combo = GetDlgItem(dialog, firstId + 2);
    LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index < 0) return true;
    LRESULT data = SendMessageA(combo, CB_GETITEMDATA, index, 0);
    // Without a backslash this selects the drive's own current directory, which need not be its
    // root.
    char drive[3] = {char('a' + (data & 0xFFFF) % 26), ':', 0};
    char previous[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof previous, previous);
    if (SetCurrentDirectoryA(drive)) {
      FillDirectoryTree(dialog, treeItem, defaultPath, browseDefault);
      // Overrides the scroll position FillDirectoryTree has just chosen, so a new drive is shown
      // from its root row.
      SendDlgItemMessageA(dialog, treeItem, LB_SETTOPINDEX, 0, 0);
      return true;
    }
    // Back to the drive we were on, and its entry; no message.
    SetCurrentDirectoryA(previous);
    char entry[3] = {previous[0], ':', 0};
    if (entry[0] >= 'A' && entry[0] <= 'Z') entry[0] = char(entry[0] - 'A' + 'a');
    // CB_SELECTSTRING matches by prefix, so "c:" finds an entry such as "c:  system". The -1
    // searches from the first entry.
    SendMessageA(combo, CB_SELECTSTRING, WPARAM(-1), LPARAM(entry));
    return true;
  }
  return false;
}

int OwnerDrawnItemHeight(HWND dialog) {
  if (g_itemHeight) return g_itemHeight;
  HDC dc = GetDC(dialog);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  // A window that answers WM_GETFONT with null uses the system font, so that font is measured
  // instead.
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  int height = tm.tmHeight;
  BITMAP bm;
  // A 13 pixel font with a 16 pixel folder bitmap gives 16. Without a bitmap the font height
  // stands alone.
  if (HBITMAP folder = EngineBitmap(kFolderSub))
    if (GetObjectA(folder, sizeof bm, &bm) && bm.bmHeight > height) height = bm.bmHeight;
  g_itemHeight = height;
  return height;
}

// Call this before a dialog with another font is measured, or the cached height is returned again.
void ForgetItemHeight() { g_itemHeight = 0; }

void DrawTransparentBitmap(HDC dc, int x, int y, HBITMAP bitmap, COLORREF transparent) {
  BITMAP bm;
  if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm)) return;
  int w = bm.bmWidth, h = bm.bmHeight;
  HDC image = CreateCompatibleDC(dc);
  HDC mask = CreateCompatibleDC(dc);
  HBITMAP maskBitmap = CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ oldImage = SelectObject(image, bitmap);
  HGDIOBJ oldMask = SelectObject(mask, maskBitmap);
  // The mask: white where the transparent colour is, black elsewhere.
  COLORREF oldBack = SetBkColor(image, transparent);
  BitBlt(mask, 0, 0, w, h, image, 0, 0, SRCCOPY);
  SetBkColor(image, oldBack);
  COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
  COLORREF back = SetBkColor(dc, RGB(255, 255, 255));
  // Screen AND mask keeps the background under transparent pixels; the
  // image with its transparent pixels made black is then ORed in.
  HDC work = CreateCompatibleDC(dc);
  HBITMAP workBitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ oldWork = SelectObject(work, workBitmap);
  BitBlt(work, 0, 0, w, h, image, 0, 0, SRCCOPY);
  SetBkColor(work, RGB(0, 0, 0));
  SetTextColor(work, RGB(255, 255, 255));
  BitBlt(work, 0, 0, w, h, mask, 0, 0, 0x00220326);  // DSna: image AND NOT mask
  BitBlt(dc, x, y, w, h, mask, 0, 0, SRCAND);
  BitBlt(dc, x, y, w, h, work, 0, 0, SRCPAINT);
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  // GDI will not delete a bitmap that is still selected into a device context, so the old objects
  // go back in before the deletions.
  SelectObject(work, oldWork);
  DeleteObject(workBitmap);
  DeleteDC(work);
  SelectObject(mask, oldMask);
  SelectObject(image, oldImage);
  DeleteObject(maskBitmap);
  DeleteDC(mask);
  DeleteDC(image);
}

void DrawFolderItem(const DRAWITEMSTRUCT* d) {
  // An empty list or combo can ask for item -1 to be drawn, for which there is no text or data.
  if (int(d->itemID) < 0) return;
  HDC dc = d->hDC;
  bool selected = (d->itemState & ODS_SELECTED) != 0;
  HBRUSH back = GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  FillRect(dc, &d->rcItem, back);
  char text[MAX_PATH] = "";
  bool combo = d->CtlType == ODT_COMBOBOX;
  UINT lenMessage = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  UINT textMessage = combo ? CB_GETLBTEXT : LB_GETTEXT;
  if (SendMessageA(d->hwndItem, lenMessage, d->itemID, 0) < LRESULT(sizeof text))
    SendMessageA(d->hwndItem, textMessage, d->itemID, LPARAM(text));
  uint32_t kind = ItemKind(LRESULT(d->itemData));
  int x = d->rcItem.left;
  int bitmapId;
  if (combo) {
    bitmapId = int(kind);
    x += 2;
  } else {
    // Each level indents by 4 pixels after a margin of 4: depth 0 starts at 4, depth 3 at 16.
    x += int(ItemDepth(LRESULT(d->itemData))) * 4 + 4;
    bitmapId = kind == kFolderParent ? 11 : kind == kFolderCurrent ? 12 : 10;
  }
  HBITMAP b = EngineBitmap(bitmapId);
  BITMAP bm = {};
  if (b && GetObjectA(b, sizeof bm, &bm)) {
    // Centres the bitmap in the row: 20 pixels of row and 16 of bitmap leave 2 above.
    int y = d->rcItem.top + (d->rcItem.bottom - d->rcItem.top - bm.bmHeight) / 2;
    DrawTransparentBitmap(dc, x, y, b, kTransparentBlue);
    x += bm.bmWidth;
  }
  x += 4;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT r = d->rcItem;
  r.left = x;
  // DT_NOPREFIX keeps an ampersand in a folder name visible instead of turning it into an
  // underline.
  DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (d->itemState & ODS_FOCUS) DrawFocusRect(dc, &d->rcItem);
}

}  // namespace dialogs
}  // namespace kest
