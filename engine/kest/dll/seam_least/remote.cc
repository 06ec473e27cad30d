// Least form of remote control: no service is offered.
#include "engine/kest/dll/core_seam.h"

namespace kest {
namespace seam {
bool StartRemoteControl(const char*, bool) { return false; }
void StopRemoteControl() {}

}  // namespace seam
}  // namespace kest
