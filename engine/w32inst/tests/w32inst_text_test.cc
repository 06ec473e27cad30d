/*
 * Feeds the text half of the helpers with literal fields and compares the parsed records, built
 * names and registry keys. Records are joined with the 0x7F separator by Fields and taken apart by
 * the parsers, while InSet replaces the disk with a set of paths for the functions that ask
 * whether a file exists. Much of the table data sits right at a buffer limit, because a text that
 * does not fit has to be refused and not cut.
 */
#include "engine/w32inst/w32inst_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace w32inst {
namespace {

// Joins the parts with 0x7F. The address test recognises the first part even when it is empty, so
// {"", "a"} still becomes a separator followed by "a" and no field moves up.
std::string Fields(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) {
    if (!s.empty() || &p != parts.begin()) s += '\x7F';
    s += p;
  }
  return s;
}

// Blanks and tabs in front are skipped, one minus sign is taken, and reading stops at the first
// character that is no digit. "- 3" gives 0 because a blank follows the sign, and "+3" gives 0
// because a plus is not accepted.
TEST(W32InstText, Numbers) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"", 0}, {"12", 12}, {" \t-7x", -7}, {"abc", 0}, {"1536", 1536}, {"- 3", 0},
               {"+3", 0}};
  for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << c.text;
}

TEST(W32InstText, LinkFieldsOfTheProductsCall) {
  LinkFields f;
  std::string text =
      Fields({"1", "C:\\Zib\\zib.exe", "C:\\M\\Zib.lnk", "", "C:\\Zib", "0", "", "", "1536"});
  ASSERT_EQ(ParseLinkFields(text.c_str(), &f), FieldsError::kNone);
  EXPECT_EQ(f.showAndFlags, 1);
  EXPECT_STREQ(f.target.c_str(), "C:\\Zib\\zib.exe");
  EXPECT_STREQ(f.shortcut.c_str(), "C:\\M\\Zib.lnk");
  EXPECT_STREQ(f.arguments.c_str(), "");
  EXPECT_STREQ(f.workingDirectory.c_str(), "C:\\Zib");
  EXPECT_EQ(f.iconIndex, 0);
  // The icon index is kept both as a number and as the text it came from.
  EXPECT_STREQ(f.iconIndexText.c_str(), "0");
  EXPECT_EQ(f.hotKey, 1536);
  // Missing trailing fields are empty and read as 0.
  LinkFields g;
  ASSERT_EQ(ParseLinkFields(Fields({"3", "t", "C:\\s.lnk"}).c_str(), &g), FieldsError::kNone);
  EXPECT_EQ(g.hotKey, 0);
  EXPECT_STREQ(g.description.c_str(), "");
}

// The target may have 519 characters and the shortcut 259. The shortcut lengths add up as 3 for
// "C:\", 252 or 253 for the name and 4 for ".lnk".
TEST(W32InstText, OverLongLinkFieldsAreRefusedNotCut) {
  struct Case {
    const char* what;
    std::string target, shortcut;
    FieldsError error;
  } cases[] = {
      {"target of 519", std::string(519, 't'), "C:\\a.lnk", FieldsError::kNone},
      {"target of 520", std::string(520, 't'), "C:\\a.lnk", FieldsError::kFieldTooLong},
      {"shortcut of 259", "t", "C:\\" + std::string(252, 's') + ".lnk", FieldsError::kNone},
      {"shortcut of 260", "t", "C:\\" + std::string(253, 's') + ".lnk",
       FieldsError::kFieldTooLong},
      {"no shortcut", "t", "", FieldsError::kNoShortcut},
  };
  for (const Case& c : cases) {
    LinkFields f;
    EXPECT_EQ(ParseLinkFields(Fields({"1", c.target, c.shortcut}).c_str(), &f), c.error)
        << c.what;
  }
  LinkFields f;
  // The arguments are the field that is too long here, and a further field follows it, so the
  // refusal is not tied to the end of the record.
  std::string longArgs = Fields({"1", "t", "C:\\a.lnk", std::string(600, 'a'), "w"});
  EXPECT_EQ(ParseLinkFields(longArgs.c_str(), &f), FieldsError::kFieldTooLong);
}

// Bit 0x80 is apart from the show command: 0x83 leaves 3, and 0x80 leaves 0, which reads as 1 like
// the value 8 that has no command of its own.
TEST(W32InstText, ShowCommand) {
  struct Case {
    int32_t field, show;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}, {7, 7}, {8, 1}, {0x83, 3}, {0x80, 1}};
  for (const Case& c : cases) EXPECT_EQ(ShowCommandOf(c.field), c.show) << c.field;
}

