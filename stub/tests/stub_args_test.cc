// The stub's command line: switches, the launcher's 0x7F part and its bounds.
#include "stub/stub_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the buffer together with the result, so strings in the result that point into the buffer
// stay valid as long as the Parsed object does.
struct Parsed {
  ArgsError error;
  StubArguments a;
  std::vector<char> text;  // the parsed buffer; moves keep its address
};

// Parses a writable, terminated copy of args. The offset limit is 2147483647 - 14848 = 2147468799,
// so that adding a stub of 14848 bytes still fits in an int32_t; the refusal table below tests
// both sides of it.
Parsed Parse(const std::string& args, size_t maxPath = 255) {
  Parsed p;
  p.text.assign(args.begin(), args.end());
  p.text.push_back(0);
  p.error = ParseStubArguments(p.text.data(), 0x7FFFFFFF - 14848, maxPath, &p.a);
  return p;
}

// The table shows that letter case is ignored and that a switch matches by its beginning:
// "/Silent" counts as /S and "/M45" as /M4, while "/M" is too short and "S" lacks the slash. In
// "/S /M4" the second switch has no effect.
TEST(StubArgsTest, SwitchesComeOnlyFromTheFirstArgument) {
  struct Case {
    const char* args;
    bool silent, showAtOnce;
  };
  const Case cases[] = {
      {"/S", true, false},         {"/s /x", true, false},   {"/M4", false, true},
      {"/m4 /S", false, true},     {"/S /M4", true, false},  {"/M /S", false, false},
      {"x /S", false, false},      {"", false, false},       {"/Silent", true, false},
      {"S", false, false},         {"/M45", false, true},    {"/", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Parsed p = Parse(c.args);
    ASSERT_EQ(p.error, ArgsError::kNone);
    EXPECT_EQ(p.a.silent, c.silent);
    EXPECT_EQ(p.a.showAtOnce, c.showAtOnce);
    EXPECT_STREQ(p.a.userArgs, c.args);  // the engine sees the switches too
    EXPECT_FALSE(p.a.fromLauncher);
    EXPECT_EQ(p.a.packagePath, nullptr);
  }
}

// The literals are split after \x7F because a hex escape takes in all the hex digits that follow
// it; "\x7F4736" would be one oversized character.
TEST(StubArgsTest, LauncherPartGivesOffsetAndPackagePath) {
  const std::string launcherForm = "/S\x7F" "4736 C:\\SETUP.EXE";
  const std::string noArgs = "\x7F" "32768 C:\\A B\\SETUP.EXE";
  const std::string typedMarker = "a \x7F b\x7F" "0 P";
  Parsed p = Parse(launcherForm);
  ASSERT_EQ(p.error, ArgsError::kNone);
  EXPECT_STREQ(p.a.userArgs, "/S");
  EXPECT_TRUE(p.a.silent);
  EXPECT_EQ(p.a.imageOffset, 4736);
  EXPECT_STREQ(p.a.packagePath, "C:\\SETUP.EXE");

  p = Parse(noArgs);
  ASSERT_EQ(p.error, ArgsError::kNone);
  EXPECT_STREQ(p.a.userArgs, "");
  EXPECT_EQ(p.a.imageOffset, 32768);
  EXPECT_STREQ(p.a.packagePath, "C:\\A B\\SETUP.EXE");

  // The first 0x7F is the marker, even one that the user typed.
  p = Parse(typedMarker);
  // The text after that marker begins with a blank instead of a digit, so the offset is refused.
  // The user's part in front of it is set all the same.
  EXPECT_EQ(p.error, ArgsError::kBadOffset);
  EXPECT_STREQ(p.a.userArgs, "a ");
}

// Each limit is tested from both sides: a path of 256 characters fails against the default maximum
// of 255 and the same path less one character passes, as do the two offsets around 2147468799.
TEST(StubArgsTest, MalformedLauncherPartIsRefused) {
  struct Case {
    std::string args;
    ArgsError error;
  };
  const std::string longPath(256, 'p');
  const Case cases[] = {
      {"\x7F", ArgsError::kBadOffset},
      {"\x7F C:\\X", ArgsError::kBadOffset},
      {"\x7F" "12a C:\\X", ArgsError::kBadOffset},
      {"\x7F" "-5 C:\\X", ArgsError::kBadOffset},
      {"\x7F" "0x10 C:\\X", ArgsError::kBadOffset},
      {"\x7F" "99999999999 C:\\X", ArgsError::kBadOffset},
      {"\x7F" "2147468800 C:\\X", ArgsError::kBadOffset},  // offset + stub size overflows
      {"\x7F" "4736", ArgsError::kNoPackagePath},
      {"\x7F" "4736 ", ArgsError::kNoPackagePath},
      {"\x7F" "4736 " + longPath, ArgsError::kPathTooLong},
      {"\x7F" "4736 " + longPath.substr(1), ArgsError::kNone},
      {"\x7F" "2147468799 C:\\X", ArgsError::kNone},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters so that the long path doesn't fill the failure message.
    SCOPED_TRACE(c.args.substr(0, 40));
    EXPECT_EQ(Parse(c.args).error, c.error);
  }
}

}  // namespace
