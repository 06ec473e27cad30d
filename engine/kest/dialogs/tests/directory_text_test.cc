/*
 * Table-driven checks of the directory text helpers, from raw input to text shown in a narrow
 * control. The first tests cover input typed by a user: NormalizeDirectoryInput rewrites a
 * caller's buffer in place, and CheckPathEntry only classifies a string. The later ones cover
 * display: ShortenPathToFit also edits in place but measures through a callback, and the chooser
 * helpers split, join and combine paths into separate output buffers. Inputs for the in-place
 * functions are string literals, so the loops copy them into a writable array before the call.
 */
#include "engine/kest/dialogs/directory_text.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace kest {
namespace dialogs {
namespace {

TEST(NormalizeDirectoryInput, Table) {
  struct Case {
    const char* in;
    bool ok;
    const char* out;
  };
  // The drive letter passed below is D, and it is used only where the input names neither a drive
  // nor a server: "name" becomes "D:\name", while "E:folder" keeps E and gains the missing
  // backslash. Blanks at both ends and trailing backslashes go, so "C:\" comes out as "C:".
  const Case cases[] = {
      {"name", true, "D:\\name"},
      {"  c:\\Program Files\\App\\  ", true, "c:\\Program Files\\App"},
      {"C:\\", true, "C:"},
      {"C:", true, "C:"},
      {"C:\\a", true, "C:\\a"},
      {"E:folder", true, "E:\\folder"},
      {"\\top\\sub\\\\", true, "D:\\top\\sub"},
      {"\\\\server\\share\\dir\\ ", true, "\\\\server\\share\\dir"},
      {"x", true, "D:\\x"},
      // Nothing typed: refused, not made the drive root.
      {"", false, ""},
      {"   \\\\  ", false, "   \\\\  "},
  };
  for (const Case& c : cases) {
    char buf[256];
    strcpy(buf, c.in);
    EXPECT_EQ(NormalizeDirectoryInput(buf, sizeof buf, 'D'), c.ok) << "'" << c.in << "'";
    EXPECT_STREQ(buf, c.out) << "'" << c.in << "'";
  }
  // A result that does not fit leaves the path alone.
  char tight[8] = "abcdef";
  // "C:\abcdef" would need 9 characters and a terminator, 10 bytes against the 8 of this buffer.
  EXPECT_FALSE(NormalizeDirectoryInput(tight, sizeof tight, 'C'));
  EXPECT_STREQ(tight, "abcdef");
  std::string full(255, 'a');
  char big[256];
  strcpy(big, full.c_str());
  // 255 characters fill the buffer exactly with their terminator, so there is no room for the
  // three characters of "C:\".
  EXPECT_FALSE(NormalizeDirectoryInput(big, sizeof big, 'C'));
}

TEST(CheckPathEntry, Table) {
  struct Case {
    std::string path;
    PathEntryCheck check;
  };
  // The two long rows fix the limit: 3 + 253 = 256 characters are too long, 3 + 252 = 255 are
  // accepted. A server name without a share does not count as absolute, nor does a drive without a
  // backslash after it.
  const Case cases[] = {
      {"C:\\Program Files\\App", kPathEntryOk},
      {"\\\\server\\share\\x", kPathEntryOk},
      {"", kPathEntryEmpty},
      {"C:\\" + std::string(253, 'a'), kPathEntryTooLong},
      {"C:\\" + std::string(252, 'a'), kPathEntryOk},
      {"C:\\a:b", kPathEntryBadChar},
      {"C:\\a*", kPathEntryBadChar},
      {"C:\\a\"b", kPathEntryBadChar},
      {"C:\\a\tb", kPathEntryBadChar},
      {"relative\\dir", kPathEntryNotAbsolute},
      {"C:dir", kPathEntryNotAbsolute},
      {"\\\\server", kPathEntryNotAbsolute},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckPathEntry(c.path.c_str()), c.check) << c.path;
}

// Every character is 10 pixels wide.
int32_t FixedWidth(const char*, uint32_t length, void*) { return int32_t(length) * 10; }

TEST(ShortenPathToFit, FixedWidthMeasure) {
  struct Case {
    const char* in;
    int32_t width;
    const char* out;
    bool changed;
  };
  // At 10 pixels a character "C:\...\Product\bin" measures 180, too wide for 150 but fine for 200,
  // so the widths decide how many trailing folders survive. In the "abcdefgh" row "ab..." would
  // measure exactly 50, yet "a..." is expected: an exact fit is not used there.
  const Case cases[] = {
      {"C:\\short", 200, "C:\\short", false},
      {"C:\\Program Files\\Company\\Product\\bin", 150, "C:\\...\\bin", true},
      {"C:\\Program Files\\Company\\Product\\bin", 200, "C:\\...\\Product\\bin", true},
      // A first component of three characters is kept; the end is cut.
      {"C:\\one\\verylongname", 100, "C:\\one...", true},
      // A control narrower than four characters: the text stops at four.
      {"C:\\Program Files\\Company", 1, "C...", true},
      {"C:\\Program Files\\Company", -5, "C...", true},
      {"abcdefgh", 50, "a...", true},
      {"abcd", 0, "abcd", false},
  };
  for (const Case& c : cases) {
    char buf[256];
    strcpy(buf, c.in);
    EXPECT_EQ(ShortenPathToFit(buf, sizeof buf, c.width, FixedWidth, nullptr), c.changed) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in << " in " << c.width;
  }
  // A text beyond 255 characters is worked on as its first 255.
  std::string longText = "C:\\" + std::string(300, 'x');
  char buf[400];
  strcpy(buf, longText.c_str());
  ShortenPathToFit(buf, sizeof buf, 100, FixedWidth, nullptr);
  // Ten characters would already measure the full 100 pixels.
  EXPECT_LT(strlen(buf), 10u);
}

TEST(ChooserText, EditAndLists) {
  struct Case {
    const char* browsed;
    const char* def;
    bool browseDefault;
    const char* edit;
  };
  // The flag browseDefault matters for a sub-folder: with it set, "C:\Apps\Tools" is shown alone,
  // without "Client" added. At a drive root it makes no difference. In the last row the default
  // has no backslash, and only the name after its drive is appended.
  const Case cases[] = {
      // Browsing the parent of the default shows the whole default.
      {"C:\\Apps", "C:\\Apps\\Client", false, "C:\\Apps\\Client"},
      // A sub-folder of the parent: that folder and the new folder's name.
      {"C:\\Apps\\Tools", "C:\\Apps\\Client", false, "C:\\Apps\\Tools\\Client"},
      // At a drive root: the whole default without its drive.
      {"D:\\", "C:\\Apps\\Client", false, "D:\\Apps\\Client"},
      {"D:\\", "C:\\Apps\\Client", true, "D:\\Apps\\Client"},
      {"C:\\Apps\\Tools", "C:\\Apps\\Client", true, "C:\\Apps\\Tools"},
      {"C:\\Apps", "", false, "C:\\Apps"},
      {"C:\\Apps", "X:Client", false, "C:\\Apps\\Client"},
  };
  for (const Case& c : cases) {
    char out[256];
    // An assertion that ends the test, because out is uninitialized and must not be compared after
    // a failed call.
    ASSERT_TRUE(ChooserEditText(c.browsed, c.def, c.browseDefault, out, sizeof out));
    EXPECT_STREQ(out, c.edit) << c.browsed << " + " << c.def;
  }
  char tiny[8];
  EXPECT_FALSE(ChooserEditText("C:\\Apps", "C:\\Apps\\Client", false, tiny, sizeof tiny));

  char name[32] = "PROGRAM FILES";
  // Only a name wholly in capitals is lowered; the mixed-case name below stays as it is.
  FolderDisplayName(name);
  EXPECT_STREQ(name, "program files");
  strcpy(name, "Program Files");
  FolderDisplayName(name);
  EXPECT_STREQ(name, "Program Files");

  char parent[64];
  ASSERT_TRUE(ParentOfDefault("C:\\Apps\\Client", parent, sizeof parent));
  EXPECT_STREQ(parent, "C:\\Apps");
  // The parent of a first-level folder keeps its backslash, "C:\" and not "C:".
  ASSERT_TRUE(ParentOfDefault("C:\\Client", parent, sizeof parent));
  EXPECT_STREQ(parent, "C:\\");

  const char* browsed = "C:\\Apps\\Tools\\Bin";
  EXPECT_EQ(PathComponentCount(browsed), 4);
  EXPECT_EQ(PathComponentCount("C:\\"), 1);
  // The root component carries its own backslash, so joining must not add another after it.
  const char* expect[] = {"C:\\", "Apps", "Tools", "Bin"};
  for (int i = 0; i < 4; ++i) {
    char part[64];
    ASSERT_TRUE(PathComponent(browsed, i, part, sizeof part));
    EXPECT_STREQ(part, expect[i]);
  }
  char part[64];
  EXPECT_FALSE(PathComponent(browsed, 4, part, sizeof part));
  char joined[64];
  // The number is the index of the last component to join, not a count: 2 joins three parts, and 0
  // gives the root alone.
  ASSERT_TRUE(JoinComponents(expect, 2, joined, sizeof joined));
  EXPECT_STREQ(joined, "C:\\Apps\\Tools");
  ASSERT_TRUE(JoinComponents(expect, 0, joined, sizeof joined));
  EXPECT_STREQ(joined, "C:\\");
}

}  // namespace
}  // namespace dialogs
}  // namespace kest