TEST(W32InstText, AppShortcutTarget) {
  LinkText out;
  ASSERT_TRUE(AppShortcutTarget("Zib", "C:\\Zib\\zib.exe", &out));
  EXPECT_STREQ(out.c_str(), "::{9db1186f-40df-11d1-aa8c-00c04fb67863}:Zib::C:\\Zib\\zib.exe");
  // The prefix with "Zib" takes 46 characters, so a target of 500 would need 546.
  EXPECT_FALSE(AppShortcutTarget("Zib", std::string(500, 'x').c_str(), &out));
}

// Stands in for the disk check; `user` must point to a std::set of paths. The comparison is exact,
// including case.
bool InSet(const char* path, void* user) {
  return static_cast<std::set<std::string>*>(user)->count(path) != 0;
}

// The first choice is the shortcut's own name in the backup folder. When that is taken, a number
// from 001 on replaces the extension, which starts at the last dot of the file name; a dot in the
// folder does not count.
TEST(W32InstText, BackupNames) {
  struct Case {
    const char* what;
    const char* dir;
    const char* shortcut;
    std::set<std::string> taken;
    bool ok;
    const char* name;
  } cases[] = {
      {"free", "C:\\bak", "C:\\M\\Zib.lnk", {}, true, "C:\\bak\\Zib.lnk"},
      {"taken once", "C:\\bak", "C:\\M\\Zib.lnk", {"C:\\bak\\Zib.lnk"}, true, "C:\\bak\\Zib.001"},
      {"taken twice",
       "C:\\bak",
       "C:\\M\\Zib.lnk",
       {"C:\\bak\\Zib.lnk", "C:\\bak\\Zib.001"},
       true,
       "C:\\bak\\Zib.002"},
      {"no extension", "C:\\bak", "C:\\M\\Zib", {"C:\\bak\\Zib"}, true, "C:\\bak\\Zib.001"},
      {"dot only in the folder",
       "C:\\b.k",
       "C:\\M\\Zib",
       {"C:\\b.k\\Zib"},
       true,
       "C:\\b.k\\Zib.001"},
      {"two dots", "C:\\bak", "C:\\M\\a.b.lnk", {"C:\\bak\\a.b.lnk"}, true, "C:\\bak\\a.b.001"},
  };
  for (const Case& c : cases) {
    PathText out;
    // The callback takes a plain void pointer, so it needs a copy that is not const.
    std::set<std::string> taken = c.taken;
    EXPECT_EQ(MakeBackupName(c.dir, c.shortcut, InSet, &taken, &out), c.ok) << c.what;
    EXPECT_STREQ(out.c_str(), c.name) << c.what;
  }
  // Every number taken: no backup.
  std::set<std::string> all = {"C:\\bak\\Zib.lnk"};
  for (int n = 1; n <= 999; ++n) {
    char buf[32];
    snprintf(buf, sizeof buf, "C:\\bak\\Zib.%03d", n);
    all.insert(buf);
  }
  PathText out;
  EXPECT_FALSE(MakeBackupName("C:\\bak", "C:\\M\\Zib.lnk", InSet, &all, &out));
  // With only the last number free, the search has to run through all the others to find it.
  all.erase("C:\\bak\\Zib.999");
  EXPECT_TRUE(MakeBackupName("C:\\bak", "C:\\M\\Zib.lnk", InSet, &all, &out));
  EXPECT_STREQ(out.c_str(), "C:\\bak\\Zib.999");
  // A name that does not fit is no backup.
  std::set<std::string> none;
  // Folder, backslash and "Zib.lnk" come to 263 characters.
  EXPECT_FALSE(MakeBackupName(std::string(255, 'd').c_str(), "C:\\M\\Zib.lnk", InSet, &none,
                              &out));
}

