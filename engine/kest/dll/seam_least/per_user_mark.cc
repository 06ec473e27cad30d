// Least form of the per-user mark: nothing keeps it.
#include "engine/kest/dll/core_seam.h"

namespace kest {
namespace seam {
void NotePerUserLinksWritten() {}

}  // namespace seam
}  // namespace kest
