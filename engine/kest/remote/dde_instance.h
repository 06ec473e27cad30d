// The engine's one DDE instance: the remote-control service, and the
// client side of the program-manager conversations. It lives from the
// start of the script run to the release of the run's resources.
#ifndef ENGINE_KEST_REMOTE_DDE_INSTANCE_H_
#define ENGINE_KEST_REMOTE_DDE_INSTANCE_H_

#include <stdint.h>

namespace kest {
namespace remote {

// The DDEML instance id, 0 when the system refused one (then there is no
// service and no program-manager conversation either).
uint32_t DdeInstance();

}  // namespace remote
}  // namespace kest

#endif  // ENGINE_KEST_REMOTE_DDE_INSTANCE_H_
