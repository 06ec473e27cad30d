/*
 * A text table of space needs is summed per drive, compared with the free space, and a shortage is
 * put to the user or settled silently. The table's header names directory variables, whose values
 * give the drives; each group of figures then refers to a directory by its index there. Which
 * figure of a group counts depends on the drive's cluster size, looked up once and cached. A retry
 * reads table and free space again but keeps that cache.
 */
#include "engine/kest/builtins/disk_space.h"

#include <string.h>

#include "engine/core/variables.h"
#include "engine/kest/builtins/assign_variable.h"
#include "engine/kest/calls/message_format.h"

namespace kest {
namespace builtins {
namespace {

// Sums are capped at a quarter of the range, so adding two capped values cannot wrap and a total
// still fits a signed 64-bit number.
constexpr uint64_t kSaturated = UINT64_MAX / 4;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Without a leading digit it gives false and moves nothing. Otherwise the position ends behind the
// last digit, even when the value is capped.
bool ReadNumber(const char** p, uint64_t* v) {
  if (!IsDigit(**p)) return false;
  uint64_t n = 0;
  while (IsDigit(**p)) {
    if (n < kSaturated) n = n * 10 + uint64_t(**p - '0');
    ++*p;
  }
  *v = n < kSaturated ? n : kSaturated;
  return true;
}

uint64_t AddSaturated(uint64_t a, uint64_t b) {
  return a + b < kSaturated ? a + b : kSaturated;
}

// Both arrays share the index that the groups and conditions of the table use.
struct Directories {
  int count;
  char drive[kMaxSpaceDirectories];
  char name[kMaxSpaceDirectories][16];
};

// "d:\App" gives D. A network path or an empty value has no drive letter and is charged to the
// fallback.
char DriveOfValue(const char* value, char fallback) {
  return IsLetter(value[0]) && value[1] == ':' ? Upper(value[0]) : fallback;
}

// The header up to TAB, 0x7F or the end; returns the position behind it.
const char* ReadHeader(const char* p, const SpaceTableHost& host, Directories* d) {
  char win[256];
  host.getVariable("WIN", win, sizeof win, host.user);
  char winDrive = IsLetter(win[0]) ? Upper(win[0]) : 'C';
  d->count = 0;
  while (*p && *p != '\t' && *p != '\x7f' && *p != '\n') {
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\x7f' && *p != '\n') ++p;
    // A word not starting with a letter, or beyond the limit, takes no index, so the numbers in
    // the groups count kept names only.
    if (IsLetter(*start) && d->count < kMaxSpaceDirectories) {
      size_t n = size_t(p - start);
      char name[256];
      memcpy(name, start, n < 255 ? n : 255);
      name[n < 255 ? n : 255] = 0;
      char value[256];
      host.getVariable(name, value, sizeof value, host.user);
      int i = d->count++;
      memcpy(d->name[i], name, 15);
      d->name[i][15] = 0;
      d->drive[i] = DriveOfValue(value, winDrive);
    }
    if (*p == ' ') ++p;
  }
  return p;
}

// One common character is enough, and case matters: value "AC" meets "BC" but not "bc". An empty
// value or an empty letter list never holds.
bool ConditionHolds(const char* value, const char* letters, size_t n, const SpaceTableHost& host) {
  for (const char* v = value; *v; v = host.nextChar(v))
    for (size_t i = 0; i < n; ++i)
      if (*v == letters[i]) return true;
  return false;
}

// The groups of one line from p to its end; p ends on the line's end.
const char* ReadGroups(const char* p, bool counted, const Directories& d, ClusterCache* cache,
                       const SpaceTableHost& host, SpaceCount* out) {
  // A malformed group or an unknown directory index ends the counting for this line, but the
  // groups before it stay counted and the position still moves to the line's end. An uncounted
  // line is walked in the same way.
  if (*p == ' ') ++p;
  while (*p && *p != '\n') {
    uint64_t dir;
    if (!ReadNumber(&p, &dir) || *p != ' ') break;
    ++p;
    if (dir >= uint64_t(d.count)) break;
    uint64_t figure, total;
    if (!ChooseSpaceFigure(&p, cache, d.drive[dir], host, &figure, &total)) break;
    // Past the rest of the group's figures.
    while (IsDigit(*p) || *p == ',') ++p;
    if (counted) {
      int drive = d.drive[dir] - 'A';
      // The drive is charged the figure for its cluster size, while the overall total takes the
      // group's first figure.
      if (drive >= 0 && drive < 26) out->required[drive] = AddSaturated(out->required[drive], figure);
      out->totals = AddSaturated(out->totals, total);
    }
    if (*p == ' ') ++p;
  }
  while (*p && *p != '\n') ++p;
  return p;
}

}  // namespace

// Sizes up to 1024 give 1, and each doubling adds one up to 7: 4096 gives 3, 32768 gives 6, 65536
// and above give 7.
uint8_t ClusterClass(uint64_t bytes) {
  uint8_t c = 1;
  for (uint64_t limit = 1024; c < 7 && bytes > limit; limit *= 2) ++c;
  return c;
}

// A group holds eight numbers: the plain total, then one for each cluster class. For class 3,
// "90,91,92,94,96,98,99,100" gives a total of 90 and 94 kilobytes, with the position left at "94".
// All eight are checked before anything is stored, so a failure changes neither position nor
// results.
bool ChooseSpaceFigure(const char** text, ClusterCache* cache, char drive,
                       const SpaceTableHost& host, uint64_t* kilobytes, uint64_t* total) {
  int index = Upper(drive) - 'A';
  uint8_t cls = 1;
  if (index >= 0 && index < 26) {
    // 0 means not asked yet. An answer outside 1 to 7 is stored as 1, so the host is asked once
    // per drive.
    if (!cache->cls[index]) {
      uint8_t c = host.clusterClassOf(Upper(drive), host.user);
      cache->cls[index] = c >= 1 && c <= 7 ? c : 1;
    }
    cls = cache->cls[index];
  }
  const char* p = *text;
  uint64_t figures[8];
  for (int i = 0; i < 8; ++i) {
    if (i && *p++ != ',') return false;
    if (!ReadNumber(&p, &figures[i])) return false;
  }
  // Back to the chosen number, as the caller's position.
  const char* chosen = *text;
  // Skips one number and its comma per class; the check above guarantees that they are there.
  for (int i = 0; i < cls; ++i) {
    while (IsDigit(*chosen)) ++chosen;
    ++chosen;
  }
  *text = chosen;
  *kilobytes = figures[cls];
  *total = figures[0];
  return true;
}

void ReadSpaceTable(const char* table, ClusterCache* cache, const SpaceTableHost& host,
                    SpaceCount* out) {
  memset(out, 0, sizeof *out);
  Directories d;
  const char* p = ReadHeader(table ? table : "", host, &d);
  // A header not closed by a TAB leaves all sums at zero, so nothing can be short.
  if (*p != '\t') return;
  ++p;
  p = ReadGroups(p, true, d, cache, host, out);
  while (*p == '\n') {
    ++p;
    if (*p == ' ') ++p;
    if (IsDigit(*p)) {
      p = ReadGroups(p, true, d, cache, host, out);
    } else if (*p == '\t' && p[1] != '\t') {
      // After the TAB come a directory index, the condition letters and the groups. "1 AB 0 ..."
      // counts its groups only if the variable named second in the header contains A or B.
      ++p;
      uint64_t dir;
      bool counted = false;
      if (ReadNumber(&p, &dir) && *p == ' ') {
        ++p;
        const char* letters = p;
        while (IsLetter(*p)) ++p;
        size_t n = size_t(p - letters);
        while (*p == ' ') ++p;
        if (dir < uint64_t(d.count)) {
          char value[256];
          host.getVariable(d.name[dir], value, sizeof value, host.user);
          counted = ConditionHolds(value, letters, n, host);
        }
      }
      p = ReadGroups(p, counted, d, cache, host, out);
    } else {
      while (*p && *p != '\n') ++p;
    }
  }
}

// Fields are read in fixed order: flags, progress total, result variable, and the rest as the
// table.
DiskSpaceResult CheckDiskSpace(const char* parameters, const DiskSpaceHost& host) {
  char field[256], resultName[256];
  const char* p = engine::NextParameterField(field, sizeof field, parameters);
  int32_t flags = ReadDecimal(field);
  p = engine::NextParameterField(field, sizeof field, p);
  int32_t progressTotal = ReadDecimal(field);
  p = engine::NextParameterField(resultName, sizeof resultName, p);
  const char* table = p;

  host.resetProgressBytes(host.table.user);
  // Emptied first, so it stays empty when no drive is short. A name that cannot be stored ends the
  // check before any counting.
  if (resultName[0] && !host.setVariable(resultName, "", host.table.user)) return kSpaceNotStored;
  ClusterCache cache = {};
  for (;;) {
    SpaceCount count;
    ReadSpaceTable(table, &cache, host.table, &count);
    // Each pass counts the totals afresh.
    if (host.countProgress)
      host.setProgressMaximum(-int64_t(progressTotal) + int64_t(count.totals), host.table.user);
    bool retry = false;
    for (int drive = 0; drive < 26 && !retry; ++drive) {
      uint64_t need = count.required[drive];
      // Drives without a need are not queried for free space.
      if (need == 0) continue;
      uint64_t free = host.freeKb(char('A' + drive), host.table.user);
      if (free >= need) continue;
      calls::MessageArg args[2] = {
          {calls::MessageArg::kNumber, nullptr, int64_t(need - free)},
          {calls::MessageArg::kChar, nullptr, int64_t('A' + drive)}};
      char text[1024];
      calls::FillPlaceholders(text, sizeof text, host.shortfallMessage, args, 2);
      if (host.silent) {
        // With nobody to ask, bit 0 of the flags decides between going on and aborting with the
        // shortage as the abort text.
        if (flags & 1) {
          if (resultName[0]) host.setVariable(resultName, "I", host.table.user);
          return kSpaceGoOn;
        }
        host.setAbortText(text, host.table.user);
        return kSpaceAborted;
      }
      for (;;) {
        int answer = host.ask(text, host.table.user);
        if (answer == 1) {
          // A cancel that is not confirmed puts the same question again.
          if (!host.confirmCancel(host.table.user)) continue;
          host.setAbortText(text, host.table.user);
          return kSpaceAborted;
        }
        if (answer == 3) {
          // With a result variable, the retry is left to the script, which finds "R" there;
          // without one, the whole count is repeated here.
          if (resultName[0]) {
            host.setVariable(resultName, "R", host.table.user);
            return kSpaceGoOn;
          }
          retry = true;
          break;
        }
        if (resultName[0]) host.setVariable(resultName, "I", host.table.user);
        // Accepting one shortage ends the check at once, without looking at the drives after it.
        return kSpaceGoOn;
      }
    }
    if (!retry) return kSpaceGoOn;
  }
}

}  // namespace builtins
}  // namespace kest
