/*
 * Collects files into two parallel lists, where entry i of names belongs to entry i of folders.
 * ScanFolder decides whether the path is a single file, a wildcard or a folder; ScanInto walks the
 * latter two and calls itself for sub-folders.
 */
#include "base/scan_folder.h"

#include <string.h>

#include "base/file_ops.h"

namespace pel {

namespace {

bool HasWildcard(const String& path) { return path.Find("*") >= 0 || path.Find("?") >= 0; }

void ScanInto(const String& folder, const String& pattern, StringList* names,
              StringList* folders, bool recurse, int depth) {
  // Links can make a tree endless; no real tree is this deep.
  if (depth > 64) return;
  FolderSearch search(pattern);
  // A folder that cannot be searched adds nothing and raises no error.
  if (!search.Ok()) return;
  do {
    const char* name = search.Name();
    // Following these entries would scan the same folder or its parent again.
    if (!strcmp(name, ".") || !strcmp(name, "..")) continue;
    if (search.IsFolder()) {
      if (recurse) {
        String sub = folder + name;
        // The wildcard is not passed down: below the first level the pattern is the sub-folder's
        // own path.
        ScanInto(sub + "/", sub, names, folders, recurse, depth + 1);
      }
      continue;
    }
    names->Append(String(name));
    folders->Append(folder);
  } while (search.Next());
}

}  // namespace

void ScanFolder(const String& path, StringList* names, StringList* folders, bool recurse) {
  bool isFolder = false;
  bool wild = HasWildcard(path);
  if (!wild && PathExists(path, &isFolder) && !isFolder) {
    String dir = DirOf(path);
    // cut ends up just behind the last separator: "a/b.txt" gives 2 and the name "b.txt".
    uint32_t cut = 0;
    for (uint32_t i = 0; i < path.Length(); ++i)
      if (IsSeparator(path[i])) cut = i + 1;
    names->Append(String(path.c_str() + cut));
    folders->Append(dir);
    return;
  }
  String folder = wild ? DirOf(path) : path;
  if (!wild && !folder.Empty() && !IsSeparator(folder[folder.Length() - 1])) folder += "/";
  ScanInto(folder, wild ? path : folder, names, folders, recurse, 0);
}

int CompareNoCase(const String& a, const String& b) {
  uint32_t n = a.Length() < b.Length() ? a.Length() : b.Length();
  for (uint32_t i = 0; i < n; ++i) {
    // Unsigned values make bytes above 127 sort after ASCII.
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x - y;
  }
  // When one text is a prefix of the other, the shorter sorts first.
  return static_cast<int>(a.Length()) - static_cast<int>(b.Length());
}

}  // namespace pel
