/*
 * Drives TestCondition, CompareOrdered, the password form and Sha256 with known inputs. A fixture
 * test starts with a fresh VariableTable and an empty installPassword, because TestCondition looks
 * variables up by name and the password operators read the global header. The table tests store a
 * value in V, apply one operator to V and S, and compare the truth of the result with the expected
 * one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/install_password.h"
#include "engine/core/interpreter.h"
#include "engine/core/variables.h"

namespace {

using namespace engine;

class Conditions : public testing::Test {
 protected:
  void SetUp() override {
    table_.reset(new VariableTable);
    UseVariableTable(table_.get());
    // The header is global and outlives a test; without this the form made by PasswordOperators
    // would still be set in later tests.
    g_header.installPassword[0] = '\0';
  }
  std::unique_ptr<VariableTable> table_;
};

// One check of operator op: v goes into the variable, s is the operand, and holds says whether the
// result must be nonzero.
struct Case {
  int op;
  const char* v;
  const char* s;
  bool holds;
};

TEST_F(Conditions, SixteenOperators) {
  // Operators 0/1, 2/3 and 4/5 are opposites: exact equality, containment, and equality without
  // case. 6 to 9 order the values: "10" is above "9" as a number, but "1.2.10" is below "1.2.9"
  // because versions compare as text. 10 asks whether V has a character out of S, 11 whether it
  // has one not in S: "hello" against "hel" holds because of the o. 12 compares the length of V
  // with S.
  const Case cases[] = {
      {0, "abc", "abc", true},     {0, "abc", "ABC", false},   {1, "abc", "ABC", true},
      {1, "abc", "abc", false},    {2, "hello", "ell", true},  {2, "hello", "", true},
      {2, "", "", true},           {2, "hello", "xyz", false}, {3, "hello", "xyz", true},
      {3, "hello", "ll", false},   {4, "abc", "ABC", true},    {4, "abc", "abd", false},
      {5, "abc", "ABC", false},    {5, "abc", "abd", true},    {6, "10", "9", true},
      {6, "5", "5", false},        {7, "5", "5", true},        {7, "4", "5", false},
      {8, "1.2.10", "1.2.9", true}, {8, "12/31/99", "01/01/00", true},
      {9, "abc", "abc", true},     {9, "abd", "abc", false},   {6, "1.5", "1.25", true},
      {8, "abc", "abd", true},     {6, "2", "10", false},      {8, "1.2", "1.2.1", true},
      {6, "  7", "6", true},       {10, "hello", "xyz", false}, {10, "hello", "zyo", true},
      {10, "hello", "", false},    {11, "hello", "helo", false}, {11, "hello", "hel", true},
      {11, "", "abc", false},      {12, "four", "4", true},    {12, "four", "5", false},
      {12, "", "0", true},
  };
  for (const Case& c : cases) {
    SetVariable("V", c.v);
    EXPECT_EQ(TestCondition(c.op, "V", c.s) != 0, c.holds)
        << "op " << c.op << " V=" << c.v << " S=" << c.s;
  }
}

TEST_F(Conditions, ExpressionOperatorIgnoresTheVariable) {
  SetVariable("V", "junk");
  // S is a postfix expression. 2 3 with the adding byte 0xAE gives 5, which is true; 2 2 with the
  // subtracting byte 0xB0 gives 0, which is false.
  EXPECT_TRUE(TestCondition(13, "V", "2 3 \xAE"));
  EXPECT_FALSE(TestCondition(13, "V", "2 2 \xB0"));
  EXPECT_FALSE(TestCondition(13, "V", "1 2"));  // invalid: empty reads 0
}

TEST_F(Conditions, PasswordOperators) {
  EXPECT_FALSE(TestCondition(14, "", "anything"));  // no password: never matches
  // A fixed salt makes the form the same on every run. It is written straight into the header,
  // where operators 14 and 15 look for it.
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  MakePasswordForm("Secret", salt, g_header.installPassword);
  EXPECT_EQ(strlen(g_header.installPassword), kPasswordFormLength);
  EXPECT_EQ(std::string(g_header.installPassword).find("Secret"), std::string::npos);
  // The form was made from "Secret", so matching both spellings shows that case is ignored.
  EXPECT_TRUE(TestCondition(14, "", "secret"));
  EXPECT_TRUE(TestCondition(14, "", "SECRET"));
  EXPECT_FALSE(TestCondition(14, "", "secrets"));
  EXPECT_TRUE(TestCondition(15, "", "wrong"));
  EXPECT_FALSE(TestCondition(15, "", "Secret"));
}

TEST(Sha256, KnownVectors) {
  // The 64-byte input fills one hash block exactly, which pushes the padding into a second block;
  // the empty input is padding alone.
  struct { std::string in; const char* hex; } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (auto& c : cases) {
    uint8_t d[32];
    Sha256(reinterpret_cast<const uint8_t*>(c.in.data()), static_cast<uint32_t>(c.in.size()), d);
    char hex[65];
    // Each call writes two digits and a NUL, and the next pair overwrites that NUL; the last one
    // lands in hex[64].
    for (int i = 0; i < 32; ++i) snprintf(hex + 2 * i, 3, "%02x", d[i]);
    EXPECT_STREQ(hex, c.hex) << c.in.size();
  }
}

TEST_F(Conditions, DatesSortByYear) {
  // Plain text order would put 01/01/00 before 12/31/99, so the year has to be compared before
  // month and day. Two-digit years from 60 up count as 19xx and up to 59 as 20xx.
  const Case cases[] = {
      {8, "12/31/99", "01/01/00", true},   // 2000 follows 1999
      {6, "01/02/60", "12/31/59", false},  // 1960 before 2059
      {8, "06/15/98", "06/16/98", true},
      {8, "12/31/1999", "01/01/2000", true},  // four-digit years in calendar order
      {6, "02/01/2001", "01/31/2001", true},
      {0, "x", "x", true},
  };
  for (const Case& c : cases) {
    SetVariable("V", c.v);
    EXPECT_EQ(TestCondition(c.op, "V", c.s) != 0, c.holds) << c.v << " " << c.s;
  }
}

TEST_F(Conditions, LongTextsStayInsideTheCopy) {
  // 255 characters in date form: the leading 1 must not push past the copy.
  std::string v = "01/01/00" + std::string(247, 'a');
  std::string s = "01/01/00" + std::string(300, 'a');
  SetVariable("V", v.c_str());
  // v is 255 characters long and s is 308. They agree over all of v, so the shorter text sorts
  // first.
  EXPECT_EQ(CompareOrdered(v.c_str(), s.c_str()), -1);
  std::string huge(kLargeTextSize - 1, 'x');
  EXPECT_EQ(CompareOrdered(huge.c_str(), huge.c_str()), -1);  // V is cut to 255
  EXPECT_EQ(CompareOrdered("", ""), 0);
  EXPECT_EQ(CompareOrdered("", "1"), -1);
  EXPECT_EQ(CompareOrdered("1", ""), 1);
}

}  // namespace
