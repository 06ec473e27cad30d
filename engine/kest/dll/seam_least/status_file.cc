// Least form of the status file: none is written.
#include "engine/kest/dll/core_seam.h"

namespace kest {
namespace seam {
void WriteStatusFile(bool) {}

}  // namespace seam
}  // namespace kest
