// Volumes of a package split over several files: which volume holds a
// package offset, where that volume starts, and the file it lives in.
#ifndef ENGINE_KEST_LOGIC_VOLUME_TABLE_H_
#define ENGINE_KEST_LOGIC_VOLUME_TABLE_H_

#include <stdint.h>

#include "engine/contract/bounded_string.h"
#include "engine/kest/logic/engine_options.h"

namespace kest {

// Volume number (from 1) of package offset `readOffset`. `diskSize` 0 is a
// package of one file. Signed division, as the offsets are signed.
int32_t VolumeNumber(int32_t readOffset, int32_t diskSize, int32_t diskOffsetAdjust);

// Package offset of byte 0 of volume `n`.
int32_t VolumeBase(int32_t n, int32_t diskSize, int32_t diskOffsetAdjust);

// Path of volume `n`. Volume 1 is the package file itself (`packagePath`).
// A further volume is the package file's name with its last three
// characters replaced by "W%02d" of n, in the folder `instDir` (a backslash
// is added when it lacks one). False when the name cannot be made or does
// not fit.
bool VolumeFileName(int32_t n, const char* packagePath, const char* instDir,
                    contract::BoundedString<kPathSize>* out);

}  // namespace kest

#endif  // ENGINE_KEST_LOGIC_VOLUME_TABLE_H_
