// The restart decision and the gradient bands, as tables.
#include <gtest/gtest.h>

#include "stub/gradient.h"
#include "stub/shutdown_decision.h"

namespace {

// Code 1 asks for nothing. 0x42 logs off on the NT family but reboots elsewhere, and the other
// codes tested, 0 and the unlisted 7 among them, reboot.
TEST(ShutdownDecisionTest, RestartCodeAndSystemFamily) {
  struct Case {
    int32_t code;
    bool nt;
    ShutdownAction action;
  };
  const Case cases[] = {
      {1, false, ShutdownAction::kNone},      {1, true, ShutdownAction::kNone},
      {0x42, true, ShutdownAction::kLogOff},  {0x42, false, ShutdownAction::kReboot},
      {0x43, true, ShutdownAction::kReboot},  {0x43, false, ShutdownAction::kReboot},
      {0, true, ShutdownAction::kReboot},     {0, false, ShutdownAction::kReboot},
      {7, true, ShutdownAction::kReboot},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideShutdown(c.code, c.nt), c.action) << c.code << " nt " << c.nt;
  }
}

// A height of 480 over 96 bands gives 5 rows each, so band 95 covers 475 to 480. Band 0 starts one
// row above the window. The first three values are the start colour, the last three the change
// that is complete at band 95.
TEST(GradientTest, BandsOfThePackageGradient) {
  const int16_t g[6] = {128, 0, 255, -128, 0, -255};
  GradientBand first = ComputeGradientBand(g, 0, 480);
  EXPECT_EQ(first.top, -1);
  EXPECT_EQ(first.bottom, 5);
  EXPECT_EQ(first.red, 128);
  EXPECT_EQ(first.green, 0);
  EXPECT_EQ(first.blue, 255);
  GradientBand last = ComputeGradientBand(g, 95, 480);
  EXPECT_EQ(last.top, 475);
  EXPECT_EQ(last.bottom, 480);
  EXPECT_EQ(last.red, 0);
  EXPECT_EQ(last.blue, 0);
  // Truncation toward zero: 128 - 128 * 50 / 95 = 128 - 67.
  EXPECT_EQ(ComputeGradientBand(g, 50, 480).red, 61);
  // Each band must begin where the one before it ends, or the background would show gaps or
  // overlaps.
  for (int i = 1; i < kGradientBands; ++i) {
    EXPECT_EQ(ComputeGradientBand(g, i, 768).top, ComputeGradientBand(g, i - 1, 768).bottom);
  }
}

// At band 95 the whole change applies: red 200 + 300 = 500 is cut to 255, green 10 - 40 = -30 is
// raised to 0, and blue stays at -20 and is raised to 0 too.
TEST(GradientTest, ChannelsAreClamped) {
  const int16_t g[6] = {200, 10, -20, 300, -40, 0};
  GradientBand b = ComputeGradientBand(g, 95, 100);
  EXPECT_EQ(b.red, 255);
  EXPECT_EQ(b.green, 0);
  EXPECT_EQ(b.blue, 0);
}

}  // namespace
