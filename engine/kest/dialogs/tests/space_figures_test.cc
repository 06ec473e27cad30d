/*
 * Checks the arithmetic behind a disk space figure, in kilobytes. An expression of a base size,
 * variable names and conditional sizes is evaluated with variables from a Lookup callback, giving
 * a SizeResult. SpaceFigure combines that result with the free space, and FormatKbFigure writes
 * the number as text. Figures are held at 2,147,483,647 KB along the way instead of wrapping.
 */
#include "engine/kest/dialogs/space_figures.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/kest/system/free_space.h"

namespace kest {
namespace dialogs {
namespace {

using Vars = std::map<std::string, std::string>;

// The name is taken by its length, not up to a terminator. Null means undefined. The pointer
// returned belongs to the map, so the map must outlive the evaluation unchanged.
const char* Lookup(const char* name, uint32_t length, void* user) {
  auto* v = static_cast<Vars*>(user);
  auto it = v->find(std::string(name, length));
  return it == v->end() ? nullptr : it->second.c_str();
}

TEST(SizeExpression, Table) {
  struct Case {
    const char* what;
    std::string text;
    Vars vars;
    bool ok;
    int64_t total;
  };
  // In the indexed row a tab and a number choose the variable for the next condition. Index 1 is
  // B, whose value "Q" has no X, so 40 is skipped; index 0 is A, whose "Y" matches, so 2 counts.
  const Case cases[] = {
      {"the condition A fails and skips 200, B holds and 300 counts",
       "1000 COMPONENTS\tA 200 B 300", {{"COMPONENTS", "B"}}, true, 1300},
      {"every letter of a condition is tried", "0 C\tXYB 5 Q 7", {{"C", "AB"}}, true, 5},
      {"no terms", "250 C", {{"C", "A"}}, true, 250},
      {"sizes without conditions", "10 C\t 1 2 3", {}, true, 16},
      {"indexed condition on the second variable", "0 A B\t\t1 X 40 \t0 Y 2",
       {{"A", "Y"}, {"B", "Q"}}, true, 2},
      {"an undefined variable meets nothing", "0 A\tZ 9 8", {}, true, 8},
      {"an index beyond the list is not met", "0 A\t\t7 Z 9 8", {{"A", "Z"}}, true, 8},
      {"sums saturate, never overflow",
       "2147483647 A\t 2147483647 99999999999999999999", {}, true, kMaxFigureKb},
      {"no base", "A 100", {}, false, 0},
  };
  for (const Case& c : cases) {
    Vars vars = c.vars;
    SizeResult r = EvaluateSizeExpression(c.text.c_str(), Lookup, &vars);
    EXPECT_EQ(r.ok, c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(r.total, c.total) << c.what;
    }
  }
}

TEST(SizeExpression, EndingByteAndListLimit) {
  Vars vars = {{"DIR", "C:\\"}};
  // The literal is split because D is a hex digit and would be read as part of the escape. The
  // byte 0x7F ends the expression, and after points just past it.
  SizeResult r = EvaluateSizeExpression("100 C\t 5\x7F" "DIR", Lookup, &vars);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.total, 105);
  ASSERT_NE(r.after, nullptr);
  EXPECT_STREQ(r.after, "DIR");
  EXPECT_EQ(EvaluateSizeExpression("1 C", Lookup, &vars).after, nullptr);
  std::string many = "0";
  // V0 to V63 make 64 variables, the most accepted; one more fails the whole expression.
  for (int i = 0; i < 64; ++i) many += " V" + std::to_string(i);
  EXPECT_TRUE(EvaluateSizeExpression(many.c_str(), Lookup, &vars).ok);
  EXPECT_FALSE(EvaluateSizeExpression((many + " V64").c_str(), Lookup, &vars).ok);
}

TEST(SpaceFigures, FreeSpaceAndFormatting) {
  struct Case {
    int64_t freeKb;
    int64_t total, base;
    const char* text;
  };
  // 5 TB of free space is held at 2,147,483,647 KB before the total goes off.
  int64_t fiveTb = FreeKbFromBytes(uint64_t(5) << 40);
  EXPECT_EQ(fiveTb, 2147483647);
  // Free space less the total is shown: 1000 - 5000 gives -4000. With free space -1 the figure is
  // total less base, 1300 - 1000 = 300. Clusters of 3 * 512 bytes are 1.5 KB, so 5,000,000 of them
  // give 7,500,000.
  const Case cases[] = {
      {fiveTb, 1300, 1000, "2147482347 k"},
      {-1, 1300, 1000, "300 k"},
      {1000, 5000, 0, "-4000 k"},
      {0, kMaxFigureKb, 0, "-2147483647 k"},
      // The older cluster query's figures: odd cluster sizes, above 4 GB.
      {FreeKbFromClusters(3, 512, 5000000), 0, 0, "7500000 k"},
      {FreeKbFromClusters(64, 512, 0xFFFFFFFF), 0, 0, "2147483647 k"},
  };
  for (const Case& c : cases) {
    SizeResult r = {true, c.total, c.base, nullptr};
    char out[32];
    FormatKbFigure(SpaceFigure(r, c.freeKb), out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.freeKb << " " << c.total;
  }
  char small[4];
  FormatKbFigure(123456, small, sizeof small);
  // Four bytes hold three characters and the terminator; the rest is cut.
  EXPECT_STREQ(small, "123");
}

}  // namespace
}  // namespace dialogs
}  // namespace kest
