/*
 * Checks the bounded string at its limits: text that overflows is cut but stays terminated, and
 * numbers come out as printf would write them.
 */
#include "engine/contract/bounded_string.h"

#include <gtest/gtest.h>

#include <climits>

namespace contract {
namespace {

TEST(BoundedString, AppendReportsAndCutsOverflow) {
  BoundedString<6> s;
  EXPECT_EQ(s.capacity(), 5u);
  EXPECT_TRUE(s.Append("abc"));
  // Two places are left, so d and e are kept although the call reports false.
  EXPECT_FALSE(s.Append("defg"));
  EXPECT_STREQ(s.c_str(), "abcde");
  EXPECT_EQ(s.length(), 5u);
  EXPECT_FALSE(s.AppendChar('x'));
  EXPECT_STREQ(s.c_str(), "abcde");
  s.Truncate(2);
  // Stopping at n is no cut, so this returns true.
  EXPECT_TRUE(s.AppendN("xyz", 2));
  EXPECT_STREQ(s.c_str(), "abxy");
  EXPECT_TRUE(s.Assign(""));
  EXPECT_TRUE(s.empty());
}

TEST(BoundedString, NumbersFormatLikePrintf) {
  struct Case {
    int32_t v;
    uint32_t width;
    const char* text;
  } cases[] = {{0, 2, "00"},   {5, 2, "05"},    {12, 2, "12"},
               {-2, 2, "-2"},  {-12, 2, "-12"}, {INT32_MIN, 1, "-2147483648"},
               {518, 1, "518"}};
  for (const Case& c : cases) {
    BoundedString<16> s;
    EXPECT_TRUE(s.AppendSigned(c.v, c.width));
    EXPECT_STREQ(s.c_str(), c.text) << c.v;
  }
  // The texts below need 7 + 1 + 1 + 1 + 6 = 16 characters, exactly the capacity.
  BoundedString<17> h;
  EXPECT_TRUE(h.AppendHex(0x5f3a0c1u));
  EXPECT_TRUE(h.AppendChar(' '));
  EXPECT_TRUE(h.AppendHex(0, true));
  EXPECT_TRUE(h.AppendChar(' '));
  EXPECT_TRUE(h.AppendHex(0xABCDEFu, true));
  EXPECT_STREQ(h.c_str(), "5f3a0c1 0 ABCDEF");
  BoundedString<3> small;
  // Digits go in from the highest down, so 12 remains of 1234.
  EXPECT_FALSE(small.AppendUnsigned(1234));
  EXPECT_STREQ(small.c_str(), "12");
}

}  // namespace
}  // namespace contract
