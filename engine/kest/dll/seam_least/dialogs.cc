// Least form of the custom dialogs and the wizard frame: no frame, a set cannot be shown.
#include "engine/kest/dll/core_seam.h"

namespace kest {
namespace seam {
HWND WizardFrame() { return nullptr; }
void DestroyWizardFrame() {}
int32_t ShowCustomDialog(const uint8_t*, uint32_t, bool* cancelAction) {
  *cancelAction = true;
  return -1;
}

}  // namespace seam
}  // namespace kest
