/*
 * Checks the text formats that go with a package: manifest lines, which are formatted and parsed
 * back, and label maps, which are parsed. Accepted input is compared field by field, while refused
 * input must name the line at fault. The rules for entry names are tested on their own as well as
 * through a manifest line.
 */
#include "stub/layout/package_manifest.h"

#include <gtest/gtest.h>

namespace {

using namespace layout;

TEST(Manifest, LinesRoundTrip) {
  ManifestEntry e;
  e.name = "FILE0012.DAT";
  // Start and end lie near and at the 32-bit maximum and the date at the 16-bit maximum, so a
  // signed or narrower parse would fail.
  e.start = 4294967000u;
  e.end = 4294967295u;
  e.size = 123;
  e.crc = 0x0000ABCD;
  e.date = 65535;
  e.time = 7;
  std::string line = FormatManifestLine(e);
  EXPECT_EQ(line, "entry FILE0012.DAT start=4294967000 end=4294967295 size=123 crc=0x0000ABCD date=65535 time=7");
  std::vector<ManifestEntry> out;
  std::string error;
  // The comment, the blank line and the CR LF ending must be skipped without adding an entry or
  // spoiling the last field.
  ASSERT_TRUE(ParseManifest("# comment\n\n" + line + "\r\n", &out, &error)) << error;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, e.name);
  EXPECT_EQ(out[0].start, e.start);
  EXPECT_EQ(out[0].end, e.end);
  EXPECT_EQ(out[0].crc, e.crc);
  EXPECT_EQ(out[0].date, e.date);
}

// Most cases change one thing in the good line. 4294967296 and 65536 are each one above what their
// field holds, the long CRC has nine hex digits, and swapped start and end show that the field
// order is fixed.
TEST(Manifest, BadLinesAreRefusedWithTheirNumber) {
  const char* good = "entry A start=0 end=5 size=1 crc=0x1 date=1 time=1";
  struct Case {
    std::string line;
    const char* reason;
  } cases[] = {
      {"file A start=0 end=5 size=1 crc=0x1 date=1 time=1", "unknown record"},
      {"entry A start=0 end=5 size=1 crc=0x1 date=1", "six fields"},
      {"entry A start=0 end=5 size=1 crc=1 date=1 time=1", "crc=0xHEX"},
      {"entry A start=-1 end=5 size=1 crc=0x1 date=1 time=1", "start=decimal"},
      {"entry A start=0 end=4294967296 size=1 crc=0x1 date=1 time=1", "end=decimal"},
      {"entry A start=0 end=5 size=1 crc=0x1 date=65536 time=1", "date=decimal"},
      {"entry A end=5 start=0 size=1 crc=0x1 date=1 time=1", "start=decimal"},
      {"entry A start=6 end=5 size=1 crc=0x1 date=1 time=1", "before start"},
      {"entry ../A start=0 end=5 size=1 crc=0x1 date=1 time=1", "bad entry name"},
      {"entry A start=0 end=5 size=1 crc=0x123456789 date=1 time=1", "crc=0xHEX"},
  };
  for (const Case& c : cases) {
    std::vector<ManifestEntry> out;
    std::string error;
    EXPECT_FALSE(ParseManifest(std::string(good) + "\n" + c.line + "\n", &out, &error)) << c.line;
    EXPECT_EQ(error.find("line 2: "), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " -> " << error;
  }
}

TEST(Manifest, EntryNames) {
  for (const char* ok : {"A", "KEST0001.DLL", "a-b_c~1.x"}) EXPECT_TRUE(IsPlainEntryName(ok)) << ok;
  for (const char* bad : {"", "A B", "a/b", "a\\b", "C:x", ".", "..", "a\tb", "\x7F"})
    EXPECT_FALSE(IsPlainEntryName(bad)) << bad;
  // Every character here is allowed, so the length of 256 alone causes the refusal.
  EXPECT_FALSE(IsPlainEntryName(std::string(256, 'a')));
}

TEST(LabelMap, Parse) {
  std::vector<Label> out;
  std::string error;
  ASSERT_TRUE(ParseLabelMap("# c\nlabel ExitEvent 10\nlabel CancelEvent 67205\n", &out, &error)) << error;
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].name, "CancelEvent");
  EXPECT_EQ(out[1].offset, 67205u);
  // In turn: a missing offset, an extra field, a wrong keyword, a hexadecimal offset and a number
  // too large for 32 bits.
  for (const char* bad : {"label X", "label X 1 2", "lbl X 1", "label X 0x10", "label X 99999999999"}) {
    EXPECT_FALSE(ParseLabelMap(bad, &out, &error)) << bad;
    EXPECT_EQ(error.find("line 1"), 0u) << error;
  }
}

}  // namespace
