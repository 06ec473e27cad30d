/*
 * Formats system facts as text from numbers and strings that the caller supplies, without calling
 * the system itself. The formatters build their result in a local Text, through PutPadded, PutHex4
 * or plain appends, and Store then copies it out, cut to the caller's size and terminated. Two
 * small lookups map a drive kind to its letter and a Windows family to its registry key.
 */
#include "engine/kest/system/system_info_text.h"

#include "engine/contract/bounded_string.h"

namespace kest {
namespace {

typedef contract::BoundedString<256> Text;

void Store(const Text& t, char* out, uint32_t size) {
  if (size == 0) return;
  // One byte is kept for the terminator; size 0 has to leave earlier because size - 1 would wrap
  // round.
  uint32_t n = t.length() < size - 1 ? t.length() : size - 1;
  for (uint32_t i = 0; i < n; ++i) out[i] = t.c_str()[i];
  out[n] = 0;
}

void PutPadded(Text* t, uint64_t v, uint32_t width) {
  char d[24];
  // Digits come out lowest first and are appended in reverse. The do loop gives zero one digit; 7
  // at width 2 becomes 07, and a longer number is not cut.
  uint32_t n = 0;
  do {
    d[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  while (n < width && n < sizeof d) d[n++] = '0';
  while (n) t->AppendChar(d[--n]);
}

void PutHex4(Text* t, uint32_t v) {
  for (int shift = 12; shift >= 0; shift -= 4) t->AppendChar("0123456789abcdef"[(v >> shift) & 15]);
}

void Stamp(Text* t, uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
           uint32_t second, bool withSeconds, bool fourDigitYear) {
  PutPadded(t, month, 2);
  t->AppendChar('/');
  PutPadded(t, day, 2);
  t->AppendChar('/');
  PutPadded(t, fourDigitYear ? year : year % 100, fourDigitYear ? 4 : 2);
  t->AppendChar(' ');
  // Width 1 means no leading zero, so a morning stamp reads 03/07/02 9:25:20.
  PutPadded(t, hour, 1);
  t->AppendChar(':');
  PutPadded(t, minute, 2);
  if (withSeconds) {
    t->AppendChar(':');
    PutPadded(t, second, 2);
  }
}

}  // namespace

void FormatDateTimeText(char* out, uint32_t size, uint32_t year, uint32_t month, uint32_t day,
                        uint32_t hour, uint32_t minute, uint32_t second, bool withSeconds,
                        bool fourDigitYear) {
  Text t;
  Stamp(&t, year, month, day, hour, minute, second, withSeconds, fourDigitYear);
  Store(t, out, size);
}

void FormatDosStampText(char* out, uint32_t size, uint16_t dosDate, uint16_t dosTime,
                        bool fourDigitYear) {
  Text t;
  // Date 0x2C67 splits into 22, 3 and 7, which is 7 March 2002. Time 0x4B2A splits into 9, 25 and
  // 10, and doubling the two-second units gives 9:25:20.
  Stamp(&t, 1980 + (dosDate >> 9), (dosDate >> 5) & 15, dosDate & 31, dosTime >> 11,
        (dosTime >> 5) & 63, (dosTime & 31) * 2, true, fourDigitYear);
  Store(t, out, size);
}

void FormatWindowsVersionText(char* out, uint32_t size, uint32_t major, uint32_t minor,
                              uint32_t build) {
  Text t;
  PutPadded(&t, major, 1);
  t.AppendChar('.');
  PutPadded(&t, minor, 1);
  t.AppendChar('.');
  // Windows 9x repeats the major and minor version in the high word, so only the low word is the
  // build: 0x040A08AE gives 2222.
  PutPadded(&t, build & 0xFFFF, 1);
  Store(t, out, size);
}

void FormatDosVersionText(char* out, uint32_t size, uint32_t packedVersion) {
  Text t;
  PutPadded(&t, packedVersion >> 24, 1);
  t.AppendChar('.');
  PutPadded(&t, (packedVersion >> 16) & 0xFF, 1);
  Store(t, out, size);
}

void FormatFileVersionText(char* out, uint32_t size, uint32_t ms, uint32_t ls) {
  Text t;
  // Each half holds two 16-bit parts: 0x00050001 and 0x0A280000 give 5.1.2600.0.
  PutPadded(&t, ms >> 16, 1);
  t.AppendChar('.');
  PutPadded(&t, ms & 0xFFFF, 1);
  t.AppendChar('.');
  PutPadded(&t, ls >> 16, 1);
  t.AppendChar('.');
  PutPadded(&t, ls & 0xFFFF, 1);
  Store(t, out, size);
}

void FormatVolumeSerialText(char* out, uint32_t size, uint32_t serial) {
  Text t;
  // 0x1A2B3C4D gives 1a2b-3c4d, with leading zeros kept in both halves.
  PutHex4(&t, serial >> 16);
  t.AppendChar('-');
  PutHex4(&t, serial & 0xFFFF);
  Store(t, out, size);
}

void FormatUnsignedText(char* out, uint32_t size, uint64_t value) {
  Text t;
  PutPadded(&t, value, 1);
  Store(t, out, size);
}

char DriveKindLetter(uint32_t kind) {
  switch (kind) {
    case 2: return 'F';
    case 3: return 'H';
    case 4: return 'N';
    case 5: return 'C';
    case 6: return 'R';
    default: return 0;
  }
}

void ServicePackText(char* out, uint32_t size, const char* versionText) {
  Text t;
  const char* p = versionText ? versionText : "";
  while (*p && !(*p >= '0' && *p <= '9')) ++p;
  // "Service Pack 3" gives 3. Whatever follows the first digit is kept, and null or a text without
  // digits gives 0.
  t.Append(*p ? p : "0");
  Store(t, out, size);
}

void LabelFromSearchName(char* out, uint32_t size, const char* searchName) {
  Text t;
  uint32_t n = contract::BoundedLength(searchName, 256);
  for (uint32_t i = 0; i < n; ++i) {
    // Takes out the dot that FindFirstEntry put in. Only labels of 9 or more characters get one,
    // so a dotted name has at least 10.
    if (i == 8 && n >= 10 && searchName[i] == '.') continue;
    t.AppendChar(searchName[i]);
  }
  Store(t, out, size);
}

const char* OwnerKeyName(bool winNt) {
  return winNt ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
               : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
}

void JoinRemoteName(char* out, uint32_t size, const char* remoteName, const char* parameter) {
  Text t;
  t.Append(remoteName);
  uint32_t n = contract::BoundedLength(parameter, 256);
  // Skips the drive letter and colon; the length check keeps the pointer from passing the end of a
  // shorter text.
  if (n >= 2) t.Append(parameter + 2);
  Store(t, out, size);
}

}  // namespace kest
