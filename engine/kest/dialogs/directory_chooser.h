// The directory chooser of custom dialogs (items firstId path edit,
// firstId+1 folder tree, firstId+2 drive combo, firstId+3 hidden sorted
// list), the owner-drawn folder and drive items, and the item height that
// all owner-drawn items of the engine's dialogs share.
#ifndef ENGINE_KEST_DIALOGS_DIRECTORY_CHOOSER_H_
#define ENGINE_KEST_DIALOGS_DIRECTORY_CHOOSER_H_

#include <windows.h>

#include <stdint.h>

namespace kest {
namespace dialogs {

// Item data kinds of the folder tree.
enum FolderKind : uint32_t {
  kFolderSub = 10,
  kFolderParent = 11,
  kFolderCurrent = 12,
};

// Bitmap resources: 2-6 drive types, 10-12 closed, open, current folder.
constexpr int kFirstDriveBitmap = 2;
constexpr int kLastDriveBitmap = 6;
constexpr COLORREF kTransparentBlue = RGB(0, 0, 255);

// The engine's bitmaps (loaded once from the engine module); null when
// the id has none.
HBITMAP EngineBitmap(int id);
void ReleaseEngineBitmaps();

// The drive list: letters of removable, fixed, network, CD-ROM and RAM
// drives with label or connection name in lower case; the current drive
// selected.
void FillDriveCombo(HWND combo, HWND hiddenList);

// Rebuilds the tree and the edit from the current directory (the browsed
// folder) and the record's default path; browseDefault is flags 0x0008.
void FillDirectoryTree(HWND dialog, int treeItem, const char* defaultPath, bool browseDefault);

// The chooser's commands: a double click in the tree, a new drive in the
// combo. True when the command was the chooser's.
bool DirectoryChooserCommand(HWND dialog, int firstId, int item, int notification,
                             const char* defaultPath, bool browseDefault);

// Height of every owner-drawn item: max(font height, folder bitmap
// height), measured once per run with the dialog's font.
int OwnerDrawnItemHeight(HWND dialog);
void ForgetItemHeight();

// Draws a tree or drive item.
void DrawFolderItem(const DRAWITEMSTRUCT* item);

// Draws bitmap at (x, y) with `transparent` letting the background show.
void DrawTransparentBitmap(HDC dc, int x, int y, HBITMAP bitmap, COLORREF transparent);

}  // namespace dialogs
}  // namespace kest

#endif  // ENGINE_KEST_DIALOGS_DIRECTORY_CHOOSER_H_
