/*
 * Checks the progress figures and the texts and bar widths made from them. EstimateProgress
 * reduces raw counters to position, total and percent, with the header flags choosing which
 * counters count. The other tests cover the bar, the tray tip, the share of a single file and the
 * remaining time.
 */
#include "engine/kest/logic/progress_estimate.h"

#include <gtest/gtest.h>

namespace kest {
namespace {

// Bit 16 measures progressBytes against progressMaximum. Bit 6 alone measures scriptPosition
// against recordsLength. With neither, the position is readOffset less entryBase, against
// progressMaximum.
constexpr uint32_t kBit6 = 1u << 6, kBit16 = 1u << 16;

struct EstimateCase {
  uint32_t flags, maximum;
  int32_t bytes, readOffset;
  uint32_t entryBase, scriptPos, recordsLen;
  uint32_t position, total, percent;
};

class EstimateTable : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(EstimateTable, Estimates) {
  const EstimateCase& c = GetParam();
  ProgressInputs in;
  in.headerFlags = c.flags;
  in.progressMaximum = c.maximum;
  in.progressBytes = c.bytes;
  in.readOffset = c.readOffset;
  in.entryBase = c.entryBase;
  in.scriptPosition = c.scriptPos;
  in.recordsLength = c.recordsLen;
  ProgressEstimate e = EstimateProgress(in);
  EXPECT_EQ(e.position, c.position);
  EXPECT_EQ(e.total, c.total);
  EXPECT_EQ(e.percent, c.percent);
}

// In the first row 4120907 - 120907 = 4000000; position and total are both divided by ten, giving
// 400000 of 1995910, or 20 percent. In the last row only the percentage is capped: position stays
// 5000 of 1000.
INSTANTIATE_TEST_SUITE_P(
    Engine, EstimateTable,
    ::testing::Values(
        // Read position past entryBase, scaled while above 2,000,000.
        EstimateCase{0, 19959100, 0, 4120907, 120907, 0, 0, 400000, 1995910, 20},
        // Half a percent rounds up, just below it does not.
        EstimateCase{kBit16, 100000, 500, 0, 0, 0, 0, 500, 100000, 1},
        EstimateCase{kBit16, 100000, 499, 0, 0, 0, 0, 499, 100000, 0},
        // A total of 0 is taken as 1; a negative position as 0.
        EstimateCase{kBit16, 0, 0, 0, 0, 0, 0, 0, 1, 0},
        EstimateCase{0, 1000, 0, 100, 120907, 0, 0, 0, 1000, 0},
        // Bit 6 follows the script; bit 16 wins over it.
        EstimateCase{kBit6, 999, 0, 0, 0, 250, 1000, 250, 1000, 25},
        EstimateCase{kBit6 | kBit16, 1000, 750, 0, 0, 250, 1000, 750, 1000, 75},
        // Work beyond the maximum stops at a full bar.
        EstimateCase{kBit16, 1000, 5000, 0, 0, 0, 0, 5000, 1000, 100}));

TEST(Progress, BarFillStaysInsideTheBar) {
  ProgressEstimate e;
  e.position = 50;
  e.total = 200;
  EXPECT_EQ(BarFill(200, e), 50);
  // The position may exceed the total, so BarFill itself has to stop at the given width.
  e.position = 900;
  EXPECT_EQ(BarFill(200, e), 200);
  EXPECT_EQ(BarFill(0, e), 0);
}

TEST(Progress, TrayTip) {
  contract::BoundedString<64> tip;
  FormatTrayTip("Product Setup", 37, &tip);
  EXPECT_STREQ(tip.c_str(), "Product Setup - 37%");
  // At 0 percent the tip is the title alone, without " - 0%".
  FormatTrayTip("Product Setup", 0, &tip);
  EXPECT_STREQ(tip.c_str(), "Product Setup");
  // The title alone fills the 64-byte buffer, leaving 63 characters and the terminator.
  std::string longTitle(100, 't');
  FormatTrayTip(longTitle.c_str(), 50, &tip);
  EXPECT_EQ(tip.length(), 63u);
}

TEST(Progress, FileThousandths) {
  // A size of 0 must give 0 instead of a division by zero.
  EXPECT_EQ(FileThousandths(0, 0, 100), 0);
  // 600 - 100 = 500 of 1000 bytes gives 500; with the positions reversed the result is 0, not
  // negative.
  EXPECT_EQ(FileThousandths(1000, 100, 600), 500);
  EXPECT_EQ(FileThousandths(1000, 600, 100), 0);
  // Large files divide on tenths: no overflow, same figure.
  EXPECT_EQ(FileThousandths(100000000, 0, 50000000), 500);
}

TEST(Progress, TimeRemainingPicksForms) {
  // Each bracket group follows the number before it: the form left of ^ is for 1, the right one
  // for other values, including 0.
  const char* pattern = "Time Remaining %d [minute ^ minutes] %d [second ^ seconds]";
  contract::BoundedString<128> out;
  ASSERT_TRUE(FormatTimeRemaining(pattern, 1, 2, &out));
  EXPECT_STREQ(out.c_str(), "Time Remaining 1 minute 2 seconds");
  ASSERT_TRUE(FormatTimeRemaining(pattern, 0, 1, &out));
  EXPECT_STREQ(out.c_str(), "Time Remaining 0 minutes 1 second");
  ASSERT_TRUE(FormatTimeRemaining("%d [a^b", 1, 0, &out));  // broken group copied
  EXPECT_STREQ(out.c_str(), "1 [a^b");
  // Seven characters at most fit here, so the call reports failure.
  contract::BoundedString<8> tiny;
  EXPECT_FALSE(FormatTimeRemaining(pattern, 3, 4, &tiny));
}

}  // namespace
}  // namespace kest
