// Folder scan for the old version of a tree.
#ifndef EXTRACTOR_BASE_SCAN_FOLDER_H_
#define EXTRACTOR_BASE_SCAN_FOLDER_H_

#include "base/grow_array.h"
#include "base/pel_string.h"

namespace pel {

// Adds a folder (ending in "/") and a name per file below `path`: the file
// itself when it names one, the matches of a wildcard, or the files of a
// folder, descending into sub-folders when `recurse` is set.
void ScanFolder(const String& path, StringList* names, StringList* folders, bool recurse);

// Case-insensitive (ASCII) comparison of relative folder + name, for sorting.
int CompareNoCase(const String& a, const String& b);

}  // namespace pel

#endif  // EXTRACTOR_BASE_SCAN_FOLDER_H_
