// The wizard frame that holds the level-0 page while wizard mode is on,
// as the custom dialogs see it.
#ifndef ENGINE_KEST_DIALOGS_WIZARD_FRAME_H_
#define ENGINE_KEST_DIALOGS_WIZARD_FRAME_H_

#include <windows.h>

namespace kest {
namespace dialogs {

// Whether level-0 pages are shown as modeless children of the frame.
bool WizardModeActive();
// Creates the frame when it does not exist and marks it new.
void PrepareWizardFrame();
// Puts the page at 0,0 of the frame, gives the frame the title and, when
// the frame is new, its size, place and visibility.
void PlaceWizardPage(HWND page, const char* title, unsigned short placement);

}  // namespace dialogs
}  // namespace kest

#endif  // ENGINE_KEST_DIALOGS_WIZARD_FRAME_H_
