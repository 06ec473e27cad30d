// The search of f13: a file name looked for in a directory tree, every
// match (or the first) collected in the engine's list buffer, CR LF
// separated. It never descends into a directory that is one of its own
// ancestors (same volume serial and file index) or into a reparse point,
// passes over paths that do not fit 255 characters, adds an entry only
// when it fits the list whole, and stops at a cancel.
#ifndef ENGINE_KEST_BUILTINS_DRIVE_SEARCH_H_
#define ENGINE_KEST_BUILTINS_DRIVE_SEARCH_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace kest {
namespace builtins {

// The list buffer's text: 61,440 bytes with the NUL.
constexpr uint32_t kSearchListLimit = 61439;

struct DirEntry {
  std::string name;
  bool directory = false;
  bool reparsePoint = false;
};

struct DirIdentity {
  uint32_t volumeSerial = 0;
  uint64_t fileIndex = 0;
  bool operator==(const DirIdentity& o) const {
    return volumeSerial == o.volumeSerial && fileIndex == o.fileIndex;
  }
};

// The directories the search walks; the system's, or a tree in a test.
class DirectoryWalker {
 public:
  virtual ~DirectoryWalker() = default;
  // The entries of pattern (a directory, a backslash and a name that may
  // hold wildcards) in the order the system lists them.
  virtual void List(const std::string& pattern, std::vector<DirEntry>* out) = 0;
  // False when the directory's identity cannot be read (it is then not
  // entered).
  virtual bool Identify(const std::string& directory, DirIdentity* out) = 0;
  // Handles waiting window messages; true when the run was cancelled.
  virtual bool PumpAndCancelled() = 0;
};

struct SearchOptions {
  bool directoryOnly = false;  // flags 0x01: the directory that holds a match
  bool everyMatch = false;     // flags 0x80
  uint32_t depthLimit = 0;     // (flags >> 3) & 15, 0 = no limit
};

// Searches directory (without a trailing backslash; "C:" for a root) and,
// within the limit, its subdirectories for name, appending to list.
// False when a cancel stopped it.
bool SearchDrivesForFile(DirectoryWalker& walker, const std::string& directory,
                         const std::string& name, const SearchOptions& options,
                         std::string* list);

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_DRIVE_SEARCH_H_
