// The wizard frame: the captioned window of class "QMRTWizard" that holds
// the pages of a wizard sequence, the wizard picture its first-level page
// draws, and the wizard built-in f31 that walks the sequence.
#ifndef ENGINE_KEST_DIALOGS_WIZARD_FRAME_H_
#define ENGINE_KEST_DIALOGS_WIZARD_FRAME_H_

#include <windows.h>

#include <stdint.h>

#include "engine/contract/dll_call_params.h"

namespace kest {
namespace dialogs {

constexpr DWORD kWizardFrameExStyle = 0x00000001;
constexpr DWORD kWizardFrameStyle = 0x80C80080;

// Wizard picture flags (f31 field 1).
enum : uint32_t {
  kPictureInBox = 1,
  kPictureFrame = 2,
};

struct WizardState {
  bool mode;          // a sequence is running
  HWND frame;         // none until the first page
  bool frameIsNew;    // made for the page being shown
  HWND levelDialog;   // the dialog of the current level: it gets the focus
  uint8_t* picture;   // in-memory bitmap form, or none
  uint32_t pictureSize;
  int32_t x, y;       // dialog units of the page
  COLORREF colour;    // the picture box's background
  uint32_t flags;
};
extern WizardState g_wizard;

// Makes the frame once: empty title, 1 x 1 at 0,0, owned by the background
// window when that is visible; frameIsNew tells whether it was made now.
// Null when it cannot be made.
HWND EnsureWizardFrame();

// The page or nested dialog that now has the focus of the frame.
void SetWizardLevelDialog(HWND dialog);

// Draws the wizard picture onto a first-level page's erase: at the page's
// x, y; centred in a box filled with the background colour (flag 1) and
// framed (flag 2). *drawn receives the rectangle to leave out of the
// erase; false when there is no picture.
bool DrawWizardPicture(HWND page, HDC dc, RECT* drawn);

// Ends the sequence: the frame destroyed, the background window enabled
// again, wizard mode off.
void EndWizardSequence();

// Releases the picture and the frame (end of run).
void ReleaseWizard();

}  // namespace dialogs
}  // namespace kest

extern "C" {
LRESULT CALLBACK WizardDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Wizard navigation: 1 while there is a page to show, 0 when the sequence
// ends (and at once in a silent run).
int32_t f31(contract::CompactDllCallParams* params);
}

#endif  // ENGINE_KEST_DIALOGS_WIZARD_FRAME_H_
