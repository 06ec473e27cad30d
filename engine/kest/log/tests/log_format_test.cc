/*
 * Pins the exact text the log formatters write, down to field order, blanks and CR LF line ends. A
 * test builds its input, hands the formatter a sink whose writes gather in a string, and compares
 * that whole string with the expected one. The header test changes one set of fields from block to
 * block, so the order of its blocks matters.
 */
#include "engine/kest/log/log_format.h"

#include <gtest/gtest.h>

#include <string>

namespace kest {
namespace {

// Joins the writes in the order they come, so a formatter may split its output as it likes. The
// sink holds a raw pointer to this object, which must stay in place while the sink is in use.
struct Capture {
  std::string text;
  // The length comes from n, so a formatter may pass a piece of a longer string without a
  // terminator.
  static void Write(void* user, const char* t, uint32_t n) {
    static_cast<Capture*>(user)->text.append(t, n);
  }
  LogSink Sink() { return LogSink{Write, this}; }
};

// Years since 1980 go in from bit 9 up, the month in bits 5 to 8, the day in bits 0 to 4:
// 2001-03-05 gives 21 << 9 | 3 << 5 | 5 = 0x2A65.
uint16_t DosDate(int year, int month, int day) {
  return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}
// Seconds are stored halved, so odd ones lose one: 9:07:03 is expected back as 09:07:02, and
// 23:59:59 as 23:59:58.
uint16_t DosTime(int h, int m, int s) { return uint16_t((h << 11) | (m << 5) | (s / 2)); }

// The rows sit on both sides of a break in the count: field 79 is 1980 + 79 = 2059, but 80 is 1880
// + 80 = 1960 and 127 is 2007.
TEST(LogFormat, YearRule) {
  struct Case {
    int field;
    uint32_t year;
  } cases[] = {{0, 1980}, {19, 1999}, {20, 2000}, {21, 2001}, {79, 2059}, {80, 1960}, {127, 2007}};
  // The low nine bits 0x21 are month 1, day 1 (1 << 5 | 1), so the rows differ in the year field
  // alone.
  for (const Case& c : cases)
    EXPECT_EQ(LogYearOfDosDate(uint16_t(c.field << 9 | 0x21)), c.year) << c.field;
}

TEST(LogFormat, FileEntryDetailForms) {
  // Each version word holds two 16-bit parts, high part first: 0x00060002 and 0x0003000A print as
  // 6.2.3.10.
  FileDetail withVersion = {true, DosDate(2001, 3, 5), DosTime(9, 7, 3), true, 0x00060002,
                            0x0003000A};
  // Has a date but no version; the version column then stays in the line, empty, so later columns
  // keep their place.
  FileDetail plain = {true, DosDate(1999, 12, 31), DosTime(23, 59, 59), false, 0, 0};
  // Date, time and version come out as empty columns here, while size and CRC still appear because
  // they are passed as separate arguments.
  FileDetail unreadable = {false, 0, 0, false, 0, 0};
  struct Case {
    const char* name;
    bool existed;
    // Bit 0x20 alone adds date, time and version. Bit 0x40 adds size and CRC as well, but a CRC of
    // 0 suppresses its whole detail. The CRC prints in hexadecimal without leading zeros:
    // 0x00abcdef becomes abcdef.
    uint32_t options, crc;
    const FileDetail* detail;
    const char* text;
  } cases[] = {
      {"options 0", false, 0, 0x1234abcd, &withVersion, "File Copy: C:\\d\\a.dll\r\n"},
      {"options 0 overwrite", true, 0, 0, &withVersion, "File Overwrite: C:\\d\\a.dll\r\n"},
      {"0x20: date and version, never size and CRC", false, 0x20, 0x1234abcd, &withVersion,
       "File Copy: C:\\d\\a.dll | 03-05-2001 | 09:07:02 | 6.2.3.10\r\n"},
      {"0x20 with CRC 0", false, 0x20, 0, &plain,
       "File Copy: C:\\d\\a.dll | 12-31-1999 | 23:59:58 |\r\n"},
      {"0x40 with CRC 0: no detail", false, 0x40, 0, &withVersion, "File Copy: C:\\d\\a.dll\r\n"},
      {"0x40 with CRC", true, 0x40, 0x00abcdef, &withVersion,
       "File Overwrite: C:\\d\\a.dll | 03-05-2001 | 09:07:02 | 6.2.3.10 | 4096 | abcdef\r\n"},
      {"0x60 with CRC, no version", false, 0x60, 0xFFFFFFFF, &plain,
       "File Copy: C:\\d\\a.dll | 12-31-1999 | 23:59:58 | | 4096 | ffffffff\r\n"},
      {"file not opened", false, 0x40, 1, &unreadable, "File Copy: C:\\d\\a.dll | | | | 4096 | 1\r\n"},
  };
  for (const Case& c : cases) {
    Capture cap;
    FormatFileEntry(cap.Sink(), c.existed, "C:\\d\\a.dll", c.options, c.crc, 4096, c.detail);
    EXPECT_EQ(cap.text, c.text) << c.name;
  }
}

TEST(LogFormat, HeaderVariants) {
  LogHeaderFields h = {};
  h.month = 3;
  h.day = 5;
  h.year = 2001;
  h.hour = 9;
  h.minute = 7;
  h.title = "Kest Setup";
  h.source = "C:\\dl\\setup.exe";
  h.sourceOpened = true;
  h.sourceDosDate = DosDate(2020, 1, 2);
  h.sourceDosTime = DosTime(3, 4, 6);
  h.sourceLength = 123456;
  // Month, day and minute are padded to two digits but the hour is not, hence 9:07 rather than
  // 09:07.
  const std::string first =
      "***  Installation Started 03/05/2001 9:07  ***\r\nTitle: Kest Setup\r\n";
  {
    Capture cap;
    FormatLogHeader(h, cap.Sink());
    EXPECT_EQ(cap.text, first + "Source: C:\\dl\\setup.exe\r\n");
  }
  // The source's date, time and length were set before the first block too; only this bit brings
  // them into the line.
  h.scriptOptions = 0x40;
  {
    Capture cap;
    FormatLogHeader(h, cap.Sink());
    EXPECT_EQ(cap.text,
              first + "Source: C:\\dl\\setup.exe | 01-02-2020 | 03:04:06 | 123456\r\n");
  }
  h.scriptOptions = 0x20;  // the header's detail follows 0x40 alone
  h.statusName = "kest.mif";
  h.manufacturer = "Kest";
  h.product = "Client";
  h.version = "6";
  // An empty serial number still gets its line, with nothing behind the label.
  h.serialNumber = "";
  h.perUserId = "KC6";
  {
    Capture cap;
    FormatLogHeader(h, cap.Sink());
    EXPECT_EQ(cap.text, first +
                            "Source: C:\\dl\\setup.exe\r\nUninstall MIF: kest.mif\r\n"
                            "Manufacturer: Kest\r\nProduct: Client\r\nVersion Number: 6\r\n"
                            "Serial Number: \r\nPer-User ID: KC6\r\n");
  }
  // An empty status name drops the lines from Uninstall MIF to Serial Number although their fields
  // are still set. The per-user ID does not depend on it and stays.
  h.statusName = "";
  h.hour = 14;
  {
    Capture cap;
    FormatLogHeader(h, cap.Sink());
    EXPECT_EQ(cap.text,
              "***  Installation Started 03/05/2001 14:07  ***\r\nTitle: Kest Setup\r\n"
              "Source: C:\\dl\\setup.exe\r\nPer-User ID: KC6\r\n");
  }
}

// The icon name ends at the second comma; without one it runs to the end of the text and keeps the
// ")]". A group name ends at a comma, a closing parenthesis or the end of the text.
TEST(LogFormat, ProgramManagerCommands) {
  struct Case {
    const char* command;
    const char* text;  // nullptr: no entry
  } cases[] = {
      {"[AddItem(C:\\k\\k.exe,Kest Client,C:\\k\\k.ico,0)]",
       "Icon Name: Kest Client\r\nIcon Cmd: C:\\k\\k.exe\r\n"},
      {"[AddItem(C:\\k\\k.exe,Kest)]", "Icon Name: Kest)]\r\nIcon Cmd: C:\\k\\k.exe\r\n"},
      {"[AddItem(C:\\k\\k.exe)]", "Icon Name: \r\nIcon Cmd: C:\\k\\k.exe)]\r\n"},
      {"[CreateGroup(Kest Group)]", "Icon Group: Kest Group\r\n"},
      {"[CreateGroup(Kest Group,1)]", "Icon Group: Kest Group\r\n"},
      {"[CreateGroup(Open", "Icon Group: Open\r\n"},
      {"[ShowGroup(Kest,1)]", nullptr},
      {"[AddItem no parenthesis]", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    Capture cap;
    // The return value must agree with the output: false goes with no text at all, which the next
    // check confirms.
    EXPECT_EQ(FormatProgManEntry(c.command, cap.Sink()), c.text != nullptr) << c.command;
    EXPECT_EQ(cap.text, c.text ? c.text : "") << c.command;
  }
}

TEST(LogFormat, IniEntries) {
  Capture a, b;
  FormatIniEntry("C:\\W\\k.ini", "Main", "Path", "C:\\K", "C:\\Old", a.Sink());
  EXPECT_EQ(a.text,
            "INI File: C:\\W\\k.ini\r\nINI Sect: Main\r\nINI Item: Path\r\nINI Val: C:\\K\r\n"
            "INI Old: C:\\Old\r\n");
  // An empty former value leaves out the INI Old line instead of printing an empty one.
  FormatIniEntry("C:\\W\\k.ini", "Main", "Path", "C:\\K", "", b.Sink());
  EXPECT_EQ(b.text,
            "INI File: C:\\W\\k.ini\r\nINI Sect: Main\r\nINI Item: Path\r\nINI Val: C:\\K\r\n");
}

// A former type of "0" or "" prints no type line, and an empty value name or former value prints
// no line either. Values holding CR LF are spread over several lines with the same label.
TEST(LogFormat, RegistryEntries) {
  struct Case {
    const char* name;
    const char *value, *former, *valueName, *formerType;
    // The root number is taken from the low bits: 0x22 gives 2. A byte of 0 prints no root line,
    // yet 0x40 prints root 0.
    uint8_t flags;
    // When set, 0x7F in the new value separates strings just as CR LF does.
    bool newMulti;
    const char* text;
  } cases[] = {
      {"new string in HKCR", "x", "", "", "0", 0, false, "RegDB Key: K\r\nRegDB Val: x\r\n"},
      {"named, HKLM, former string", "new", "old", "Path", "0", 2, false,
       "RegDB Key: K\r\nRegDB Val: new\r\nRegDB Name: Path\r\nRegDB Root: 2\r\n"
       "RegDB Old: old\r\n"},
      {"DWORD over a former DWORD", "4294967295", "7", "N", "3", 1, false,
       "RegDB Key: K\r\nRegDB Val: 4294967295\r\nRegDB Name: N\r\nRegDB Type: 3\r\n"
       "RegDB Root: 1\r\nRegDB Old: 7\r\n"},
      {"multi-string former value", "a\r\nb", "one\r\ntwo\r\nthree", "M", "2", 0x22, false,
       "RegDB Key: K\r\nRegDB Val: a\r\nRegDB Val: b\r\nRegDB Name: M\r\nRegDB Type: 2\r\n"
       "RegDB Root: 2\r\nRegDB Old: one\r\nRegDB Old: two\r\nRegDB Old: three\r\n"},
      {"new multi-string with 0x7F and CR LF", "a\x7f" "b\r\nc", "", "M", "0", 1, true,
       "RegDB Key: K\r\nRegDB Val: a\r\nRegDB Val: b\r\nRegDB Val: c\r\nRegDB Name: M\r\n"
       "RegDB Root: 1\r\n"},
      {"expandable former, flags keep the root", "%W%", "x", "", "1", 0x40, false,
       "RegDB Key: K\r\nRegDB Val: %W%\r\nRegDB Type: 1\r\nRegDB Root: 0\r\nRegDB Old: x\r\n"},
      {"binary text", "00,00,01,00", "", "B", "", 2, false,
       "RegDB Key: K\r\nRegDB Val: 00,00,01,00\r\nRegDB Name: B\r\nRegDB Root: 2\r\n"},
  };
  for (const Case& c : cases) {
    Capture cap;
    FormatRegistryEntry("K", c.value, c.former, c.valueName, c.formerType, c.flags, c.newMulti,
                        cap.Sink());
    EXPECT_EQ(cap.text, c.text) << c.name;
  }
}

// One capture takes all five calls, so this also checks that each entry ends its own line.
TEST(LogFormat, FileInstallationLines) {
  Capture cap;
  FormatBackupCopy("C:\\B\\a.001", cap.Sink());
  FormatInUseNotCopied("C:\\d\\a.dll", cap.Sink());
  FormatMadeDir("C:\\d", cap.Sink());
  FormatDateTimeRefused("C:\\d\\a.dll", false, cap.Sink());
  // With true the notice stands alone; with false a second line names the file.
  FormatDateTimeRefused("C:\\d\\s.dll", true, cap.Sink());
  EXPECT_EQ(cap.text,
            "Backup Copy: C:\\B\\a.001\r\nIn Use: C:\\d\\a.dll Not Copied\r\nMade Dir: C:\\d\r\n"
            "Date/Time: Following file not copied.\r\n File Copy: C:\\d\\a.dll\r\n"
            "Date/Time: Following file not copied.\r\n");
}

}  // namespace
}  // namespace kest
