/*
 * Checks the steps from a line of an extract list to a target path. ParseListLine splits the text
 * into a target and four figures, MatchListLine finds the item with the same figures, and the name
 * helpers shorten, check and join names.
 */
#include "engine/kest/logic/extract_list.h"

#include <gtest/gtest.h>

#include <string>

namespace kest {
namespace {

struct LineCase {
  const char* line;
  LineStatus status;
  // Refused rows leave the defaults, since the test returns before comparing them.
  const char* target = "";
  uint32_t date = 0, time = 0, size = 0, crc = 0;
};

class ListLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListLineTable, Parses) {
  const LineCase& c = GetParam();
  ListLine l;
  ASSERT_EQ(ParseListLine(c.line, &l), c.status) << c.line;
  if (c.status != LineStatus::kOk) return;
  EXPECT_STREQ(l.target.c_str(), c.target);
  EXPECT_EQ(l.date, c.date);
  EXPECT_EQ(l.time, c.time);
  EXPECT_EQ(l.size, c.size);
  EXPECT_EQ(l.crc, c.crc);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ListLineTable,
    ::testing::Values(
        LineCase{"C:\\out\\a.dll|10530|25088|1234|cbf43926", LineStatus::kOk, "C:\\out\\a.dll",
                 10530, 25088, 1234, 0xcbf43926},
        LineCase{"b.txt| 1| 2|  3| 0", LineStatus::kOk, "b.txt", 1, 2, 3, 0},
        LineCase{"no separator", LineStatus::kNoSeparator},
        LineCase{"a|1|2|3|CBF43926", LineStatus::kBadField},  // upper case matches nothing
        LineCase{"a|1|2|3|", LineStatus::kBadField},
        LineCase{"a|1|x|3|ff", LineStatus::kBadField},
        LineCase{"a|1|2|3|123456789", LineStatus::kBadField},
        LineCase{"a|1|2|99999999999|ff", LineStatus::kBadField}));

TEST(ExtractList, OverlongTargetIsRefused) {
  // The figures are well formed, so only the 300-character target can cause the refusal.
  std::string line = std::string(300, 't') + "|1|2|3|ff";
  ListLine l;
  EXPECT_EQ(ParseListLine(line.c_str(), &l), LineStatus::kTargetTooLong);
}

TEST(ExtractList, MatchesFirstItemWithAllFourFigures) {
  ExtractListItem items[3] = {};
  // Items 1 and 2 both carry 1, 2, 100 and bb, so the lower index must win; item 0 differs in its
  // checksum aa.
  items[0] = {"a", 0, 10, 100, 0xaa, 1, 2, 0};
  items[1] = {"b", 10, 10, 100, 0xbb, 1, 2, 0};
  items[2] = {"c", 20, 10, 100, 0xbb, 1, 2, 0};
  ListLine l;
  ASSERT_EQ(ParseListLine("x|1|2|100|bb", &l), LineStatus::kOk);
  EXPECT_EQ(MatchListLine(l, items, 3), &items[1]);
  ASSERT_EQ(ParseListLine("x|1|3|100|bb", &l), LineStatus::kOk);
  EXPECT_EQ(MatchListLine(l, items, 3), nullptr);
}

TEST(ExtractList, ItemNamesAndTargets) {
  ExtractListItem it{};
  SetItemName(&it, "%MAINDIR%\\bin\\client.exe");
  EXPECT_STREQ(it.name, "client.exe");
  // An item name is cut to 63 characters, unlike a target, which is refused.
  SetItemName(&it, std::string(100, 'n').c_str());
  EXPECT_EQ(std::string(it.name).size(), 63u);

  // Two dots in a row are rejected even inside a name, while single dots and percent signs pass.
  for (const char* bad : {"", "a/b", "c:x", "..", "a..b", "x\\y"})
    EXPECT_FALSE(ItemNameIsSafe(bad)) << bad;
  for (const char* good : {"client.exe", "a.b.c", "%X%"}) EXPECT_TRUE(ItemNameIsSafe(good)) << good;

  contract::BoundedString<kPathSize> out;
  ASSERT_TRUE(JoinTarget("C:\\out", "a.txt", &out));
  EXPECT_STREQ(out.c_str(), "C:\\out\\a.txt");
  ASSERT_TRUE(JoinTarget("C:\\out\\", "a.txt", &out));
  EXPECT_STREQ(out.c_str(), "C:\\out\\a.txt");
  // 258 characters, a backslash and "a.txt" make 264, which is refused.
  EXPECT_FALSE(JoinTarget(std::string(258, 'd').c_str(), "a.txt", &out));
}

}  // namespace
}  // namespace kest
