/*
 * Turns lines of a list file into targets and finds the packaged file each one means. A line is
 * parsed first, then matched by size, CRC, date and time, never by name. The name checks and the
 * joining serve targets that are folders.
 */
#include "engine/kest/logic/extract_list.h"

namespace kest {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Decimal field up to the next "|" (leading blanks allowed).
bool TakeDecimal(const char** pp, uint32_t* out) {
  // Works on a copy of the cursor, so a failed field leaves both the caller's position and *out
  // untouched.
  const char* p = *pp;
  while (IsBlank(*p)) ++p;
  if (*p < '0' || *p > '9') return false;
  uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + uint32_t(*p - '0');
    // Checked after each digit, so the 64-bit value cannot wrap: 4294967295 passes, 4294967296
    // fails.
    if (v > 0xFFFFFFFFu) return false;
  }
  while (IsBlank(*p)) ++p;
  if (*p != '|') return false;
  *out = uint32_t(v);
  *pp = p + 1;
  return true;
}

}  // namespace

// A destination ending in a backslash gives an empty name, which ItemNameIsSafe refuses.
void SetItemName(ExtractListItem* item, const char* destination) {
  const char* name = destination;
  for (const char* q = destination; *q; ++q)
    if (*q == '\\') name = q + 1;
  uint32_t i = 0;
  for (; i < sizeof(item->name) - 1 && name[i]; ++i) item->name[i] = name[i];
  item->name[i] = 0;
}

LineStatus ParseListLine(const char* line, ListLine* out) {
  const char* bar = line;
  while (*bar && *bar != '|') ++bar;
  if (!*bar) return LineStatus::kNoSeparator;
  out->target.Clear();
  if (!out->target.AppendN(line, uint32_t(bar - line))) return LineStatus::kTargetTooLong;
  const char* p = bar + 1;
  // The fields must be read in this order, as each call moves p past its "|". A failure may leave
  // earlier fields already written, so *out counts only with kOk.
  if (!TakeDecimal(&p, &out->date) || !TakeDecimal(&p, &out->time) ||
      !TakeDecimal(&p, &out->size))
    return LineStatus::kBadField;
  while (IsBlank(*p)) ++p;
  uint32_t crc = 0;
  int digits = 0;
  for (; (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'); ++p, ++digits) {
    // A ninth digit is refused before it could shift the first out of the 32 bits.
    if (digits == 8) return LineStatus::kBadField;
    crc = crc * 16 + uint32_t(*p <= '9' ? *p - '0' : *p - 'a' + 10);
  }
  while (IsBlank(*p)) ++p;
  if (digits == 0 || *p != 0) return LineStatus::kBadField;
  out->crc = crc;
  return LineStatus::kOk;
}

const ExtractListItem* MatchListLine(const ListLine& line, const ExtractListItem* items,
                                     uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const ExtractListItem& it = items[i];
    if (it.size == line.size && it.crc == line.crc && it.date == line.date &&
        it.time == line.time)
      return &it;
  }
  // Where several items agree in all four values, the one earliest in the array has been returned
  // above.
  return nullptr;
}

bool ItemNameIsSafe(const char* name) {
  if (!name || !*name) return false;
  for (const char* q = name; *q; ++q) {
    if (*q == '/' || *q == ':' || *q == '\\') return false;
    // Reading q[1] stays within the string, since q[0] is not the terminator. "a.dll" passes,
    // "a..b" does not.
    if (q[0] == '.' && q[1] == '.') return false;
  }
  return true;
}

bool JoinTarget(const char* folder, const char* name, contract::BoundedString<kPathSize>* out) {
  out->Clear();
  bool ok = out->Append(folder);
  // A folder that already ends in a backslash gets no second one, and an empty folder gives the
  // bare name.
  if (!out->empty() && out->c_str()[out->length() - 1] != '\\') ok = out->AppendChar('\\') && ok;
  return out->Append(name) && ok;
}

}  // namespace kest
