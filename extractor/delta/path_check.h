// Names and folders of a delta are relative to the destination: nothing in
// them may lead the rebuilt tree out of it, reach a device, or name a file
// other than the one it says.
#ifndef EXTRACTOR_DELTA_PATH_CHECK_H_
#define EXTRACTOR_DELTA_PATH_CHECK_H_

#include "base/exception.h"
#include "base/pel_string.h"

namespace pel {

// Why a name or folder line is refused, or null when it is safe. Every
// component is checked: no ".." (nor what the target trims to it), no ":"
// (drive letter or stream), no control character, no trailing dot or blank
// (the target strips them, so "x." would land as "x" and "e " beside "e"
// would split one folder into two), no reserved device name (CON, PRN, AUX,
// NUL, COM1-9, LPT1-9, with or without an extension: the data would go to
// the device).
// A file name line must not be absolute (no leading separator).
const char* DeltaNameProblem(const String& name);
// A folder line ("/", "/a/b/"): written with one leading "/", which is
// relative to the new root; no "//" or "\\" start.
const char* DeltaFolderProblem(const String& folder);

// The failure of a refused name: its text names the file and the reason, and
// is what the user is shown (a code-3 failure otherwise reads "Not a cabinet").
class RefusedName : public UserException {
 public:
  using UserException::UserException;
};

inline bool IsSafeDeltaName(const String& name) { return DeltaNameProblem(name) == nullptr; }
inline bool IsSafeDeltaFolder(const String& folder) {
  return DeltaFolderProblem(folder) == nullptr;
}

}  // namespace pel

#endif  // EXTRACTOR_DELTA_PATH_CHECK_H_
