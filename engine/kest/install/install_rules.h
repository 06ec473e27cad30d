// The decisions of file installation that need no system call: version and
// date rules, backup and temporary names, wildcard joins, download piece
// names and shared-DLL counts. The Win32 helpers (file_helpers.h) feed them
// what they read from the files and the registry.
#ifndef ENGINE_KEST_INSTALL_INSTALL_RULES_H_
#define ENGINE_KEST_INSTALL_INSTALL_RULES_H_

#include <stdint.h>

#include "engine/contract/bounded_string.h"

namespace kest {

// Every install path is held in 256 bytes: 255 characters and the NUL.
constexpr uint32_t kInstallPathSize = 256;
using InstallPath = contract::BoundedString<kInstallPathSize>;

// A file's version record; the first five fields match the version fields
// of an Install File record.
struct VersionStamp {
  uint32_t versionMS = 0;
  uint32_t versionLS = 0;
  uint32_t versionOS = 0;
  uint32_t versionType = 0;
  uint32_t versionSubtype = 0;
  uint32_t translation = 0;  // first u32 of \VarFileInfo\Translation; never compared
  uint32_t isWin32Executable = 0;
};

// The comparison of two stamps: true to install the new file. Equal
// versions keep the existing file; unless numbersOnly, a difference in OS,
// type, subtype or executable kind keeps it too.
bool NewVersionWins(const VersionStamp& incoming, const VersionStamp& existing, bool numbersOnly);

// InstallFileFlags DateRule values (bits 3-4).
constexpr uint16_t kDateRuleMask = 0x0018;
constexpr uint16_t kDateRuleNone = 0x0000;
constexpr uint16_t kDateRuleNotNewer = 0x0008;  // install unless the existing file is newer
constexpr uint16_t kDateRuleOlder = 0x0010;     // install only over an older file
constexpr uint16_t kDateRuleNever = 0x0018;     // never replace an existing file

// The date test between an existing file and the new data, both as local
// DOS date and time, compared unsigned, date first: true to refuse.
bool DateRuleRefuses(uint16_t dateRule, uint16_t existingDate, uint16_t existingTime,
                     uint16_t newDate, uint16_t newTime);

// The backup name for a file: dir + "\" + the file name of source; for
// n >= 1 the extension (from the last dot behind the last backslash, or
// appended when there is none) becomes ".%03d" of n. False when the name
// does not fit 255 characters (out then unusable).
bool BackupName(const char* dir, const char* source, uint32_t n, InstallPath* out);
// The last number tried; that name is used whether or not it exists.
constexpr uint32_t kLastBackupNumber = 999;

// path with its file name replaced by "~QMH%04x.TMP" of counter (lowercase
// hex, at least four digits). False when it does not fit.
bool TempNameFor(const char* path, uint32_t counter, InstallPath* out);

// Offset of the last backslash of text, or -1.
int32_t LastBackslash(const char* text);

// A found file's destination: the record's expanded destination followed
// by the found path's part from baseLength on, as it stands (found names are
// data: a "%" in them is never expanded). False when the part does not
// begin at a backslash or the join does not fit 255 characters.
bool JoinWildcardDestination(const char* destination, const char* foundPath,
                             uint32_t baseLength, InstallPath* out);
// The pattern one level down: directory of pattern + "\" + sub + "\" +
// the pattern's last component (dir\sub\*.dll for dir\*.dll). False when
// the pattern has no backslash or the result does not fit.
bool SubdirectoryPattern(const char* pattern, const char* sub, InstallPath* out);

// The three base-36 digits of download piece p ("0"-"9", "a"-"z", most
// significant first), the suffix of the web base text.
void PieceDigits(uint32_t piece, char out[4]);
// Piece number and the entry's offset inside the piece, from dataStart.
inline uint32_t PieceNumber(uint32_t dataStart) { return dataStart & 0x3FFF; }
inline uint32_t PieceOffset(uint32_t dataStart) { return dataStart >> 14; }

// The shared-DLL count update: what a read value (text, empty when absent)
// means and what is written.
struct SharedCountPlan {
  bool write = false;          // write `count` as REG_DWORD
  uint32_t count = 0;
  bool logIgnored = false;     // write "Shared DLL counter ignored:"
};
SharedCountPlan PlanSharedCount(const char* storedText, bool existed, bool notShared);

// Reads a signed decimal number as the engine reads figures from variables
// (leading blanks, optional sign, digits up to the first other character).
int32_t ReadDecimal(const char* text);

// Where a file in use is scheduled, and what RESTART becomes.
enum class RestartStore { kMoveOnReboot, kWininit, kBatch };
// The new RESTART value after a successful store: "S" for the NT list;
// "W" for the others unless the value already begins with "S" or "E" (then
// null: unchanged).
const char* RestartValueAfter(RestartStore store, const char* current);
// The two lines the 16-bit batch gets for a file.
bool BatchLines(const char* shortDestination, const char* shortSource,
                const char* destinationName, contract::BoundedString<1024>* out);

// The three stores of delayed replacement, as a table so that the
// outcomes can be tested without a system. Each returns false when its
// write failed.
struct RestartStoreOps {
  bool (*moveOnReboot)(void* user, const char* shortSource, const char* destination);
  bool (*writeWininit)(void* user, const char* shortDestination, const char* shortSource);
  bool (*appendBatch)(void* user, const char* text, uint32_t length);
  void* user;
};
struct RestartStoreOutcome {
  bool scheduled = false;
  const char* restart = nullptr;  // the new RESTART value, null: unchanged
  bool batchPending = false;      // the 16-bit restart batch now has work
};
// Writes one file's replacement into the store of this system. A failed
// write schedules nothing and leaves RESTART as it was.
RestartStoreOutcome StoreRestartReplace(RestartStore store, const RestartStoreOps& ops,
                                        const char* shortSource, const char* shortDestination,
                                        const char* destination, const char* currentRestart);

}  // namespace kest

#endif  // ENGINE_KEST_INSTALL_INSTALL_RULES_H_
