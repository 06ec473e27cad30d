// Least form of the custom dialogs: a set cannot be shown.
#include "engine/kest/dll/core_seam.h"

namespace kest {
namespace seam {
int32_t ShowCustomDialog(const uint8_t*, uint32_t, bool* cancelAction) {
  *cancelAction = true;
  return -1;
}

}  // namespace seam
}  // namespace kest
