// Least form of the Execute Program executor until its family comes: a run
// button runs nothing.
#include "engine/kest/dialogs/dialog_services.h"

namespace kest {
namespace dialogs {

void RunExecuteProgramBody(const uint8_t*, uint32_t) {}

}  // namespace dialogs
}  // namespace kest
