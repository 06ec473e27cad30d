/*
 * Turns values already gathered by the caller into the log's text and hands it piece by piece to a
 * LogSink, keeping no state between calls. The formatters write labels and values through Put,
 * Line, PutUnsigned, PutDecimal and PutHex, which all end in PutN, the one place that calls the
 * sink's write function. One entry therefore reaches write as several small pieces, and their
 * order is the order of the text. Dates and times pass through PutDosDate and PutDosTime,
 * multi-string registry data through EachLine.
 */
#include "engine/kest/log/log_format.h"

namespace kest {

const char kVersionRefusedLine[] = "Version: Following file not copied.";
const char kSharedCountIgnoredLine[] = "Shared DLL counter ignored:";
const char kUserRightsAdminLine[] = "User Rights: Admin";

namespace {

// Null counts as length 0, so Put and Line accept a null text.
uint32_t Length(const char* s) {
  uint32_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

const char* OrEmpty(const char* s) { return s ? s : ""; }

// Month is in bits 5-8, day in bits 0-4, year from bit 9 up: 0x2A65 with '-' gives 3, 5 and year
// field 21, so "03-05-2001".
void PutDosDate(const LogSink& out, uint16_t date, char sep) {
  out.PutUnsigned((date >> 5) & 15, 2);
  out.PutN(&sep, 1);
  out.PutUnsigned(date & 31, 2);
  out.PutN(&sep, 1);
  out.PutUnsigned(LogYearOfDosDate(date), 4);
}

void PutDosTime(const LogSink& out, uint16_t time) {
  out.PutUnsigned(time >> 11, 2);
  out.Put(":");
  out.PutUnsigned((time >> 5) & 63, 2);
  out.Put(":");
  // DOS time counts seconds in twos: a field of 29 prints 58, and odd seconds cannot appear.
  out.PutUnsigned((time & 31) * 2, 2);
}

// Calls part for each line of text; lines end at CR (an LF behind it
// belongs to it), at a lone LF, or at the byte 0x7F that multi-string
// record data uses. A separator at the very end opens no empty line.
template <typename Part>
void EachLine(const char* text, Part part) {
  const char* p = text;
  const char* start = p;
  for (;;) {
    char c = *p;
    if (c == 0 || c == '\r' || c == '\n' || c == '\x7f') {
      uint32_t n = uint32_t(p - start);
      if (c == 0) {
        // An empty text still calls part once with length 0, so an empty multi-string value keeps
        // its "RegDB Val" label.
        if (n > 0 || start == text) part(start, n);
        return;
      }
      part(start, n);
      ++p;
      if (c == '\r' && *p == '\n') ++p;
      start = p;
      // "p\r\nq" gives p and q, and "p\r\n" gives p alone, because the end right behind a
      // separator stops here.
      if (*p == 0) return;
      continue;
    }
    ++p;
  }
}

}  // namespace

void LogSink::Put(const char* text) const { PutN(text, Length(text)); }

// A zero length never reaches write, so a sink sees no empty pieces.
void LogSink::PutN(const char* text, uint32_t length) const {
  if (length) write(user, text, length);
}

// Digits are taken lowest first, padded with zeros and then reversed. The do loop makes 0 print as
// "0". Width is a minimum, not a limit, and the 20 digits of the largest value fit the buffer.
void LogSink::PutUnsigned(uint64_t value, uint32_t width) const {
  char digits[24];
  uint32_t n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value && n < sizeof digits);
  while (n < width && n < sizeof digits) digits[n++] = '0';
  char text[24];
  for (uint32_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  PutN(text, n);
}

void LogSink::PutDecimal(int64_t value, uint32_t width) const {
  if (value < 0) {
    Put("-");
    // Negating as unsigned also works for the lowest int64_t, whose positive value does not fit
    // the signed type. The sign is not counted in width: -5 at width 2 gives "-05".
    PutUnsigned(uint64_t(0) - uint64_t(value), width);
  } else {
    PutUnsigned(uint64_t(value), width);
  }
}

void LogSink::PutHex(uint32_t value) const {
  char text[8];
  uint32_t n = 0;
  char digits[8];
  do {
    digits[n++] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value);
  for (uint32_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  PutN(text, n);
}

void LogSink::Line(const char* text) const {
  Put(text);
  PutN("\r\n", 2);
}

uint32_t LogYearOfDosDate(uint16_t dosDate) {
  // Field 19 gives 99 and so 1999; field 21 gives 1 and so 2001.
  uint32_t y = ((dosDate >> 9) + 80) % 100;
  return y < 60 ? y + 2000 : y + 1900;
}

bool FileEntryHasDetail(uint32_t scriptOptions, uint32_t crc) {
  if (!(scriptOptions & (kLogFileDates | kLogFullDetail))) return false;
  // The dates option is enough alone; full detail without it needs a nonzero CRC.
  return crc != 0 || (scriptOptions & kLogFileDates);
}

void FormatFileEntry(const LogSink& out, bool existed, const char* destination,
                     uint32_t scriptOptions, uint32_t crc, int32_t sizeFigure,
                     const FileDetail* detail) {
  out.Put(existed ? "File Overwrite: " : "File Copy: ");
  out.Put(destination);
  if (detail && FileEntryHasDetail(scriptOptions, crc)) {
    if (detail->opened) {
      out.Put(" | ");
      PutDosDate(out, detail->dosDate, '-');
      out.Put(" | ");
      PutDosTime(out, detail->dosTime);
      out.Put(" |");
    } else {
      // The bars stay when the file could not be opened, so version, size and CRC keep their
      // columns.
      out.Put(" | | |");
    }
    if (detail->hasVersion) {
      out.Put(" ");
      // Each half holds two 16-bit parts, high part first: versionMs 0x00010002 prints "1.2".
      out.PutUnsigned(detail->versionMs >> 16);
      out.Put(".");
      out.PutUnsigned(detail->versionMs & 0xFFFF);
      out.Put(".");
      out.PutUnsigned(detail->versionLs >> 16);
      out.Put(".");
      out.PutUnsigned(detail->versionLs & 0xFFFF);
    }
    // With only the dates option the entry stops after the version column.
    if ((scriptOptions & kLogFullDetail) && crc != 0) {
      out.Put(" | ");
      out.PutDecimal(sizeFigure);
      out.Put(" | ");
      out.PutHex(crc);
    }
  }
  out.Put("\r\n");
}

void FormatLogHeader(const LogHeaderFields& h, const LogSink& out) {
  out.Put("***  Installation Started ");
  out.PutUnsigned(h.month, 2);
  out.Put("/");
  out.PutUnsigned(h.day, 2);
  out.Put("/");
  out.PutUnsigned(h.year, 4);
  out.Put(" ");
  out.PutUnsigned(h.hour);
  out.Put(":");
  out.PutUnsigned(h.minute, 2);
  out.Line("  ***");
  out.Put("Title: ");
  out.Line(OrEmpty(h.title));
  out.Put("Source: ");
  out.Put(OrEmpty(h.source));
  // A source that cannot be read has no figures to show.
  if ((h.scriptOptions & kLogFullDetail) && h.sourceOpened) {
    out.Put(" | ");
    PutDosDate(out, h.sourceDosDate, '-');
    out.Put(" | ");
    PutDosTime(out, h.sourceDosTime);
    out.Put(" | ");
    out.PutDecimal(h.sourceLength);
  }
  out.Put("\r\n");
  // The name decides for the whole block: once it is present, null fields still get their label
  // with an empty value.
  if (h.statusName && *h.statusName) {
    out.Put("Uninstall MIF: ");
    out.Line(h.statusName);
    out.Put("Manufacturer: ");
    out.Line(OrEmpty(h.manufacturer));
    out.Put("Product: ");
    out.Line(OrEmpty(h.product));
    out.Put("Version Number: ");
    out.Line(OrEmpty(h.version));
    out.Put("Serial Number: ");
    out.Line(OrEmpty(h.serialNumber));
  }
  if (h.perUserId && *h.perUserId) {
    out.Put("Per-User ID: ");
    out.Line(h.perUserId);
  }
}

bool FormatProgManEntry(const char* command, const LogSink& out) {
  // The letter behind the opening bracket tells the commands apart. The tests run left to right,
  // so command[1] is read only when command[0] is not the terminator.
  if (!command || !command[0] || (command[1] != 'A' && command[1] != 'C')) return false;
  const char* open = command;
  while (*open && *open != '(') ++open;
  if (!*open) return false;
  const char* args = open + 1;
  if (command[1] == 'A') {
    const char* comma1 = args;
    while (*comma1 && *comma1 != ',') ++comma1;
    // Without a comma the name is empty and the command is all the text behind the parenthesis.
    const char* name = *comma1 ? comma1 + 1 : comma1;
    const char* nameEnd = name;
    while (*nameEnd && *nameEnd != ',') ++nameEnd;
    out.Put("Icon Name: ");
    out.PutN(name, uint32_t(nameEnd - name));
    out.Put("\r\nIcon Cmd: ");
    out.PutN(args, uint32_t(comma1 - args));
    out.Put("\r\n");
    return true;
  }
  const char* end = args;
  while (*end && *end != ')' && *end != ',') ++end;
  out.Put("Icon Group: ");
  out.PutN(args, uint32_t(end - args));
  out.Put("\r\n");
  return true;
}

void FormatIniEntry(const char* file, const char* section, const char* item,
                    const char* newValue, const char* former, const LogSink& out) {
  out.Put("INI File: ");
  out.Put(OrEmpty(file));
  out.Put("\r\nINI Sect: ");
  out.Put(OrEmpty(section));
  out.Put("\r\nINI Item: ");
  out.Put(OrEmpty(item));
  out.Put("\r\nINI Val: ");
  out.Put(OrEmpty(newValue));
  if (former && *former) {
    out.Put("\r\nINI Old: ");
    out.Put(former);
  }
  out.Put("\r\n");
}

void FormatRegistryEntry(const char* key, const char* newValue, const char* former,
                         const char* valueName, const char* formerType, uint8_t recordFlags,
                         bool newIsMultiString, const LogSink& out) {
  // Only the exact text "2" marks a former multi-string.
  bool formerMulti = formerType && formerType[0] == '2' && !formerType[1];
  out.Put("RegDB Key: ");
  out.Put(OrEmpty(key));
  // A former multi-string splits the new value too, even when newIsMultiString is false.
  if (formerMulti || newIsMultiString) {
    EachLine(OrEmpty(newValue), [&](const char* p, uint32_t n) {
      out.Put("\r\nRegDB Val: ");
      out.PutN(p, n);
    });
  } else {
    out.Put("\r\nRegDB Val: ");
    out.Put(OrEmpty(newValue));
  }
  if (valueName && *valueName) {
    out.Put("\r\nRegDB Name: ");
    out.Put(valueName);
  }
  // Type "0" gets no line, just like an absent type.
  if (formerType && *formerType && !(formerType[0] == '0' && !formerType[1])) {
    out.Put("\r\nRegDB Type: ");
    out.Put(formerType);
  }
  if (recordFlags != 0) {
    out.Put("\r\nRegDB Root: ");
    out.PutUnsigned(recordFlags & 0x1F);
  }
  // The parts above open with CR LF, so the last one is closed here; the "RegDB Old" lines below
  // end themselves.
  out.Put("\r\n");
  if (former && *former) {
    if (formerMulti) {
      EachLine(former, [&](const char* p, uint32_t n) {
        out.Put("RegDB Old: ");
        out.PutN(p, n);
        out.Put("\r\n");
      });
    } else {
      out.Put("RegDB Old: ");
      out.Line(former);
    }
  }
}

void FormatBackupCopy(const char* path, const LogSink& out) {
  out.Put("Backup Copy: ");
  out.Line(OrEmpty(path));
}

void FormatInUseNotCopied(const char* path, const LogSink& out) {
  out.Put("In Use: ");
  out.Put(OrEmpty(path));
  out.Line(" Not Copied");
}

void FormatMadeDir(const char* path, const LogSink& out) {
  out.Put("Made Dir: ");
  out.Line(OrEmpty(path));
}

void FormatDateTimeRefused(const char* destination, bool countedShared, const LogSink& out) {
  out.Line("Date/Time: Following file not copied.");
  if (!countedShared) {
    out.Put(" File Copy: ");
    out.Line(OrEmpty(destination));
  }
}

}  // namespace kest
