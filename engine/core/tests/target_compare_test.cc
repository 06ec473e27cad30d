// Comparisons that order letters use the system's linguistic comparison on
// the target, where "apple" sorts before "Banana" (byte order says the
// opposite).
#include <stdio.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/core_system.h"
#include "engine/core/expression.h"
#include "engine/core/interpreter.h"
#include "engine/core/text_routines.h"
#include "engine/core/variables.h"

namespace {

using namespace engine;

// Runs the engine on the real system functions instead of test callbacks, with a new variable
// table for each test.
class TargetCompare : public testing::Test {
 protected:
  void SetUp() override {
    SetCoreSystem(TargetCoreSystem());
    table_.reset(new VariableTable);
    UseVariableTable(table_.get());
  }
  std::unique_ptr<VariableTable> table_;
};

struct Case {
  int op;
  const char* v;
  const char* s;
  bool holds;
};

// Operator 8 holds when the variable's value sorts before s, operator 6 when it sorts after. The
// kind of comparison depends on the operands: "10" is above "9" as a number, while "1.2.10" is
// below "1.2.9" because it is compared as text. The two dates compare by year, 99 before 00; as
// text the result would be reversed.
TEST_F(TargetCompare, OrderedOperatorsUseLinguisticOrder) {
  const Case cases[] = {
      {8, "apple", "Banana", true},  {6, "Banana", "apple", true},
      {8, "a", "B", true},           {9, "abc", "ABC", true},
      {8, "1.2a", "1.2B", true},     {6, "10", "9", true},
      {8, "1.2.10", "1.2.9", true},  {0, "abc", "ABC", false},
      {4, "abc", "ABC", true},       {8, "12/31/99", "01/01/00", true},
  };
  for (const Case& c : cases) {
    SetVariable("V", c.v);
    EXPECT_EQ(TestCondition(c.op, "V", c.s) != 0, c.holds) << c.op << " " << c.v << " " << c.s;
  }
}

// Operands come first and the operator byte follows them. In byte order 'a' (0x61) is above 'B'
// (0x42), so -1 shows that the linguistic order was used.
TEST_F(TargetCompare, ExpressionsUseSystemCaseAndComparison) {
  char out[64];
  EvaluateExpression("\"a\" \"B\" \xA8", out, sizeof out);
  EXPECT_STREQ(out, "-1");
  EvaluateExpression("\"mIxEd\" \x85", out, sizeof out);
  EXPECT_STREQ(out, "MIXED");
  EvaluateExpression("\"mIxEd\" \x87", out, sizeof out);
  EXPECT_STREQ(out, "mixed");
}

TEST_F(TargetCompare, VariableNamesIgnoreCase) {
  SetVariable("MainDir", "C:\\Program Files");
  char out[256];
  ExpandVariables(out, "%MAINDIR%\\x", sizeof out);
  EXPECT_STREQ(out, "C:\\Program Files\\x");
}

TEST_F(TargetCompare, SystemDirectories) {
  char win[256], sys[256], temp[256], fonts[256];
  ASSERT_TRUE(System().getWindowsDirectory(win, sizeof win));
  ASSERT_TRUE(System().getSystemDirectory(sys, sizeof sys));
  ASSERT_TRUE(System().getTempDirectory(temp, sizeof temp));
  // The fonts lookup takes the Windows and system directories as input, so both have to be read
  // first.
  System().getFontsDirectory(win, sys, fonts, sizeof fonts);
  EXPECT_NE(std::string(win).back(), '\\');
  EXPECT_EQ(std::string(sys).find(win), 0u);
  EXPECT_NE(std::string(temp).back(), '\\');
  EXPECT_NE(std::string(fonts).find("Fonts"), std::string::npos);
}



TEST_F(TargetCompare, TemporaryFiles) {
  char dir[256], a[256], b[256];
  // Without a prefix the call yields the temporary directory, which the names made below must
  // start with.
  ASSERT_TRUE(CreateTempFile(dir, nullptr));
  ASSERT_TRUE(CreateTempFile(a, "QMF"));
  ASSERT_TRUE(CreateTempFile(b, "QMF"));
  EXPECT_STRNE(a, b);
  std::string name = a;
  EXPECT_EQ(name.find(dir), 0u);
  // The + 1 steps over the separator between the directory and the file name.
  EXPECT_EQ(name.substr(strlen(dir) + 1, 3), "QMF");
  FILE* f = fopen(a, "rb");
  EXPECT_NE(f, nullptr);  // the file exists
  if (f) fclose(f);
  remove(a);
  remove(b);
}

}  // namespace
