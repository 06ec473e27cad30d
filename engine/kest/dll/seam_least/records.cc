// Least form of the system-changing records: nothing changed, no per-user data.
#include "engine/kest/dll/core_seam.h"

namespace kest {
namespace seam {
bool SystemSettingsChanged() { return false; }
bool PerUserDataStored() { return false; }
void WritePerUserRecord() {}

}  // namespace seam
}  // namespace kest
