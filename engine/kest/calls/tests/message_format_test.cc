/*
 * Checks which marks of a pattern are filled, which stay as text, and how the result is cut.
 */
#include "engine/kest/calls/message_format.h"

#include <gtest/gtest.h>

namespace {

using kest::calls::FillPlaceholders;
using kest::calls::MessageArg;

TEST(FillPlaceholders, OnlyTheMeantPlaceholders) {
  MessageArg text = {MessageArg::kText, "X.DLL", 0};
  // 5000000000 does not fit in 32 bits, so a narrowed number would show in the output.
  MessageArg number[2] = {{MessageArg::kNumber, nullptr, 5000000000LL},
                          {MessageArg::kChar, nullptr, 'D'}};
  struct Case {
    const char* pattern;
    const MessageArg* args;
    int count;
    const char* out;
  } cases[] = {
      {"Could not load the DLL library %s.", &text, 1, "Could not load the DLL library X.DLL."},
      {"%s %s %n %x", &text, 1, "X.DLL %s %n %x"},  // a second %s stays as text
      {"100%% %d", &text, 1, "100% %d"},
      {"need %ld K on %c:", number, 2, "need 5000000000 K on D:"},
      {"%c then %ld", number, 2, "%c then 5000000000"},  // out of order: not filled
      {"trailing %", &text, 1, "trailing %"},
  };
  // The buffer is larger than any of the results, so a false return would report a cut that did
  // not happen.
  for (const auto& c : cases) {
    char out[128];
    EXPECT_TRUE(FillPlaceholders(out, sizeof out, c.pattern, c.args, c.count));
    EXPECT_STREQ(out, c.out) << c.pattern;
  }
}

// Sixteen bytes hold "x", 14 of the 300 "a" and the terminator; the closing "y" is dropped as
// well.
TEST(FillPlaceholders, CutToTheBuffer) {
  std::string longText(300, 'a');
  MessageArg arg = {MessageArg::kText, longText.c_str(), 0};
  char out[16];
  EXPECT_FALSE(FillPlaceholders(out, sizeof out, "x%sy", &arg, 1));
  EXPECT_EQ(std::string(out), "x" + std::string(14, 'a'));
}

}  // namespace
