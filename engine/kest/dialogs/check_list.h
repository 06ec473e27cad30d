// Check lists: owner-drawn list boxes whose items carry a box that a click
// on it or the space key toggles (item data 1 checked, 0 not).
#ifndef ENGINE_KEST_DIALOGS_CHECK_LIST_H_
#define ENGINE_KEST_DIALOGS_CHECK_LIST_H_

#include <windows.h>

namespace kest {
namespace dialogs {

// Installs ListboxSubclassProc on a check list when its dialog opens, and
// takes it off again when it closes.
void AttachCheckList(HWND list);
void DetachCheckList(HWND list);

// Draws one item: the sunken box, its mark, the text left of a 0x7F and
// the text right of it right-aligned.
void DrawCheckListItem(const DRAWITEMSTRUCT* item);

}  // namespace dialogs
}  // namespace kest

extern "C" LRESULT CALLBACK ListboxSubclassProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam);

#endif  // ENGINE_KEST_DIALOGS_CHECK_LIST_H_
