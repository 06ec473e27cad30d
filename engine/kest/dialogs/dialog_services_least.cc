// Least forms of the services whose families have not come: a run button
// runs nothing, no control shows a space figure, no list is subclassed.
#include "engine/kest/dialogs/dialog_services.h"

namespace kest {
namespace dialogs {

void RunExecuteProgramBody(const uint8_t*, uint32_t) {}
void RefreshSpaceFigure(HWND, int32_t) {}
void RestoreCheckLists(HWND) {}

}  // namespace dialogs
}  // namespace kest
