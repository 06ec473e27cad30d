// The text of the install log's entries: every line ends in CR LF, entries
// are written one after another and never rewritten. The formatters write
// through a LogSink, so that the engine sends them to the log file and a
// host test to a string. Nothing here decides whether a log is open.
#ifndef ENGINE_KEST_LOG_LOG_FORMAT_H_
#define ENGINE_KEST_LOG_LOG_FORMAT_H_

#include <stdint.h>

namespace kest {

struct LogSink {
  void (*write)(void* user, const char* text, uint32_t length);
  void* user;
  void Put(const char* text) const;
  void PutN(const char* text, uint32_t length) const;
  void PutDecimal(int64_t value, uint32_t width = 0) const;  // zero-padded to width
  void PutUnsigned(uint64_t value, uint32_t width = 0) const;
  void PutHex(uint32_t value) const;  // lowercase, no padding
  void Line(const char* text) const;  // text and CR LF
};

// ScriptOptions bits for the detail of file entries.
constexpr uint32_t kLogFileDates = 0x20;
constexpr uint32_t kLogFullDetail = 0x40;

// The four-digit year of a DOS date: the year field plus 80, modulo 100,
// plus 2000 below 60 and 1900 otherwise.
uint32_t LogYearOfDosDate(uint16_t dosDate);

// What a file entry's detail reads from the file that now holds the data.
struct FileDetail {
  bool opened;             // false: the file could not be opened
  uint16_t dosDate, dosTime;  // last write, local
  bool hasVersion;
  uint32_t versionMs, versionLs;
};

// True when a file entry with these options and this CRC has any detail.
bool FileEntryHasDetail(uint32_t scriptOptions, uint32_t crc);

// "File Copy: path" or "File Overwrite: path", the detail when
// FileEntryHasDetail (detail may then not be null) and CR LF.
void FormatFileEntry(const LogSink& out, bool existed, const char* destination,
                     uint32_t scriptOptions, uint32_t crc, int32_t sizeFigure,
                     const FileDetail* detail);

// The header lines. Dates are local; the source detail follows only with
// kLogFullDetail. The status block follows when statusName is not empty,
// the per-user line when perUserId is not empty.
struct LogHeaderFields {
  uint32_t month, day, year, hour, minute;  // now
  const char* title;
  const char* source;
  uint32_t scriptOptions;
  bool sourceOpened;
  uint16_t sourceDosDate, sourceDosTime;
  int32_t sourceLength;
  const char* statusName;  // expanded
  const char* manufacturer;
  const char* product;
  const char* version;
  const char* serialNumber;
  const char* perUserId;
};
void FormatLogHeader(const LogHeaderFields& h, const LogSink& out);

// Program-manager command text ("[AddItem(cmd,name,...)]",
// "[CreateGroup(name)]"): "Icon Name:/Icon Cmd:" or "Icon Group:" lines.
// Other commands write nothing (false).
bool FormatProgManEntry(const char* command, const LogSink& out);

// One INI item written; former null or empty: there was none.
void FormatIniEntry(const char* file, const char* section, const char* item,
                    const char* newValue, const char* former, const LogSink& out);

// One registry value set. formerType is the type digit of the former value
// ("0".."4"; null or empty when it was absent); recordFlags the record's
// flags byte (its root index in bits 0-4); newIsMultiString when the value
// written is a multi-string, whose lines then get a "RegDB Val" part each.
// A former multi-string (CR LF separated) gets one "RegDB Old" line per
// line.
void FormatRegistryEntry(const char* key, const char* newValue, const char* former,
                         const char* valueName, const char* formerType, uint8_t recordFlags,
                         bool newIsMultiString, const LogSink& out);

// The fixed lines of the file installation.
void FormatBackupCopy(const char* path, const LogSink& out);        // "Backup Copy: %s"
void FormatInUseNotCopied(const char* path, const LogSink& out);    // "In Use: %s Not Copied"
void FormatMadeDir(const char* path, const LogSink& out);           // "Made Dir: %s"
// "Date/Time: Following file not copied." and, unless the file is a
// counted shared file, " File Copy: %s".
void FormatDateTimeRefused(const char* destination, bool countedShared, const LogSink& out);
extern const char kVersionRefusedLine[];      // "Version: Following file not copied."
extern const char kSharedCountIgnoredLine[];  // "Shared DLL counter ignored:"
extern const char kUserRightsAdminLine[];     // "User Rights: Admin"

}  // namespace kest

#endif  // ENGINE_KEST_LOG_LOG_FORMAT_H_
