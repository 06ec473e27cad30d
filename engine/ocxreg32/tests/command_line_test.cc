/*
 * Runs the command-line reader over quoted, unquoted and incomplete lines, then over lines at the
 * limit of its buffer, and finally checks the folder length. The expected path doubles as the
 * expected verdict: a null one means the call must return false and leave the path null.
 */
#include "engine/ocxreg32/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace ocxreg32 {
namespace {

TEST(OcxReg32CommandLine, FilePath) {
  struct Case {
    const char* line;
    const char* path;  // null: refused
  } cases[] = {
      {"\"C:\\Temp\\QMJ1.tmp\" C:\\Program Files\\Zib\\a.ocx", "C:\\Program Files\\Zib\\a.ocx"},
      {"C:\\Temp\\ocx.exe C:\\a.dll", "C:\\a.dll"},
      {"ocx.exe    \t C:\\a b.dll", "C:\\a b.dll"},
      {"\"C:\\x y\\ocx.exe\"tail C:\\a.dll", "C:\\a.dll"},  // on to the next blank
      {"\"C:\\x y\\ocx.exe\" \"C:\\q.dll\"", "\"C:\\q.dll\""},  // kept as it stands
      {"\"C:\\unclosed C:\\a.dll", nullptr},
      {"ocx.exe", nullptr},
      {"ocx.exe   ", nullptr},
      {"\"C:\\x y\\ocx.exe\"", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    CommandLine copy;
    const char* path = nullptr;
    EXPECT_EQ(FilePathOf(c.line, &copy, &path), c.path != nullptr) << c.line;
    if (c.path) {
      ASSERT_NE(path, nullptr) << c.line;
      EXPECT_STREQ(path, c.path) << c.line;
    } else {
      EXPECT_EQ(path, nullptr) << c.line;
    }
  }
}

TEST(OcxReg32CommandLine, OverLongLineIsRefused) {
  CommandLine copy;
  const char* path = nullptr;
  // "o.exe C:\" has 9 characters, so 502 more make 511, the longest text that fits 512 bytes with
  // its terminator.
  std::string fits = "o.exe C:\\" + std::string(511 - 9, 'a');
  ASSERT_EQ(fits.size(), 511u);
  EXPECT_TRUE(FilePathOf(fits.c_str(), &copy, &path));
  std::string over = fits + "b";
  EXPECT_FALSE(FilePathOf(over.c_str(), &copy, &path));
  // The successful call above left a pointer here, so null proves that a refusal clears it.
  EXPECT_EQ(path, nullptr);
}

TEST(OcxReg32CommandLine, Folder) {
  // The last backslash is at index 4, and the length leaves it out: "C:\a".
  EXPECT_EQ(FolderLength("C:\\a\\b.dll"), 4u);
  EXPECT_EQ(FolderLength("b.dll"), 0u);
  EXPECT_EQ(FolderLength("\\b.dll"), 0u);
}

}  // namespace
}  // namespace ocxreg32
