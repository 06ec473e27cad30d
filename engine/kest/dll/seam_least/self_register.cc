// Least form of the self-registration queue: nothing is queued.
#include "engine/kest/dll/core_seam.h"

namespace kest {
namespace seam {
void QueueSelfRegistration(const char*) {}
void RunSelfRegistrationQueue() {}

}  // namespace seam
}  // namespace kest
