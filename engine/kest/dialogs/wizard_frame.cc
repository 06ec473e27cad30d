// Wizard frame: least form until the wizard mode is built. Wizard mode is
// never on, so every page is a modal dialog; there is no frame.
#include "engine/kest/dialogs/wizard_frame.h"

#include "engine/kest/dll/core_seam.h"

namespace kest {
namespace dialogs {

bool WizardModeActive() { return false; }
void PrepareWizardFrame() {}
void PlaceWizardPage(HWND, const char*, unsigned short) {}

}  // namespace dialogs

namespace seam {
HWND WizardFrame() { return nullptr; }
void DestroyWizardFrame() {}
}  // namespace seam
}  // namespace kest
