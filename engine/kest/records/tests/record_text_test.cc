/*
 * Checks the text rules that records rest on, with literal inputs and no fixture, so the cases
 * need no order among them. Where a helper has many edge cases, a table pairs each input with its
 * expected result and prints the input on failure. Helpers that write into a caller's buffer are
 * also given one that is too small, to pin what they leave in it.
 */
#include "engine/kest/records/record_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kest {
namespace {

// A drive letter, a leading slash of either kind or a leading variable is enough to go without the
// prefix, so even drive-relative "c:a.ini" gets none; the empty text does get one.
TEST(IniFileNeedsWindowsFolder, OnlyBeforeATextThatIsNotAbsolute) {
  struct Case {
    const char* text;
    bool prefix;
  } cases[] = {
      {"win.ini", true},      {"sub\\app.ini", true}, {"%MAINDIR%\\a.ini", false},
      {"C:\\App\\a.ini", false}, {"c:a.ini", false},   {"\\\\srv\\share\\a.ini", false},
      {"\\a.ini", false},     {"/a.ini", false},      {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IniFileNeedsWindowsFolder(c.text), c.prefix) << c.text;
}

// Name and value are pointer and length into the text, so they are copied by length. The brackets
// keep "Key" (no value) apart from "Key=" (empty value), which gives "Key=[]".
std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> out;
  IniLine line;
  const char* p = text;
  while (NextIniLine(&p, &line)) {
    std::string s(line.name, line.nameLength);
    if (line.hasValue) s += "=[" + std::string(line.value, line.valueLength) + "]";
    out.push_back(s);
  }
  return out;
}

// CR, LF or both end a line, blank lines and lines with an empty name yield nothing, and the value
// starts after the first "=", so "x=a=b" has the value "a=b".
TEST(NextIniLine, Table) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"Key=Value", {"Key=[Value]"}},
      {"Key", {"Key"}},
      {"Key=", {"Key=[]"}},
      {"a=1\rb=2\r\n\r\nc\n", {"a=[1]", "b=[2]", "c"}},
      {"\r\n=orphan\rx=a=b", {"x=[a=b]"}},
      {"", {}},
      {"\r\r\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

TEST(CompleteProgManCommand, NtAndOthers) {
  char a[64] = "[CreateGroup(G";
  ASSERT_TRUE(CompleteProgManCommand(a, sizeof a, true, 1));
  EXPECT_STREQ(a, "[CreateGroup(G,1)]");
  char b[64] = "[CreateGroup(G";
  ASSERT_TRUE(CompleteProgManCommand(b, sizeof b, false, 1));
  EXPECT_STREQ(b, "[CreateGroup(G)]");
  char c[64] = "[AddItem(x";
  ASSERT_TRUE(CompleteProgManCommand(c, sizeof c, true, 0));
  EXPECT_STREQ(c, "[AddItem(x,0)]");
  // "[Show(" with ",1)]" and its NUL needs 11 bytes; at 8 the call fails and leaves the text as it
  // was.
  char d[8] = "[Show(";
  EXPECT_FALSE(CompleteProgManCommand(d, sizeof d, true, 1));
  EXPECT_STREQ(d, "[Show(");
}

// Dot parts are resolved before comparing, and just the exact folder matches: SYSTEM\.. is refused
// as WINDOWS, while SYSTEM\SUB and WINDOWSX pass.
TEST(IsProtectedDeleteDirectory, Guard) {
  const char* win = "C:\\WINDOWS";
  const char* sys = "C:\\WINDOWS\\SYSTEM";
  struct Case {
    const char* dir;
    bool refused;
  } cases[] = {
      {"C:\\WINDOWS\\", true},
      {"c:\\windows", true},
      {"C:\\WINDOWS\\SYSTEM\\", true},
      {"C:\\WINDOWS\\SYSTEM\\..\\", true},
      {"C:\\Program Files\\..\\", true},
      {"C:\\", true},
      {"C:", true},
      {"D:\\", true},
      {"d:/", true},
      {"\\\\srv\\share\\", true},
      {"\\\\srv\\share", true},
      {"\\\\srv\\share\\..\\", true},
      {"\\", true},
      {"relative\\dir\\", true},
      {"", true},
      {"C:/Windows/System/", true},
      {"C:\\WINDOWS\\.\\", true},
      {"C:\\WINDOWS\\SYSTEM\\SUB\\", false},
      {"C:\\WIN\\", false},
      {"C:\\WINDOWSX\\", false},
      {"D:\\App\\temp\\", false},
      {"\\\\srv\\share\\app\\", false},
      {"C:\\App\\sub\\..\\temp\\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsProtectedDeleteDirectory(c.dir, win, sys), c.refused) << c.dir;
  // Without WIN and SYS only roots are refused.
  EXPECT_FALSE(IsProtectedDeleteDirectory("C:\\WINDOWS\\", "", nullptr));
  EXPECT_TRUE(IsProtectedDeleteDirectory("E:\\", "", ""));
  // At 2004 characters the path is refused for its length alone.
  std::string deep = "C:\\" + std::string(2000, 'a') + "\\";
  EXPECT_TRUE(IsProtectedDeleteDirectory(deep.c_str(), win, sys));
}

TEST(PatternDirectoryLength, Table) {
  // The count includes the last backslash.
  EXPECT_EQ(PatternDirectoryLength("C:\\App\\temp\\*.*"), 12u);
  EXPECT_EQ(PatternDirectoryLength("\\old.dll"), 1u);
  EXPECT_EQ(PatternDirectoryLength("old.dll"), 0u);
}

TEST(WalkIntoEntry, DirectoriesButNoDotsNorReparsePoints) {
  EXPECT_TRUE(WalkIntoEntry(0x10, "sub"));
  EXPECT_TRUE(WalkIntoEntry(0x10 | 0x01 | 0x20, "sub"));
  EXPECT_FALSE(WalkIntoEntry(0x10 | 0x400, "junction"));
  EXPECT_FALSE(WalkIntoEntry(0x20, "file.txt"));
  EXPECT_FALSE(WalkIntoEntry(0x10, "."));
  EXPECT_FALSE(WalkIntoEntry(0x10, ".."));
  // Any leading dot is enough to stay out, not just the two dot entries.
  EXPECT_FALSE(WalkIntoEntry(0x10, ".hidden"));
}

TEST(Programs, ShowCommandAndCommandLine) {
  EXPECT_EQ(ExecuteShowCommand(0x01), 3);
  // With both bits set, 0x01 wins over 0x04.
  EXPECT_EQ(ExecuteShowCommand(0x05), 3);
  EXPECT_EQ(ExecuteShowCommand(0x04), 2);
  EXPECT_EQ(ExecuteShowCommand(0x02), 1);
  char out[64];
  ASSERT_TRUE(BuildCommandLine("C:\\A B\\p.exe", "-x y", out, sizeof out));
  EXPECT_STREQ(out, "\"C:\\A B\\p.exe\" -x y");
  ASSERT_TRUE(BuildCommandLine("p.exe", "", out, sizeof out));
  EXPECT_STREQ(out, "\"p.exe\"");
  char small[8];
  EXPECT_FALSE(BuildCommandLine("program.exe", "", small, sizeof small));
  EXPECT_STREQ(small, "");
}

}  // namespace
}  // namespace kest
