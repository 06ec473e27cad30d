// Placement of the engine's dialogs on the screen.
#ifndef ENGINE_KEST_DLL_DIALOG_PLACE_H_
#define ENGINE_KEST_DLL_DIALOG_PLACE_H_

#include <windows.h>

namespace kest {

enum PlaceMode {
  kPlaceCentred = 0,        // always the centre of the screen
  kPlaceScriptChoice = 1,   // the DialogPosition cell with ScriptFlags bit 7
  kPlaceDialogPosition = 2  // always the DialogPosition cell
};

// Moves `dialog` by the mode, inside the screen size of the context.
void CenterDialog(HWND dialog, PlaceMode mode);

}  // namespace kest

#endif  // ENGINE_KEST_DLL_DIALOG_PLACE_H_
