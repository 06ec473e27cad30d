/*
 * Checks EvaluateExpression, which reads postfix text: operands are pushed and an operator byte
 * replaces its operands with one result. Eval runs one expression into a buffer of a given size
 * and returns the text left there. The tests feed it pairs of expression and expected text, then
 * look at variables and at the size limit. An invalid expression and a result that does not fit
 * both end as the empty string.
 */
#include "engine/core/expression.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/variables.h"

namespace {

using namespace engine;

class Expressions : public testing::Test {
 protected:
  void SetUp() override {
    // A new table per test, so that variables created by evaluating an expression do not carry
    // over into the next one.
    table_.reset(new VariableTable);
    UseVariableTable(table_.get());
  }
  std::string Eval(const std::string& e, uint32_t size = kLargeTextSize) {
    std::unique_ptr<char[]> out(new char[size]);
    // The filler makes a result that was never written or not terminated show up as stray X
    // characters.
    memset(out.get(), 'X', size);
    EvaluateExpression(e.c_str(), out.get(), size);
    return out.get();
  }
  std::unique_ptr<VariableTable> table_;
};

// Operator bytes as text.
std::string Op(uint8_t b) { return std::string(1, static_cast<char>(b)); }

struct Case {
  std::string expression;
  std::string result;
};

TEST_F(Expressions, DefinedOperators) {
  // The first operand is the left one: 7 2 with 0xB4 is 7 / 2, cut to 3, and 2 7 with 0xB0 is -5.
  // Positions count from 1, so 2 3 with 0xBD takes "ell" from "hello", and a start of 0 acts like
  // 1. 0xA2 compares 10 and 010 as numbers and finds them equal. 0x81 empties an all-blank text,
  // but 0x83 leaves it as it is. A doubled quote stands for one quote, and an unclosed quote runs
  // to the end.
  const Case cases[] = {
      {"2 3 " + Op(0xAE), "5"},
      {"7 2 " + Op(0xB4), "3"},
      {"2 7 " + Op(0xB0), "-5"},
      {"6 7" + Op(0xB2), "42"},
      {"\"abc\" 2 " + Op(0xA3), "ab"},
      {"\"abc\" 0 " + Op(0xA3), ""},
      {"\"abc\" 9 " + Op(0xA3), "abc"},
      {"\"abc\" 5 " + Op(0xA5), "abc"},
      {"\"abc\" 0 " + Op(0xA5), ""},
      {"\"abc\" 2 " + Op(0xA5), "bc"},
      {"\"a.b.c\" \".\" " + Op(0x9F), "a"},
      {"\"a.b.c\" \".\" " + Op(0xA1), "b.c"},
      {"\"abc\" \"x\" " + Op(0xA1), ""},
      {"\"abc\" \"x\" " + Op(0x9F), "abc"},
      {"\"abc\" \"\" " + Op(0xA1), "abc"},
      {"\"hello\" 2 3 " + Op(0xBD), "ell"},
      {"\"hello\" 0 2 " + Op(0xBD), "he"},
      {"\"hello\" 6 2 " + Op(0xBD), ""},
      {"\"hello\" 2 0 " + Op(0xBD), ""},
      {"10 010 " + Op(0xA2), "1"},
      {"\"a\" \"A\" " + Op(0xA2), "0"},
      {"\"a\" \"a\" " + Op(0xA2), "1"},
      {"12 12 " + Op(0xA8), "0"},
      {"\"a\" \"b\" " + Op(0xA8), "-1"},
      {"\"abc\" " + Op(0x80), "3"},
      {"\"  ab \" " + Op(0x81), "ab "},
      {"\"   \" " + Op(0x81), ""},
      {"\" ab \t\r\n\" " + Op(0x83), " ab"},
      {"\" \t \" " + Op(0x83), " \t "},
      {"0 " + Op(0x82), "1"},
      {"\"x\" " + Op(0x82), "1"},
      {"5 " + Op(0x82), "0"},
      {"\"MiXed\" " + Op(0x85), "MIXED"},
      {"\"MiXed\" " + Op(0x87), "mixed"},
      {"1 0 " + Op(0x9E), "0"},
      {"1 0 " + Op(0xA0), "1"},
      {"1 2 " + Op(0xA4) + " 2 1 " + Op(0xA6) + Op(0x9E), "1"},
      {"2 2 " + Op(0xAA) + " 2 3 " + Op(0xAC) + Op(0xA0), "1"},
      {"\"ab\" \"cd\" " + Op(0xA7), "abcd"},
      {"\"hello\" \"ll\" " + Op(0xB6), "3"},
      {"\"hello\" \"\" " + Op(0xB6), "1"},
      {"\"hello\" \"z\" " + Op(0xB6), "0"},
      {"\"say \"\"hi\"\"\"", "say \"hi\""},
      {"\"open", "open"},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
}

TEST_F(Expressions, ArithmeticWrapsAndNeverTraps) {
  // A sign is no token, so negative numbers are built by subtraction. 0 - 2147483647 - 1 is the
  // lowest 32-bit value; divided by -1 it has no 32-bit quotient, and like a division by zero it
  // gives the empty result. 65536 * 65536 is 2^32, which wraps to 0.
  const Case cases[] = {
      {"2147483647 1 " + Op(0xAE), "-2147483648"},
      {"0 2147483647 " + Op(0xB0) + " 2 " + Op(0xB0), "2147483647"},
      {"65536 65536 " + Op(0xB2), "0"},
      {"0 2147483647 " + Op(0xB0) + " 1 " + Op(0xB0) + " 0 1 " + Op(0xB0) + Op(0xB4), ""},
      {"5 0 " + Op(0xB4), ""},
      {"99999999999 1 " + Op(0xAE), "-2147483648"},  // saturated reading, then wrap
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
}

TEST_F(Expressions, ErrorsGiveTheEmptyResult) {
  std::string deep;
  for (int i = 0; i < 129; ++i) deep += "1 ";
  // Pushes 128 ones, then adds 127 times. Each addition takes two values and leaves one, so the
  // single value 128 remains and the stack is used to its limit.
  std::string full;
  for (int i = 0; i < 128; ++i) full += "1 ";
  for (int i = 0; i < 127; ++i) full += Op(0xAE);
  const Case cases[] = {
      {"1 2", ""},                      // two values left
      {Op(0xAE), ""},                   // no operands
      {"1 " + Op(0xAE), ""},            // one operand short
      {"\"s\" 1 " + Op(0xBD), ""},      // mid needs three
      {"-1", ""},                       // a sign is no token
      {"(1)", ""},
      {"1 2 " + Op(0x84), ""},          // bytes without an operation
      {"1 2 " + Op(0xA9), ""},
      {"1 2 " + Op(0xBE), ""},
      {deep, ""},                       // 129 values
      {full, "128"},                    // 128 values fit
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefg", ""},  // name over 31 characters
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
}

TEST_F(Expressions, VariablesAreReadAndCreated) {
  SetVariable("COUNT", "41");
  EXPECT_EQ(Eval("COUNT 1 " + Op(0xAE)), "42");
  // Reading an unknown name gives the empty text and also creates the variable, which the
  // GetVariable call below confirms. The order matters: the lookup must follow the evaluation.
  EXPECT_EQ(Eval("MISSING"), "");
  char out[8];
  EXPECT_TRUE(GetVariable("MISSING", out, sizeof out));
  EXPECT_EQ(Eval("MISSING " + Op(0x80)), "0");
}

TEST_F(Expressions, OutputIsBounded) {
  SetVariable("LONG", std::string(600, 'q').c_str());
  // 600 characters and the NUL need 601 bytes. With 600 the text is not cut short; the whole
  // result becomes empty.
  EXPECT_EQ(Eval("LONG", 601), std::string(600, 'q'));
  EXPECT_EQ(Eval("LONG", 600), "");
  // A joined text needs one byte more than a plain value: 10 characters and a NUL would take 11
  // bytes, yet 11 gives the empty result and 12 is enough.
  EXPECT_EQ(Eval("\"abcdef\" \"ghij\" " + Op(0xA7), 12), "abcdefghij");
  EXPECT_EQ(Eval("\"abcdef\" \"ghij\" " + Op(0xA7), 11), "");
  // The same holds for a number: -2147483648 has 11 characters, and 12 bytes are still too few.
  EXPECT_EQ(Eval("0 2147483647 " + Op(0xB0) + " 1 " + Op(0xB0), 12), "");
}

}  // namespace
