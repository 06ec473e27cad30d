// Least form of the 16-bit restart batch: never pending.
#include "engine/kest/dll/core_seam.h"

namespace kest {
namespace seam {
bool PendingBatchRestart() { return false; }
void ForgetBatchRestart() {}

}  // namespace seam
}  // namespace kest