// The profile folder is what stands before the last backslash, with that backslash kept. A
// shortcut below it, compared without regard to case, gets a key from the rest of its path. The
// backslashes in that rest become slashes, since a backslash would start a new registry subkey.
TEST(W32InstText, PerUserKey) {
  PathText profile;
  ASSERT_TRUE(ProfileFolderOf("C:\\users\\ann\\Start Menu", &profile));
  EXPECT_STREQ(profile.c_str(), "C:\\users\\ann\\");
  EXPECT_FALSE(ProfileFolderOf("nothing", &profile));
  struct Case {
    const char* shortcut;
    bool inside;
    const char* key;
  } cases[] = {
      {"c:\\Users\\ANN\\Start Menu\\Programs\\Zib.lnk", true,
       "Software\\Kest Solutions\\PUXUser\\pid\\Icons\\Start Menu/Programs/Zib.lnk"},
      {"C:\\users\\ann\\Desktop\\Zib.lnk", true,
       "Software\\Kest Solutions\\PUXUser\\pid\\Icons\\Desktop/Zib.lnk"},
      {"C:\\users\\bob\\Desktop\\Zib.lnk", false, ""},
      {"D:\\Zib.lnk", false, ""},
  };
  for (const Case& c : cases) {
    contract::BoundedString<1024> key;
    EXPECT_EQ(PerUserLinkKey("pid", "C:\\users\\ann\\", c.shortcut, &key), c.inside)
        << c.shortcut;
    EXPECT_STREQ(key.c_str(), c.key) << c.shortcut;
  }
}

TEST(W32InstText, ServiceFields) {
  ServiceFields f;
  std::string text = Fields({"svc", "C:\\a b\\s.exe", "", "pw", "16", "3", "1", "Svc Name"});
  ASSERT_EQ(ParseServiceFields(text.c_str(), &f), FieldsError::kNone);
  EXPECT_STREQ(f.name.c_str(), "svc");
  EXPECT_STREQ(f.password.c_str(), "pw");
  EXPECT_EQ(f.serviceType, 16);
  EXPECT_EQ(f.startType, 3);
  EXPECT_EQ(f.errorControl, 1);
  EXPECT_STREQ(f.displayName.c_str(), "Svc Name");
  // A name of 256 characters is one too many for a field whose buffer also holds a terminator.
  EXPECT_EQ(ParseServiceFields(Fields({std::string(256, 'n')}).c_str(), &f),
            FieldsError::kFieldTooLong);
}

// Quotes are added only when the whole text names an existing file and holds a blank. Text that is
// quoted already, has arguments or names no file comes back unchanged, and that still counts as
// success.
TEST(W32InstText, ServicePathQuoting) {
  std::set<std::string> files = {"C:\\Program Files\\s.exe", "C:\\s.exe"};
  struct Case {
    const char* path;
    const char* result;
  } cases[] = {
      {"C:\\Program Files\\s.exe", "\"C:\\Program Files\\s.exe\""},
      {"\"C:\\Program Files\\s.exe\"", "\"C:\\Program Files\\s.exe\""},
      {"C:\\s.exe", "C:\\s.exe"},
      {"C:\\s.exe -k run", "C:\\s.exe -k run"},  // a command line, not one file
      {"C:\\No Such\\s.exe", "C:\\No Such\\s.exe"},
  };
  for (const Case& c : cases) {
    ServiceText out;
    EXPECT_TRUE(QuoteServicePath(c.path, InSet, &files, &out)) << c.path;
    EXPECT_STREQ(out.c_str(), c.result) << c.path;
  }
  // The path has 255 characters and exists, so it needs quotes, and the 257 characters that result
  // do not fit.
  std::string longPath = "C:\\" + std::string(250, 'a') + " b";
  files.insert(longPath);
  ServiceText out;
  EXPECT_FALSE(QuoteServicePath(longPath.c_str(), InSet, &files, &out));
}

// The second argument selects the older system, where each common folder gets the number of the
// user's own: "Common Desktop" is 0x19 on one and 0x10 on the other. Case does not matter, and -1
// marks an unknown name.
TEST(W32InstText, SpecialFolders) {
  struct Case {
    const char* name;
    int32_t nt, w9x;
  } cases[] = {{"StartUp", 7, 7},           {"desktop", 0x10, 0x10},
               {"Start Menu", 0x0B, 0x0B},  {"PROGRAMS", 2, 2},
               {"Common Startup", 0x18, 7}, {"Common Desktop", 0x19, 0x10},
               {"Common Start Menu", 0x16, 0x0B}, {"Common Programs", 0x17, 2},
               {"Favorites", -1, -1},       {"", -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(SpecialFolderId(c.name, false), c.nt) << c.name;
    EXPECT_EQ(SpecialFolderId(c.name, true), c.w9x) << c.name;
  }
}

}  // namespace
}  // namespace w32inst
