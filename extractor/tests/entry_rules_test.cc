#include <gtest/gtest.h>

#include "api/progress_math.h"
#include "delta/path_check.h"

namespace pel {
namespace {

TEST(PathCheckTest, NamesAndFolders) {
  struct Case {
    const char* text;
    bool name, folder;
  } cases[] = {
      {"client.exe", true, true},
      {"/", false, true},  // the root folder line; as a name it would be absolute
      {"/a/b c/", false, true},
      {"...x", true, true},
      {"..", false, false},
      {"../x", false, false},
      {"a\\..\\..\\x", false, false},
      {"a/.. /x", false, false},
      {"a/. ./", false, false},  // the target trims it to a dot-only name
      {"C:x", false, false},
      {"/c:/", false, false},
      {"file:stream", false, false},
      {"/abs", false, true},
      {"\\abs", false, true},
      {"//server/share/", false, false},
      {"\\\\server\\", false, false},
      {"tab\there", false, false},
      // Device names, in any component, with or without an extension.
      {"aux.txt", false, false},
      {"lpt1.log", false, false},
      {"NUL", false, false},
      {"Com1", false, false},
      {"con.tar.gz", false, false},
      {"aux .txt", false, false},
      {"/a/prn/", false, false},
      {"auxiliary.txt", true, true},
      {"com10", true, true},
      {"lpt0.txt", true, true},
      {"xcon", true, true},
      // The target strips a trailing dot or blank: "x." would land as "x".
      {"x.", false, false},
      {"x ", false, false},
      {"/e /", false, false},
      {"/a./b/", false, false},
      {"/./", false, true},
      {".x", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeDeltaName(c.text), c.name) << c.text;
    EXPECT_EQ(IsSafeDeltaFolder(c.text), c.folder) << c.text;
  }
}

TEST(ProgressTest, PositionsAndCounts) {
  // The product's count 264 with 281 files: 0 first, 99 at the 264th file.
  EXPECT_EQ(ProgressPosition(0, 264), 0);
  EXPECT_EQ(ProgressPosition(263, 264), 99);
  EXPECT_EQ(ProgressPosition(264, 264), 100);
  EXPECT_EQ(ProgressPosition(280, 264), 106);
  EXPECT_EQ(ProgressPosition(5, 0), 0);
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"264", 264}, {"  +12x", 12}, {"-3", -3}, {"abc", 0}, {"", 0},
               {"99999999999", 0x7FFFFFFF}, {"-99999999999", INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(ParseCount(c.text), c.value) << c.text;
  EXPECT_EQ(ParseCount(nullptr), 0);
}

TEST(ProgressTest, ErrorTexts) {
  EXPECT_STREQ(ExtractErrorText(0), "No error");
  EXPECT_STREQ(ExtractErrorText(2), "User aborted");
  EXPECT_STREQ(ExtractErrorText(3), "Not a cabinet");
  EXPECT_STREQ(ExtractErrorText(4), "Cabinet not found");
  EXPECT_STREQ(ExtractErrorText(5), "Failure writing to target file");
  EXPECT_STREQ(ExtractErrorText(1), "Unknown error");
  EXPECT_STREQ(ExtractErrorText(-7), "Unknown error");
}

}  // namespace
}  // namespace pel
