// Names and folders of a delta are relative to the destination: nothing in
// them may lead the rebuilt tree out of it.
#ifndef EXTRACTOR_DELTA_PATH_CHECK_H_
#define EXTRACTOR_DELTA_PATH_CHECK_H_

#include "base/pel_string.h"

namespace pel {

// A file name line: no ".." component, no drive letter or other ":", not
// absolute (no leading separator).
bool IsSafeDeltaName(const String& name);
// A folder line ("/", "/a/b/"): written with one leading "/", which is
// relative to the new root; no ".." component, no ":", no "//" or "\\" start.
bool IsSafeDeltaFolder(const String& folder);

}  // namespace pel

#endif  // EXTRACTOR_DELTA_PATH_CHECK_H_
