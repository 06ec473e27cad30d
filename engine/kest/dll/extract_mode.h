// The extract modes /X and /Z: the packaged files of the script are copied
// to disk instead of running it, to targets named by a list file, chosen in
// a file list, or into one folder.
#ifndef ENGINE_KEST_DLL_EXTRACT_MODE_H_
#define ENGINE_KEST_DLL_EXTRACT_MODE_H_

#include <stdint.h>

namespace kest {

// Runs the extract mode with the text behind the option. Returns -1 for a
// normal end; the caller's end sequence turns a cancel or an error byte
// into a failure.
int32_t RunExtractMode(const char* argument);

}  // namespace kest

#endif  // ENGINE_KEST_DLL_EXTRACT_MODE_H_
