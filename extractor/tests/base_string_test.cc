/*
 * Pins down the exact text and codes that String and the exception classes produce, including
 * embedded zero bytes, positions past the end and failures without a code.
 */
#include <gtest/gtest.h>

#include "base/exception.h"
#include "base/pel_string.h"

namespace pel {
namespace {

TEST(StringTest, BuildsAndCompares) {
  String a("abc");
  String b = a + "def" + String::FromInt(-12);
  EXPECT_STREQ(b.c_str(), "abcdef-12");
  EXPECT_EQ(b.Length(), 9u);
  EXPECT_STREQ(("x" + a).c_str(), "xabc");
  EXPECT_STREQ((a + 7).c_str(), "abc7");
  // The length argument limits what is taken, so only "ab" of "abz" is compared.
  EXPECT_TRUE(String("ab", 2) == String("abz", 2));
  EXPECT_FALSE(String("ab") == String("AB"));
  String self("s");
  // Source and target are the same buffer; growing it must not lose the bytes still to be copied.
  self.Append(self);
  EXPECT_STREQ(self.c_str(), "ss");
  String embedded("a\0b", 3);
  EXPECT_EQ(embedded.Length(), 3u);
  // Equality covers the full length; a comparison that stopped at the zero byte would call these
  // equal.
  EXPECT_FALSE(embedded == String("a"));
}

TEST(StringTest, FindAndLeft) {
  String s("one/two/three");
  EXPECT_EQ(s.Find("/"), 3);
  EXPECT_EQ(s.Find("/", 4), 7);
  EXPECT_EQ(s.Find("four"), -1);
  // A start past the end counts as not found, and Left likewise cuts 99 down to the length.
  EXPECT_EQ(s.Find("o", 100), -1);
  EXPECT_STREQ(s.Left(3).c_str(), "one");
  EXPECT_STREQ(s.Left(99).c_str(), "one/two/three");
}

TEST(StringTest, QuotedForm) {
  // Quotes, slashes and tabs get a backslash in front; the tab stays a raw tab and does not become
  // the letter t.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\"b", "\"a\\\"b\""},
      {"c:/x", "\"c:\\/x\""},
      {"tab\there", "\"tab\\\there\""},
      {"end\\", "\"end\\\\\\\\\""},  // the backslash escaped, then one more pair
  };
  for (const Case& c : cases) EXPECT_STREQ(String(c.in).Quoted().c_str(), c.out) << c.in;
}

TEST(ExceptionTest, CodeAndTextForms) {
  Exception coded(kResultFileFailure);
  EXPECT_TRUE(coded.HasCode());
  EXPECT_EQ(coded.ResultCode(), 5);
  Exception text(String("broken"), String("here"));
  EXPECT_FALSE(text.HasCode());
  // A failure that never got a code must not read as success.
  EXPECT_EQ(text.ResultCode(), kResultNotPackage);
  EXPECT_STREQ(text.Text().c_str(), "    broken\n    at here");
  UserException user(String("cant find file/dir for compration"));
  // A UserException shows its message bare, without the indentation and the "at" line.
  EXPECT_STREQ(user.Text().c_str(), "cant find file/dir for compration");
  Exception copy(kResultUserAborted);
  copy.Assign(text);
  // Assign replaces the old code too: the abort code is gone, and the copy answers as the uncoded
  // failure does.
  EXPECT_EQ(copy.ResultCode(), 2);
  EXPECT_STREQ(copy.Message().c_str(), "broken");
}

}  // namespace
}  // namespace pel
