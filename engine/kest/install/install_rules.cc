/*
 * Works out install decisions from plain values: whether a version or date lets a file replace
 * another, which names to derive, what a shared count becomes and how a replacement waits for a
 * restart. No state is kept between calls. Functions that build a text clear their output first,
 * and it counts only when they return true. StoreRestartReplace alone acts outside, through the
 * callbacks in ops.
 */
#include "engine/kest/install/install_rules.h"

namespace kest {

bool NewVersionWins(const VersionStamp& incoming, const VersionStamp& existing, bool numbersOnly) {
  if (incoming.versionMS < existing.versionMS) return false;
  // versionLS matters only when versionMS ties; equal versions keep the existing file.
  if (incoming.versionMS == existing.versionMS && incoming.versionLS <= existing.versionLS)
    return false;
  // Unless numbersOnly is set, a higher number wins only over a file of the same OS, type, subtype
  // and executable kind.
  if (!numbersOnly &&
      (incoming.versionOS != existing.versionOS || incoming.versionType != existing.versionType ||
       incoming.versionSubtype != existing.versionSubtype ||
       incoming.isWin32Executable != existing.isWin32Executable))
    return false;
  return true;
}

bool DateRuleRefuses(uint16_t dateRule, uint16_t existingDate, uint16_t existingTime,
                     uint16_t newDate, uint16_t newTime) {
  dateRule &= kDateRuleMask;
  if (dateRule != kDateRuleNotNewer && dateRule != kDateRuleOlder) return false;
  bool existingNewer = existingDate > newDate || (existingDate == newDate && existingTime >= newTime);
  if (!existingNewer) return false;
  // An exact tie splits the two rules: kDateRuleNotNewer lets the new file in, kDateRuleOlder
  // refuses it.
  if (existingDate == newDate && existingTime == newTime && dateRule == kDateRuleNotNewer)
    return false;
  return true;
}

int32_t LastBackslash(const char* text) {
  int32_t last = -1;
  for (int32_t i = 0; text[i]; ++i)
    if (text[i] == '\\') last = i;
  return last;
}

namespace {

const char* FileNameOf(const char* path) {
  int32_t slash = LastBackslash(path);
  return path + slash + 1;
}

}  // namespace

// Number 0 keeps the plain file name. Otherwise the number replaces the last extension, padded to
// three digits: app.tar.gz with n = 12 becomes app.tar.012.
bool BackupName(const char* dir, const char* source, uint32_t n, InstallPath* out) {
  out->Clear();
  if (!out->Append(dir) || !out->AppendChar('\\') || !out->Append(FileNameOf(source)))
    return false;
  if (n == 0) return true;
  // The search for a dot starts behind the last backslash, so a dot in a directory name is never
  // cut at.
  int32_t slash = LastBackslash(out->c_str());
  int32_t dot = -1;
  for (int32_t i = slash + 1; out->c_str()[i]; ++i)
    if (out->c_str()[i] == '.') dot = i;
  if (dot >= 0) out->Truncate(uint32_t(dot));
  bool ok = out->AppendChar('.');
  if (n < 100) ok = out->AppendChar('0') && ok;
  if (n < 10) ok = out->AppendChar('0') && ok;
  return out->AppendUnsigned(n) && ok;
}

// The name stays in path's own directory. Hex digits are padded to at least four: counter 18 gives
// ~QMH0012.TMP.
bool TempNameFor(const char* path, uint32_t counter, InstallPath* out) {
  out->Clear();
  int32_t slash = LastBackslash(path);
  if (slash >= 0 && !out->AppendN(path, uint32_t(slash) + 1)) return false;
  bool ok = out->Append("~QMH");
  uint32_t digits = 1;
  for (uint32_t v = counter; v >= 16; v >>= 4) ++digits;
  for (; digits < 4; ++digits) ok = out->AppendChar('0') && ok;
  ok = out->AppendHex(counter) && ok;
  return out->Append(".TMP") && ok;
}

// With baseLength 6, C:\src\sub\a.txt under D:\app becomes D:\app\sub\a.txt. The backslash at
// baseLength supplies the separator.
bool JoinWildcardDestination(const char* destination, const char* foundPath,
                             uint32_t baseLength, InstallPath* out) {
  out->Clear();
  if (contract::BoundedLength(foundPath, baseLength + 1) <= baseLength) return false;
  if (foundPath[baseLength] != '\\') return false;
  return out->Append(destination) && out->Append(foundPath + baseLength);
}

// Puts sub before the file pattern: C:\src\*.txt with sub "docs" becomes C:\src\docs\*.txt.
bool SubdirectoryPattern(const char* pattern, const char* sub, InstallPath* out) {
  out->Clear();
  int32_t slash = LastBackslash(pattern);
  if (slash < 0) return false;
  return out->AppendN(pattern, uint32_t(slash) + 1) && out->Append(sub) && out->AppendChar('\\') &&
         out->Append(pattern + slash + 1);
}

// Three base-36 digits, so piece 37 gives "011"; numbers repeat from 46656 on.
void PieceDigits(uint32_t piece, char out[4]) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  out[0] = kDigits[(piece / 1296) % 36];
  out[1] = kDigits[(piece / 36) % 36];
  out[2] = kDigits[piece % 36];
  out[3] = '\0';
}

