/*
 * Walks a directory tree depth first and collects the paths that match a name. In each directory
 * the matches are listed before the subdirectories are entered, so a match near the top comes
 * earlier in the result. The walk shares one list, one cancel mark and a stack of the directories
 * now open, which keeps links from leading it in circles. Without everyMatch a list that is not
 * empty ends the walk, so the caller should pass an empty one.
 */
#include "engine/kest/builtins/drive_search.h"

namespace kest {
namespace builtins {
namespace {

constexpr size_t kMaxPath = 255;

struct Search {
  DirectoryWalker& walker;
  const std::string& name;
  const SearchOptions& options;
  std::string* list;
  std::vector<DirIdentity> ancestors;
  bool cancelled = false;

  // Appends item after a CR LF when it fits whole.
  void Add(const std::string& item) {
    // The 2 is for the CR LF before each item but the first. An item too long for the rest is
    // skipped, and a shorter one may still fit later.
    size_t need = (list->empty() ? 0 : 2) + item.size();
    if (list->size() + need > kSearchListLimit) return;
    if (!list->empty()) *list += "\r\n";
    *list += item;
  }

  void Walk(const std::string& dir, uint32_t depth) {
    if (cancelled) return;
    if (!options.everyMatch && !list->empty()) return;
    if (walker.PumpAndCancelled()) {
      cancelled = true;
      return;
    }
    std::vector<DirEntry> matches;
    if (dir.size() + 1 + name.size() <= kMaxPath) walker.List(dir + "\\" + name, &matches);
    for (const DirEntry& m : matches) {
      std::string path = dir + "\\" + m.name;
      if (path.size() > kMaxPath) continue;
      Add(options.directoryOnly ? dir : path);
      if (!options.everyMatch && !list->empty()) return;
    }
    uint32_t level = depth + 1;
    // The start directory counts as the first level: a limit of 1 searches it alone, a limit of 2
    // adds its direct subdirectories.
    if (options.depthLimit != 0 && options.depthLimit <= level) return;
    // The 4 is the length of "\*.*".
    if (dir.size() + 4 > kMaxPath) return;
    std::vector<DirEntry> entries;
    walker.List(dir + "\\*.*", &entries);
    for (const DirEntry& e : entries) {
      if (cancelled || (!options.everyMatch && !list->empty())) return;
      // The test for a leading dot keeps out "." and "..", and with them any other directory whose
      // name begins with a dot.
      if (!e.directory || e.reparsePoint || e.name.empty() || e.name[0] == '.') continue;
      std::string sub = dir + "\\" + e.name;
      if (sub.size() > kMaxPath) continue;
      DirIdentity id;
      if (!walker.Identify(sub, &id)) continue;
      bool loop = false;
      for (const DirIdentity& a : ancestors) loop = loop || a == id;
      if (loop) continue;
      // Pushed for the descent and popped after it, so the stack holds the current chain and not
      // the siblings already searched.
      ancestors.push_back(id);
      Walk(sub, level);
      ancestors.pop_back();
    }
  }
};

}  // namespace

bool SearchDrivesForFile(DirectoryWalker& walker, const std::string& directory,
                         const std::string& name, const SearchOptions& options,
                         std::string* list) {
  Search s{walker, name, options, list, {}};
  DirIdentity root;
  // On Windows a bare "C:" means the current directory of that drive, so the root needs its
  // backslash here. If the identity cannot be read, the search still runs.
  if (walker.Identify(directory.size() == 2 ? directory + "\\" : directory, &root))
    s.ancestors.push_back(root);
  s.Walk(directory, 0);
  return !s.cancelled;
}

}  // namespace builtins
}  // namespace kest
