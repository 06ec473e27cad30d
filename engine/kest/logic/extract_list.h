// The packaged files that the extract modes /X and /Z copy out, and the
// lines of the list file that names their targets.
#ifndef ENGINE_KEST_LOGIC_EXTRACT_LIST_H_
#define ENGINE_KEST_LOGIC_EXTRACT_LIST_H_

#include <stdint.h>

#include "engine/contract/bounded_string.h"
#include "engine/kest/logic/engine_options.h"

namespace kest {

constexpr uint32_t kExtractListCapacity = 4096;
constexpr uint32_t kListLineMax = 255;

struct ExtractListItem {
  char name[64];    // file name part of the destination, cut to 63
  uint32_t start;   // entry start relative to entryBase
  uint32_t stored;  // entry end minus start
  uint32_t size;
  uint32_t crc;
  uint32_t date;  // DOS date, 16 bits used
  uint32_t time;  // DOS time, 16 bits used
  uint8_t flags;  // low byte of InstallFileFlags
};

// Fills item.name from a record's destination: the text after its last
// backslash, cut to 63 characters.
void SetItemName(ExtractListItem* item, const char* destination);

// One line of the list file: target|date|time|size|crc.
struct ListLine {
  contract::BoundedString<kPathSize> target;
  uint32_t date = 0, time = 0, size = 0, crc = 0;
};

enum class LineStatus : uint8_t {
  kOk,
  kNoSeparator,     // a line without "|" is passed over
  kBadField,        // a number or the CRC is not well formed
  kTargetTooLong,   // refused rather than cut
};

// Parses `line` (no line end). The CRC is lower-case hexadecimal; a CRC
// with upper-case letters does not parse and so matches no item.
LineStatus ParseListLine(const char* line, ListLine* out);

// The first item whose size, CRC, date and time equal the line's; null
// when none does.
const ExtractListItem* MatchListLine(const ListLine& line, const ExtractListItem* items,
                                     uint32_t count);

// Whether an item's name may be joined to a target folder: not empty and
// free of "/", ":", "\" and "..", so that no target leaves the folder.
bool ItemNameIsSafe(const char* name);

// folder + "\" + name; false when it does not fit (refused, never cut).
bool JoinTarget(const char* folder, const char* name, contract::BoundedString<kPathSize>* out);

}  // namespace kest

#endif  // ENGINE_KEST_LOGIC_EXTRACT_LIST_H_
