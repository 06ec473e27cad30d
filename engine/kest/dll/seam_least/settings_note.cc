// Least form of the note of a changed setting: the records that announce
// changes at the end of the run are not linked, so nothing is kept.
#include "engine/kest/dll/core_seam.h"

namespace kest {
namespace seam {
void NoteSystemSettingsChanged() {}

}  // namespace seam
}  // namespace kest
