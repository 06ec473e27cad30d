#include "engine/kest/system/path_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace kest {
namespace {

// A fake file system: lower-cased full path of each entry, as either of
// its names may reach it, to its long and short names.
struct FakeTree {
  struct Entry {
    std::string longName, shortName;
  };
  std::map<std::string, Entry> entries;
  std::string cwd = "C:\\Work";

  static std::string Lower(std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
  }
  void Add(const std::string& parentLong, const std::string& parentShort, const std::string& l,
           const std::string& s) {
    for (const std::string& p : {parentLong, parentShort}) {
      entries[Lower(p + "\\" + l)] = {l, s};
      if (!s.empty()) entries[Lower(p + "\\" + s)] = {l, s};
    }
  }
  static bool Cwd(void* user, char* out, uint32_t size) {
    const std::string& cwd = static_cast<FakeTree*>(user)->cwd;
    if (cwd.size() + 1 > size) return false;
    std::memcpy(out, cwd.c_str(), cwd.size() + 1);
    return true;
  }
  static bool Find(void* user, const char* prefix, char* longName, char* shortName) {
    FakeTree* t = static_cast<FakeTree*>(user);
    auto it = t->entries.find(Lower(prefix));
    if (it == t->entries.end()) return false;
    std::strcpy(longName, it->second.longName.c_str());
    std::strcpy(shortName, it->second.shortName.c_str());
    return true;
  }
  PathLookup Lookup() { return PathLookup{Cwd, Find, this}; }
};

FakeTree Sample() {
  FakeTree t;
  t.Add("C:", "C:", "Program Files", "PROGRA~1");
  t.Add("C:\\Program Files", "C:\\PROGRA~1", "Kest Client", "KESTCL~1");
  t.Add("C:\\Program Files\\Kest Client", "C:\\PROGRA~1\\KESTCL~1", "Readme Long.txt",
        "README~1.TXT");
  t.Add("C:", "C:", "short", "");  // a name the system keeps no alternate for
  t.Add("C:\\Work", "C:\\Work", "notes.txt", "");
  t.Add("C:", "C:", "Work", "");
  t.Add("\\\\srv\\share", "\\\\srv\\share", "Long Folder", "LONGFO~1");
  t.Add("C:", "C:", "caf\xe9", "CAF~1");
  return t;
}

TEST(ConvertPathName, Table) {
  struct Case {
    const char* in;
    bool toLong;
    const char* out;
  } cases[] = {
      {"c:\\progra~1\\kestcl~1\\readme~1.txt", true,
       "C:\\Program Files\\Kest Client\\Readme Long.txt"},
      {"C:\\Program Files\\Kest Client\\Readme Long.txt", false,
       "C:\\PROGRA~1\\KESTCL~1\\README~1.TXT"},
      // The last component does not exist: the others are converted.
      {"C:\\PROGRA~1\\KESTCL~1\\new file.dll", true, "C:\\Program Files\\Kest Client\\new file.dll"},
      {"C:\\short", false, "C:\\short"},
      {"C:", true, "C:"},
      {"d:", true, "d:"},
      {"notes.txt", true, "C:\\Work\\notes.txt"},
      {"\\\\srv\\share\\longfo~1\\x", true, "\\\\srv\\share\\Long Folder\\x"},
      {"C:\\PROGRA~1\\", true, "C:\\Program Files\\"},
      {"C:\\PROGRA~1\\*.txt", true, "C:\\Program Files\\*.txt"},
      // ".." is kept; the fake tree has no entry behind it.
      {"C:\\PROGRA~1\\..\\PROGRA~1", true, "C:\\Program Files\\..\\PROGRA~1"},
      {"C:\\caf\xe9", false, "C:\\CAF~1"},
      {"C:\\CAF~1", true, "C:\\caf\xe9"},
  };
  FakeTree t = Sample();
  for (const Case& c : cases) {
    char path[kConvertPathSize];
    std::strcpy(path, c.in);
    EXPECT_TRUE(ConvertPathNameWith(path, c.toLong, t.Lookup())) << c.in;
    EXPECT_STREQ(path, c.out) << c.in;
  }
}

TEST(ConvertPathName, CurrentDirectoryTakenAsGiven) {
  FakeTree t = Sample();
  t.cwd = "C:\\caf\xe9\\";  // ends with a backslash already; no OEM pass
  char path[kConvertPathSize] = "x.txt";
  EXPECT_TRUE(ConvertPathNameWith(path, true, t.Lookup()));
  EXPECT_STREQ(path, "C:\\caf\xe9\\x.txt");
}

TEST(ConvertPathName, ResultThatDoesNotFitLeavesThePath) {
  FakeTree t = Sample();
  // Short names that grow past 255 characters in their long form.
  std::string longName(240, 'L');
  t.Add("C:", "C:", longName, "LLLLLL~1");
  std::string in = "C:\\LLLLLL~1\\" + std::string(20, 'x');
  char path[kConvertPathSize];
  std::strcpy(path, in.c_str());
  EXPECT_FALSE(ConvertPathNameWith(path, true, t.Lookup()));
  EXPECT_EQ(std::string(path), in);
  // A relative name whose current directory does not fit.
  t.cwd = "C:\\" + std::string(250, 'd');
  std::strcpy(path, "name.txt");
  EXPECT_FALSE(ConvertPathNameWith(path, true, t.Lookup()));
  EXPECT_STREQ(path, "name.txt");
}

}  // namespace
}  // namespace kest
