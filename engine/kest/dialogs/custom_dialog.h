// Custom dialogs of a dialog set: the held set, the dialog levels, the
// dialog procedure CustomDlg and the filling and reading of controls.
#ifndef ENGINE_KEST_DIALOGS_CUSTOM_DIALOG_H_
#define ENGINE_KEST_DIALOGS_CUSTOM_DIALOG_H_

#include <windows.h>

#include <stdint.h>

#include "engine/kest/dialogs/dialog_set_reader.h"

namespace kest {
namespace dialogs {

// The set whose dialogs are shown: one package entry in memory, keyed by
// its absolute package offset (-1 for a set a caller installed itself).
struct HeldSet {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  int64_t offset = -1;
};
extern HeldSet g_held;

struct DialogLevel {
  HWND window = nullptr;
  int32_t index = -1;           // dialog number in the set
  DialogLayout layout = {};
  HFONT fonts[kMaxDialogFonts] = {};
  int32_t fontCount = 0;
  HFONT dialogFont = nullptr;   // the light font made for this level
  bool handCursor = false;
};
struct DialogLevels {
  DialogLevel level[kMaxDialogLevels];
  int current = 0;
  int32_t level0Result = -1;
  bool busy = false;
  int openDialogs = 0;
};
extern DialogLevels g_levels;

inline DialogSetView HeldView() { return DialogSetView{g_held.data, g_held.size}; }
int LanguageCount();
int ChosenLanguage();

// The level whose window is `dialog`, or null.
DialogLevel* LevelOf(HWND dialog);
// Control `index` of a level; false when it cannot be read.
bool LevelControl(const DialogLevel& level, int32_t index, ControlRecord* out);
// The name in a control's variable field (up to a 0x7F), into out.
void VariableName(const ControlRecord& c, char* out, uint32_t size);

// Shows dialog `index` of the held set at the current level: its control
// index, kAbortResult, kFinishResult, -2 without memory for the template, or
// -3 when the dialog cannot be created (damaged, or 16 levels open).
int32_t ShowDialogFromSet(int32_t index);
void EndCustomDialog(HWND dialog, int32_t result);
// Sends every open custom dialog a close, the most recent first; with the
// remote end request set, each ends at once with kAbortResult.
void CloseCustomDialogs();

void InitDialogControl(HWND dialog, bool firstFill, int32_t index);
void InitAllDialogControls(HWND dialog, bool firstFill);

// What ReadDialogControls found for the button checks.
struct ControlReadings {
  int32_t shortEntry = -1;        // item id of the first short entry
  bool hasCreate = false, hasAsk = false;
  char createPath[256] = "";
  char askPath[256] = "";
  bool createRefused = false;     // the entry could not be cleaned
};
void ReadDialogControls(HWND dialog, uint16_t item, uint16_t notification, ControlReadings* out);

// Sets DLG_EVENT_TYPE and runs the current level's event script.
void RunDialogEvent(const char* name, HWND dialog);

// The path checks of an accepting button; false keeps the dialog open.
bool CheckPathToCreate(HWND dialog, const char* path);
bool CheckPathToAsk(HWND dialog, const char* path);

// Refreshes the space figure of control `index`; gives the check lists of
// a closing dialog their window procedure back.
void RefreshSpaceFigure(HWND dialog, int32_t index);
void RestoreCheckLists(HWND dialog);

// A memory block for a set that the stub's decompressor can bound.
uint8_t* AllocateSetBlock(uint32_t size);
void FreeSetBlock(uint8_t* block);

}  // namespace dialogs
}  // namespace kest

extern "C" INT_PTR CALLBACK CustomDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

#endif  // ENGINE_KEST_DIALOGS_CUSTOM_DIALOG_H_