// Stops at the first non-digit, and gives 0 when no digits are found. Unsigned arithmetic makes
// long numbers wrap instead of overflowing a signed value.
int32_t ReadDecimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + uint32_t(*p - '0');
  return negative ? int32_t(0u - v) : int32_t(v);
}

SharedCountPlan PlanSharedCount(const char* storedText, bool existed, bool notShared) {
  SharedCountPlan plan;
  int32_t stored = ReadDecimal(storedText);
  uint32_t count = stored > 0 ? uint32_t(stored) : 0;
  if (notShared) {
    plan.logIgnored = count > 0;
    return plan;
  }
  // A file already present without a count is credited with one earlier user, so its first count
  // written is 2, not 1.
  if (existed && count == 0) count = 1;
  plan.write = true;
  plan.count = count + 1;
  return plan;
}

const char* RestartValueAfter(RestartStore store, const char* current) {
  if (store == RestartStore::kMoveOnReboot) return "S";
  // "W" must not displace a value starting with 'S' or 'E'; null tells the caller there is no new
  // value.
  if (current[0] == 'S' || current[0] == 'E') return nullptr;
  return "W";
}

// The del must come first, since rename fails when the target exists. Rename also takes a bare
// name as its second argument, hence destinationName without a directory.
bool BatchLines(const char* shortDestination, const char* shortSource,
                const char* destinationName, contract::BoundedString<1024>* out) {
  out->Clear();
  return out->Append("del ") && out->Append(shortDestination) && out->Append("\r\nrename ") &&
         out->Append(shortSource) && out->AppendChar(' ') && out->Append(destinationName) &&
         out->Append("\r\n");
}

RestartStoreOutcome StoreRestartReplace(RestartStore store, const RestartStoreOps& ops,
                                        const char* shortSource, const char* shortDestination,
                                        const char* destination, const char* currentRestart) {
  RestartStoreOutcome out;
  bool written = false;
  switch (store) {
    case RestartStore::kMoveOnReboot:
      written = ops.moveOnReboot(ops.user, shortSource, destination);
      break;
    case RestartStore::kWininit:
      written = ops.writeWininit(ops.user, shortDestination, shortSource);
      break;
    case RestartStore::kBatch: {
      contract::BoundedString<1024> lines;
      const char* name = destination + LastBackslash(destination) + 1;
      written = BatchLines(shortDestination, shortSource, name, &lines) &&
                ops.appendBatch(ops.user, lines.c_str(), lines.length());
      out.batchPending = written;
      break;
    }
  }
  // On failure nothing is marked scheduled and no restart value is chosen.
  if (!written) return out;
  out.scheduled = true;
  out.restart = RestartValueAfter(store, currentRestart);
  return out;
}

}  // namespace kest
