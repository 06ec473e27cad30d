// f23, CheckDiskSpace: the space a setup needs per drive, from its
// SpaceTable, against the free space of each drive.
//
// SpaceTable: a header of variable names separated by single blanks, up to
// the first TAB, 0x7F or the end; each name that begins with a letter is a
// directory, numbered from 0, on the drive of its value ("X:...") or else
// on the drive of WIN. After one TAB the first line of SpaceGroups runs to
// a line feed; each further line holds groups when it begins with a digit,
// or a ComponentCondition (directory number, a blank, letters, blanks) and
// groups when it begins with a TAB: those groups count only when the
// directory's value holds one of the letters. One blank after each line
// feed is passed over. A SpaceGroup is a directory number, a blank and
// eight numbers separated by commas: the total, then the kilobytes needed
// on a drive of ClusterClass 1 to 7. A line that begins with more than one
// TAB (a nested component) adds nothing. A group whose directory has no
// number, or that lacks one of its eight figures, adds nothing and ends its
// line.
#ifndef ENGINE_KEST_BUILTINS_DISK_SPACE_H_
#define ENGINE_KEST_BUILTINS_DISK_SPACE_H_

#include <stdint.h>

namespace kest {
namespace builtins {

constexpr int kMaxSpaceDirectories = 64;

// The class of a cluster size in bytes: up to 1,024 is 1, then one class per
// doubling, above 32,768 class 7; 0 (unreadable) is class 1.
uint8_t ClusterClass(uint64_t clusterBytes);

// What the reader asks of the engine.
struct SpaceTableHost {
  bool (*getVariable)(const char* name, char* out, uint32_t size, void* user);
  uint8_t (*clusterClassOf)(char drive, void* user);  // 1-7
  const char* (*nextChar)(const char* p);             // multibyte step
  void* user;
};

struct SpaceCount {
  uint64_t required[26];  // KB per drive A-Z, saturated, never wrapped
  uint64_t totals;        // sum of the totals of the counted groups
};

// Per-drive class cache: 0 not read yet.
struct ClusterCache {
  uint8_t cls[26];
};

// The figure of the group at *text for `drive`: the ClusterClass c of the
// drive (read once and cached) picks the c-th number after the total; *text
// moves to that number. False, and *text unchanged, when the group lacks
// figures.
bool ChooseSpaceFigure(const char** text, ClusterCache* cache, char drive,
                       const SpaceTableHost& host, uint64_t* kilobytes, uint64_t* total);

// One pass of the table: the requirement of every drive.
void ReadSpaceTable(const char* table, ClusterCache* cache, const SpaceTableHost& host,
                    SpaceCount* out);

// The whole of f23 over fakes or the system.
struct DiskSpaceHost {
  SpaceTableHost table;
  uint64_t (*freeKb)(char drive, void* user);
  bool (*setVariable)(const char* name, const char* value, void* user);
  void (*setProgressMaximum)(int64_t value, void* user);
  void (*resetProgressBytes)(void* user);
  // 1 Abort, 3 Retry, 2 Ignore.
  int (*ask)(const char* text, void* user);
  bool (*confirmCancel)(void* user);
  void (*setAbortText)(const char* text, void* user);
  const char* shortfallMessage;  // message 11: a number and a drive letter
  bool silent;
  bool countProgress;  // HeaderFlags bit 16
};

enum DiskSpaceResult : int32_t { kSpaceGoOn = 0, kSpaceAborted = 1, kSpaceNotStored = 2 };

DiskSpaceResult CheckDiskSpace(const char* parameters, const DiskSpaceHost& host);

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_DISK_SPACE_H_
