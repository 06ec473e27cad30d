#include "engine/kest/builtins/drive_search.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kest {
namespace builtins {
namespace {

// A tree in memory: each directory lists its entries; a link is a
// directory whose identity is another's.
class TreeWalker : public DirectoryWalker {
 public:
  struct Node {
    std::vector<DirEntry> entries;
    DirIdentity id;
  };
  void Dir(const std::string& path, uint64_t index) { nodes[path].id = {7, index}; }
  void File(const std::string& dir, const std::string& name) { nodes[dir].entries.push_back({name, false, false}); }
  void Sub(const std::string& dir, const std::string& name, uint64_t index, bool reparse = false) {
    nodes[dir].entries.push_back({name, true, reparse});
    Dir(dir + "\\" + name, index);
  }
  void List(const std::string& pattern, std::vector<DirEntry>* out) override {
    ++lists;
    size_t slash = pattern.rfind('\\');
    std::string dir = pattern.substr(0, slash), name = pattern.substr(slash + 1);
    auto it = nodes.find(dir);
    if (it == nodes.end()) return;
    for (const DirEntry& e : it->second.entries)
      if (name == "*.*" || e.name == name) out->push_back(e);
  }
  bool Identify(const std::string& directory, DirIdentity* out) override {
    std::string d = directory;
    if (d.size() == 3 && d[2] == '\\') d.pop_back();
    auto it = nodes.find(d);
    if (it == nodes.end()) return false;
    *out = it->second.id;
    return true;
  }
  bool PumpAndCancelled() override { return ++pumps > cancelAfter; }
  std::map<std::string, Node> nodes;
  int lists = 0, pumps = 0, cancelAfter = 1 << 30;
};

// C: holds a.txt; C:\D holds a.txt and E; C:\D\E holds a.txt; C:\D\UP and
// C:\D\E\UP lead back to C:\D (links to the parent); C:\J is a junction.
void Loops(TreeWalker& w) {
  w.Dir("C:", 1);
  w.File("C:", "a.txt");
  w.Sub("C:", "D", 2);
  w.File("C:\\D", "a.txt");
  w.Sub("C:\\D", "E", 3);
  w.Sub("C:\\D", "UP", 2);
  w.File("C:\\D\\E", "a.txt");
  w.Sub("C:\\D\\E", "UP", 2);
  w.Sub("C:", "J", 9, true);
  w.File("C:\\J", "a.txt");
  w.Sub("C:", ".hidden", 10);
  w.File("C:\\.hidden", "a.txt");
}

TEST(DriveSearch, TreesWithLinksDepthsAndModes) {
  struct Case {
    const char* name;
    SearchOptions options;
    std::string want;
  } cases[] = {
      {"first", {false, false, 0}, "C:\\a.txt"},
      {"every", {false, true, 0}, "C:\\a.txt\r\nC:\\D\\a.txt\r\nC:\\D\\E\\a.txt"},
      {"roots only", {false, true, 1}, "C:\\a.txt"},
      {"two levels", {false, true, 2}, "C:\\a.txt\r\nC:\\D\\a.txt"},
      {"directories", {true, true, 0}, "C:\r\nC:\\D\r\nC:\\D\\E"},
  };
  for (const Case& c : cases) {
    TreeWalker w;
    Loops(w);
    std::string list;
    EXPECT_TRUE(SearchDrivesForFile(w, "C:", "a.txt", c.options, &list)) << c.name;
    EXPECT_EQ(list, c.want) << c.name;
    EXPECT_LT(w.lists, 20) << c.name;  // the links were never followed
  }
  // Nothing in the root: the first match deeper down.
  TreeWalker w;
  Loops(w);
  w.nodes["C:"].entries.erase(w.nodes["C:"].entries.begin());
  std::string list;
  SearchDrivesForFile(w, "C:", "a.txt", {false, false, 0}, &list);
  EXPECT_EQ(list, "C:\\D\\a.txt");
}

TEST(DriveSearch, BoundsAndCancel) {
  // Paths over 255 characters are passed over, shorter ones kept.
  TreeWalker w;
  w.Dir("C:", 1);
  std::string deep = std::string(240, 'd');
  w.Sub("C:", deep, 2);
  w.File("C:\\" + deep, "name.txt");
  w.File("C:\\" + deep, std::string(20, 'n'));
  w.File("C:\\" + deep, "n");
  std::string list;
  SearchDrivesForFile(w, "C:", "name.txt", {false, true, 0}, &list);
  EXPECT_EQ(list, "C:\\" + deep + "\\name.txt");

  // An entry is added only when it fits the list whole.
  TreeWalker big;
  big.Dir("C:", 1);
  std::string item = std::string(250, 'x');
  for (int i = 0; i < 300; ++i) big.File("C:", item);
  std::string full;
  SearchDrivesForFile(big, "C:", item, {false, true, 0}, &full);
  EXPECT_LE(full.size(), kSearchListLimit);
  EXPECT_GT(full.size() + 2 + 253, kSearchListLimit);
  EXPECT_EQ(full.size() % 255, 253u);  // whole entries only

  std::string nearlyFull(61183, 'x');
  TreeWalker one;
  one.Dir("C:", 1);
  one.File("C:", std::string(256, 'y'));  // "C:\" + 256 = 259 characters, too long anyway
  one.File("C:", std::string(200, 'z'));
  std::string l = nearlyFull;
  SearchDrivesForFile(one, "C:", std::string(200, 'z'), {false, true, 0}, &l);
  EXPECT_EQ(l.size(), 61183u + 2 + 203);
  l = std::string(61300, 'x');
  SearchDrivesForFile(one, "C:", std::string(200, 'z'), {false, true, 0}, &l);
  EXPECT_EQ(l.size(), 61300u);

  // A cancel stops the walk between directories.
  TreeWalker c;
  Loops(c);
  c.cancelAfter = 1;
  std::string cl;
  EXPECT_FALSE(SearchDrivesForFile(c, "C:", "a.txt", {false, true, 0}, &cl));
  EXPECT_EQ(cl, "C:\\a.txt");
}

}  // namespace
}  // namespace builtins
}  // namespace kest
