/*
 * Checks the text formatters of the system information record with fixed inputs, without asking
 * the system for anything. Most tests walk a table of inputs and expected texts, and the stamp
 * tests pack their input with DosDate and DosTime. The cases sit at the edges: cut buffers,
 * two-digit years, words above 32767, sizes beyond 32 bits and null or empty input.
 */
#include "engine/kest/system/system_info_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kest {
namespace {

// Packs years since 1980 from bit 9, the month from bit 5 and the day below: 2001-01-01 is 21 *
// 512 + 32 + 1 = 10785.
uint16_t DosDate(int year, int month, int day) {
  return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}
// Seconds are stored halved in five bits, so 59 becomes 29 and reads back as 58.
uint16_t DosTime(int h, int m, int s) { return uint16_t((h << 11) | (m << 5) | (s / 2)); }

TEST(SystemInfoText, DateTimeForms) {
  struct Case {
    uint32_t y, mo, d, h, mi, s;
    bool seconds, four;
    const char* text;
  } cases[] = {
      {2001, 1, 1, 14, 5, 9, true, false, "01/01/01 14:05:09"},
      {2001, 1, 1, 14, 5, 9, true, true, "01/01/2001 14:05:09"},
      {2001, 3, 5, 9, 7, 3, true, false, "03/05/01 9:07:03"},
      {2001, 3, 5, 9, 7, 3, false, false, "03/05/01 9:07"},
      {1999, 12, 31, 0, 0, 0, false, true, "12/31/1999 0:00"},
      {2100, 2, 28, 23, 59, 59, true, false, "02/28/00 23:59:59"},
  };
  for (const Case& c : cases) {
    char out[256];
    FormatDateTimeText(out, sizeof out, c.y, c.mo, c.d, c.h, c.mi, c.s, c.seconds, c.four);
    EXPECT_STREQ(out, c.text);
  }
  char small[6];
  // Six bytes hold five characters and the NUL, so "01/01/2001 1:01:01" ends after the day.
  FormatDateTimeText(small, sizeof small, 2001, 1, 1, 1, 1, 1, true, true);
  EXPECT_STREQ(small, "01/01");
}

TEST(SystemInfoText, DosStamps) {
  char out[256];
  // DOS time has two-second steps: 23:59:59 is stored as 23:59:58.
  FormatDosStampText(out, sizeof out, DosDate(2001, 1, 1), DosTime(23, 59, 59), false);
  EXPECT_STREQ(out, "01/01/01 23:59:58");
  FormatDosStampText(out, sizeof out, DosDate(2001, 1, 1), DosTime(23, 59, 59), true);
  EXPECT_STREQ(out, "01/01/2001 23:59:58");
  // 2107 is the last year a DOS date can hold: 1980 plus 127, the largest seven-bit number.
  FormatDosStampText(out, sizeof out, DosDate(2107, 12, 31), DosTime(9, 0, 0), true);
  EXPECT_STREQ(out, "12/31/2107 9:00:00");
  FormatDosStampText(out, sizeof out, DosDate(1980, 1, 1), DosTime(0, 0, 0), false);
  EXPECT_STREQ(out, "01/01/80 0:00:00");
}

TEST(SystemInfoText, Numbers) {
  char out[256];
  // The low 16 bits of this build number are 0x08AE, which is 2222; the high word must not show.
  FormatWindowsVersionText(out, sizeof out, 4, 10, 0x040A08AE);
  EXPECT_STREQ(out, "4.10.2222");
  FormatWindowsVersionText(out, sizeof out, 5, 0, 2195);
  EXPECT_STREQ(out, "5.0.2195");
  // 0x07 and 0x0A are the two high bytes, printed in decimal as 7 and 10; the low word is ignored.
  FormatDosVersionText(out, sizeof out, 0x070A0004u);
  EXPECT_STREQ(out, "7.10");
  FormatFileVersionText(out, sizeof out, 0x00060002, 0x0003FFFF);
  EXPECT_STREQ(out, "6.2.3.65535");
  FormatVolumeSerialText(out, sizeof out, 0x12AB00CD);
  EXPECT_STREQ(out, "12ab-00cd");
  FormatVolumeSerialText(out, sizeof out, 0);
  EXPECT_STREQ(out, "0000-0000");
  // File sizes beyond 2 GB are never printed negative.
  FormatUnsignedText(out, sizeof out, 3221225472ull);
  EXPECT_STREQ(out, "3221225472");
  // This is 6 TiB, which needs more than 32 bits.
  FormatUnsignedText(out, sizeof out, 6597069766656ull);
  EXPECT_STREQ(out, "6597069766656");
}

TEST(SystemInfoText, DriveKinds) {
  // The index is the value GetDriveType returns, from 2 for removable to 6 for a RAM disk; 0, 1
  // and the out-of-range 7 have no letter.
  const char expected[] = {0, 0, 'F', 'H', 'N', 'C', 'R', 0};
  for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(DriveKindLetter(k), expected[k]) << k;
}

TEST(SystemInfoText, ServicePacks) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"Service Pack 3", "3"}, {"Service Pack 6a", "6a"}, {"", "0"},
               {" A ", "0"},            {nullptr, "0"},            {"SP2", "2"}};
  for (const Case& c : cases) {
    char out[256];
    ServicePackText(out, sizeof out, c.in);
    EXPECT_STREQ(out, c.out) << (c.in ? c.in : "null");
  }
}

TEST(SystemInfoText, LabelsBackFromTheSearchForm) {
  struct Case {
    // Only a dot at index 8 goes, and only that one: "ABCDEFGH.." keeps its second dot, and "A.B"
    // stays whole.
    const char *in, *out;
  } cases[] = {{"KESTDISK", "KESTDISK"},        {"KESTDISK.1", "KESTDISK1"},
               {"PRODUCTS.CD2001", "PRODUCTSCD2001"}, {"ABCDEFGH..", "ABCDEFGH."},
               {"", ""},                        {"A.B", "A.B"}};
  for (const Case& c : cases) {
    char out[256];
    LabelFromSearchName(out, sizeof out, c.in);
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST(SystemInfoText, OwnerKeyAndRemoteNames) {
  EXPECT_STREQ(OwnerKeyName(true), "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  EXPECT_STREQ(OwnerKeyName(false), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  char out[256];
  JoinRemoteName(out, sizeof out, "\\\\srv\\share", "N:\\dir\\f.txt");
  EXPECT_STREQ(out, "\\\\srv\\share\\dir\\f.txt");
  JoinRemoteName(out, sizeof out, "\\\\srv\\share", "N:");
  EXPECT_STREQ(out, "\\\\srv\\share");
  // The remote name alone overfills the 256 bytes, so 255 of its characters remain and nothing of
  // the path behind "N:" follows.
  std::string longRemote(300, 'r');
  JoinRemoteName(out, sizeof out, longRemote.c_str(), "N:\\x");
  EXPECT_EQ(std::string(out), std::string(255, 'r'));
}

}  // namespace
}  // namespace kest
