/*
 * Checks the path text helpers and the folder and file operations against real files in a
 * temporary directory. The text cases compare exact strings, while the folder tests build a small
 * tree, run one operation and look at what is left on disk. Failures come in two forms that
 * callers must tell apart: some calls answer false or 0, others throw an Exception.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/file_ops.h"
#include "base/scan_folder.h"
#include "test_dir.h"

namespace pel {
namespace {

using peltest::TestDir;
using peltest::WriteFile;

TEST(PathTextTest, Separators) {
  // DirOf keeps everything through the last separator but ends it with "/", so "a/b\c" gives
  // "a/b/", and a bare name gives "./". CollapseSeparators keeps the first character of each run:
  // "mid\/end" becomes "mid\end". NormalizeSeparators also turns "/" into "\" and drops separators
  // at both ends.
  struct Case {
    const char* in;
    const char* dirOf;
    const char* collapsed;
    const char* normalized;
  } cases[] = {
      {"name", "./", "name", "name"},
      {"a/b\\c", "a/b/", "a/b\\c", "a\\b\\c"},
      {"C:\\\\x//y", "C:\\\\x//", "C:\\x/y", "C:\\x\\y"},
      {"/lead//mid\\/end/", "/lead//mid\\/end/", "/lead/mid\\end/", "lead\\mid\\end"},
      {"", "./", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(DirOf(c.in).c_str(), c.dirOf) << c.in;
    EXPECT_STREQ(CollapseSeparators(c.in).c_str(), c.collapsed) << c.in;
    // NormalizeSeparators takes a writable buffer, so it gets a copy instead of the string
    // literal.
    std::string buf(c.in);
    EXPECT_STREQ(NormalizeSeparators(&buf[0]), c.normalized) << c.in;
  }
}

TEST(FolderTest, ClearFolderFilesKeepsSubFolders) {
  TestDir dir;
  std::string f = dir / "f";
  MakeDirs((f + "/sub").c_str());
  WriteFile(f + "/a", "1");
  WriteFile(f + "/b", "2");
  WriteFile(f + "/sub/c", "3");
  // The result tells whether the folder itself went. Here "sub" holds it in place, so the answer
  // is false although "a" and "b" were deleted.
  EXPECT_FALSE(ClearFolderFiles(f.c_str(), true));
  EXPECT_FALSE(peltest::FileExists(f + "/a"));
  EXPECT_FALSE(peltest::FileExists(f + "/b"));
  EXPECT_TRUE(peltest::FileExists(f + "/sub/c"));
  std::filesystem::remove_all(f + "/sub");
  EXPECT_TRUE(ClearFolderFiles(f.c_str(), true));
  EXPECT_FALSE(peltest::FileExists(f));
  EXPECT_FALSE(ClearFolderFiles((dir / "missing").c_str(), true));
}

// Every level of the path exists afterwards, whichever levels were there;
// a file in the way is left as it is.
TEST(FolderTest, MakeDirsFromAnyStart) {
  TestDir dir;
  WriteFile(dir / "file", "kept");
  // The rows share one directory and depend on their order: the second needs the levels made by
  // the first, and "a/b/d" adds a single level to them.
  struct Case {
    const char* path;
    bool made;
  } cases[] = {
      {"a/b/c/", true},   // no level there
      {"a/b/c/", true},   // all there
      {"a/b/d", true},    // one new level
      {"a\\e//f/", true},  // mixed and doubled separators, two new levels
      {"file", false},    // a file of that name
      {"file/sub/", false},
  };
  for (const Case& c : cases) {
    String path = String(dir.path().c_str()) + "/" + c.path;
    MakeDirs(path);
    bool folder = false;
    // Both conditions are needed: "file" exists but is no folder, while "file/sub/" does not exist
    // at all.
    EXPECT_EQ(PathExists(path, &folder) && folder, c.made) << c.path;
  }
  EXPECT_EQ(peltest::ReadFile(dir / "file"), "kept");
}

TEST(FolderTest, MakeDirsAndCopies) {
  TestDir dir;
  String deep = String(dir.path().c_str()) + "/x\\y//z/";
  MakeDirs(deep);
  bool folder = false;
  EXPECT_TRUE(PathExists(deep, &folder));
  EXPECT_TRUE(folder);
  WriteFile(dir / "src", "payload");
  String src = (dir / "src").c_str();
  // Copying a file onto itself is refused with false, not an exception, and must leave the content
  // whole for the copy that follows.
  EXPECT_FALSE(CopyFilePath(src, src));
  EXPECT_TRUE(CopyFilePath(src, (dir / "x/y/z/copy").c_str()));
  EXPECT_EQ(peltest::ReadFile(dir / "x/y/z/copy"), "payload");
  try {
    CopyFilePath((dir / "nothing").c_str(), (dir / "copy2").c_str());
    FAIL() << "a failed copy must raise";
  } catch (const Exception& e) {
    EXPECT_EQ(e.ResultCode(), kResultFileFailure);
  }
  EXPECT_EQ(FileSize(src), 7u);
  // A missing file has size 0, so FileSize alone cannot tell it from an empty one.
  EXPECT_EQ(FileSize((dir / "nothing").c_str()), 0u);
  EXPECT_THROW(OpenReadOrThrow((dir / "nothing").c_str()), Exception);
}

TEST(FolderTest, ScanFolderRecursesOnRequest) {
  TestDir dir;
  MakeDirs((dir / "t/sub/deeper").c_str());
  WriteFile(dir / "t/one", "1");
  WriteFile(dir / "t/sub/two", "2");
  WriteFile(dir / "t/sub/deeper/three", "3");
  for (bool recurse : {true, false}) {
    StringList names, folders;
    ScanFolder((dir / "t").c_str(), &names, &folders, recurse);
    std::vector<std::string> got;
    // The two lists run in parallel: entry i of folders, which ends in a separator, belongs to
    // entry i of names. Cutting off the test directory leaves text such as "/t/sub/two".
    for (uint32_t i = 0; i < names.Count(); ++i)
      got.push_back(std::string(folders[i].c_str()).substr(dir.path().size()) + names[i].c_str());
    // Directory enumeration has no fixed order, so the results are sorted before the comparison.
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = {"/t/one"};
    if (recurse) want = {"/t/one", "/t/sub/deeper/three", "/t/sub/two"};
    EXPECT_EQ(got, want) << recurse;
  }
  StringList names, folders;
  // A path that names a file instead of a folder yields just that file.
  ScanFolder((dir / "t/one").c_str(), &names, &folders, true);
  ASSERT_EQ(names.Count(), 1u);
  EXPECT_STREQ(names[0].c_str(), "one");
  EXPECT_EQ(CompareNoCase("ABC", "abd") < 0, true);
  EXPECT_EQ(CompareNoCase("Abc", "aBC"), 0);
}

}  // namespace
}  // namespace pel
