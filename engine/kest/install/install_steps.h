// What the parts of the Install File record share inside this folder: the
// run of one file and the helpers for paths that must fit. Not for other
// families.
#ifndef ENGINE_KEST_INSTALL_INSTALL_STEPS_H_
#define ENGINE_KEST_INSTALL_INSTALL_STEPS_H_

#include <stdint.h>

#include "engine/kest/install/install_record.h"
#include "engine/kest/install/install_rules.h"

namespace kest {

// Expands text into out; false when the result does not fit 255
// characters: a cut path would name another file.
bool ExpandPath(const char* text, InstallPath* out);
// Message 0 for a path that does not fit; -2.
int32_t RefusePath(const char* path);

// Puts temp in destination's place. The old file stays until the new one
// is in: on NT one replacing move; on 9x the old file is moved aside first
// and back when the new one cannot be moved in. When neither can move, temp
// is copied over the old file. False when the destination could not be
// replaced (temp then still holds the data).
bool ReplaceDestination(const char* temp, const char* destination);

// The web piece that holds a download entry, opened at the entry: the
// piece file's handle through *input (close it with CloseFileHandle).
// 0 ready; 0 with *input -1 after a cancel; -2 failed (reported).
int32_t OpenDownloadEntry(const InstallRecord& record, int32_t sizeFigure, int32_t* input);

}  // namespace kest

#endif  // ENGINE_KEST_INSTALL_INSTALL_STEPS_H_
