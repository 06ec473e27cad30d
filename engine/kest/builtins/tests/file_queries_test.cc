/*
 * Runs the file-query helpers against fixed tables and in-memory files, so no case here needs a
 * real disk. The first half feeds pure text functions: cutting names, splitting, path lists,
 * filter lists and line ends. The second half drives ReadTextFileLine, which hands out one line
 * per call and keeps its place between calls in an OpenTextFiles table, under the address the
 * caller passes as key. Each call also carries the new text for the line handed out before it, so
 * a rewrite is complete only after the call that returns 0.
 */
#include "engine/kest/builtins/file_queries.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/kest/builtins/tests/memory_files.h"

namespace kest {
namespace builtins {
namespace {

// "01" tells a look at the leading 0 from a numeric reading, which would make it 1 and cut.
TEST(FileQueries, CutRule) {
  EXPECT_EQ(CutFileName("C:\\A\\B.EXE"), "C:\\A");
  EXPECT_EQ(CutFileName("B.EXE"), "");
  EXPECT_TRUE(CutsFoundValue(""));
  EXPECT_TRUE(CutsFoundValue("1"));
  EXPECT_FALSE(CutsFoundValue("0"));
  EXPECT_FALSE(CutsFoundValue("01"));
}

// The rows pin down the flag bits. 0x04 works from the right: the last "=" splits, and a missing
// separator leaves everything in the right piece. 0x08 makes the separator a character count, so
// 0x0C with 99 on six characters gives an empty left piece. 0x02 ignores case, and 0x03 also drops
// the blanks around the pieces.
TEST(FileQueries, SplitText) {
  struct Case {
    uint32_t flags;
    const char *text, *sep, *left, *right;
  } cases[] = {
      {0x00, "KEY=VALUE=X", "=", "KEY", "VALUE=X"},
      {0x04, "KEY=VALUE=X", "=", "KEY=VALUE", "X"},
      {0x00, "KEYVALUE", "=", "KEYVALUE", ""},
      {0x04, "KEYVALUE", "=", "", "KEYVALUE"},
      {0x0C, "ABCDEF", "3", "ABC", "DEF"},
      {0x08, "ABCDEF", "2", "AB", "CDEF"},
      {0x08, "ABCDEF", "99", "ABCDEF", ""},
      {0x0C, "ABCDEF", "99", "", "ABCDEF"},
      {0x08, "ABCDEF", "-4", "", "ABCDEF"},
      {0x02, "one AND two", "and", "one ", " two"},
      {0x03, "one AND two", "and", "one", "two"},
      {0x00, "one AND two", "and", "one AND two", ""},
      {0x00, "", "=", "", ""},
      {0x00, "A=B", "", "", ""},
  };
  for (const Case& c : cases) {
    SplitPieces p = SplitText(c.flags, c.text, c.sep);
    EXPECT_EQ(p.left, c.left) << c.flags << " " << c.text << " " << c.sep;
    EXPECT_EQ(p.right, c.right) << c.flags << " " << c.text << " " << c.sep;
  }
}

// Records every path probed, so a test can check the order of the probes and that the search stops
// at the first hit.
bool InSet(void* context, const std::string& path) {
  auto* seen = static_cast<std::vector<std::string>*>(context);
  seen->push_back(path);
  return path == "C:\\B\\name.exe" || path == "D:\\long\\name.exe";
}

// Empty entries are skipped and a closing backslash is not doubled. Blanks before an entry go, but
// one after it stays, hence "C:\A \name.exe". The 250-character folder would give 3 + 250 + 9 =
// 262 characters, so it is passed over without a probe.
TEST(FileQueries, SearchPathList) {
  struct Case {
    std::string list;
    std::string want;
    std::vector<std::string> tested;
  } cases[] = {
      {"C:\\A;;C:\\B\\", "C:\\B\\name.exe", {"C:\\A\\name.exe", "C:\\B\\name.exe"}},
      {" ; \tC:\\A ;", "", {"C:\\A \\name.exe"}},
      {"", "", {}},
      {"C:\\" + std::string(250, 'x') + ";D:\\long", "D:\\long\\name.exe", {"D:\\long\\name.exe"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    EXPECT_EQ(SearchPathList(c.list, "name.exe", InSet, &seen), c.want) << c.list.substr(0, 20);
    EXPECT_EQ(seen, c.tested) << c.list.substr(0, 20);
  }
}

// A literal with its NULs, without the one the compiler adds.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  // The explicit length matters: built from the pointer alone, the string would end at the first
  // embedded NUL.
  return std::string(text, N - 1);
}

// Only the first semicolon of a line parts name from pattern; a line without one is dropped, and
// 0x7F ends the text. The pair "AAAA", "*.a" takes 5 + 4 = 9 bytes and the closing NUL a tenth, so
// it fits a limit of 12, while a limit of 9 leaves just the closing NUL.
TEST(FileQueries, FilterListsAndSelections) {
  struct Case {
    std::string text;
    uint32_t limit;
    std::string want;
  } cases[] = {
      {"Text files;*.txt\r\nAll files;*.*", 256, Bytes("Text files\0*.txt\0All files\0*.*\0\0")},
      {"Docs;*.doc;*.rtf\rno pattern\r\nX;*.x\x7fignored;*.y", 256,
       Bytes("Docs\0*.doc;*.rtf\0X\0*.x\0\0")},
      {"", 256, Bytes("\0")},
      // Only whole pairs and the closing NUL within the limit.
      {"AAAA;*.a\r\nBBBB;*.b", 12, Bytes("AAAA\0*.a\0\0")},
      {"AAAA;*.a", 9, Bytes("\0")},
  };
  for (const Case& c : cases) {
    std::string got = ConvertFilterList(c.text, c.limit);
    EXPECT_EQ(got, c.want) << c.text;
    EXPECT_LE(got.size(), c.limit) << c.text;
  }
  const char multi[] = "C:\\DIR\0a.txt\0b.txt\0\0";
  EXPECT_EQ(JoinSelection(multi, sizeof multi), "C:\\DIR,a.txt,b.txt");
  const char single[] = "C:\\DIR\\a.txt\0\0";
  EXPECT_EQ(JoinSelection(single, sizeof single), "C:\\DIR\\a.txt");
}

// CR LF counts as one end, but LF CR as two, which is why "a\n\r" yields an empty second line. An
// end at the very end of the file starts no further line.
TEST(FileQueries, TextLineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},   // a blank line between LF ends survives
      {"a\r\rb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\r", {"a", ""}},
      {"last", {"last"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    MemoryFiles files;
    files.Put("F", c.bytes);
    TextLineReader reader(files, files.OpenRead("F"), kMaxEditLine);
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(&line) == TextLineReader::kLine) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
}

// The fixed name lets tests look for the working copy, but allows just one rewriting loop per
// folder at a time.
std::string TempBeside(const std::string& path) { return CutFileName(path) + "\\QMT1.TMP"; }

class TextFileLoop : public ::testing::Test {
 protected:
  // One While loop over the file: the lines it saw; each value written back
  // is the line with edit applied.
  std::vector<std::string> Loop(const void* key, uint32_t flags, std::string (*edit)(std::string)) {
    std::vector<std::string> seen;
    std::string value;
    // The bound turns a loop that never reports its end into a failed comparison instead of a
    // hang.
    for (int guard = 0; guard < 100; ++guard) {
      // On the first call value is still empty and belongs to no line. Three lines take four
      // calls, the fourth delivering the third line's edit.
      TextLineStep s = ReadTextFileLine(host_, table_, key, flags, "C:\\D\\T.TXT", value, TempBeside);
      EXPECT_EQ(s.failure, TextLineStep::kNone);
      if (s.result == 0) break;
      seen.push_back(s.line);
      value = edit ? edit(s.line) : s.line;
    }
    return seen;
  }
  TestHost host_;
  OpenTextFiles table_;
};

std::string Shout(std::string s) {
  for (char& c : s) c = char(toupper(c));
  return s;
}

TEST_F(TextFileLoop, ReadsEachLineThenStartsAgain) {
  host_.files.Put("C:\\D\\T.TXT", "one\r\ntwo\nthree");
  int key = 0;
  std::vector<std::string> want = {"one", "two", "three"};
  EXPECT_EQ(Loop(&key, 0, nullptr), want);
  // Reaching the end frees the entry, so the same key begins again at the first line.
  EXPECT_EQ(table_.Count(), 0);
  EXPECT_EQ(Loop(&key, 0, nullptr), want);
  EXPECT_EQ(host_.files.openHandles, 0);
}

// Every line is written with CR LF whatever end it had, and the unended "c" gains one. The backup
// T.001 keeps the original bytes.
TEST_F(TextFileLoop, RewriteKeepsBlankLines) {
  host_.files.Put("C:\\D\\T.TXT", "a\n\nb\r\n\r\nc");
  int key = 0;
  EXPECT_EQ(Loop(&key, 0x03, Shout), (std::vector<std::string>{"a", "", "b", "", "c"}));
  EXPECT_EQ(host_.files.Get("C:\\D\\T.TXT"), "A\r\n\r\nB\r\n\r\nC\r\n");
  EXPECT_EQ(host_.files.Get("C:\\D\\T.001"), "a\n\nb\r\n\r\nc");
  EXPECT_FALSE(host_.files.Has("C:\\D\\QMT1.TMP"));
}

TEST_F(TextFileLoop, RecordsKeepTheirOwnFilesAndTheRunClosesThem) {
  host_.files.Put("C:\\D\\T.TXT", "1\r\n2\r\n");
  // Both hold 0; only their addresses tell the two loops apart.
  int first = 0, second = 0;
  EXPECT_EQ(ReadTextFileLine(host_, table_, &first, 0x01, "C:\\D\\T.TXT", "", TempBeside).line, "1");
  EXPECT_EQ(ReadTextFileLine(host_, table_, &second, 0, "C:\\D\\T.TXT", "", TempBeside).line, "1");
  EXPECT_EQ(ReadTextFileLine(host_, table_, &second, 0, "C:\\D\\T.TXT", "", TempBeside).line, "2");
  EXPECT_EQ(table_.Count(), 2);
  EXPECT_TRUE(host_.files.Has("C:\\D\\QMT1.TMP"));
  table_.CloseAll(host_.files);  // a loop left early: the end of the run
  EXPECT_EQ(table_.Count(), 0);
  EXPECT_FALSE(host_.files.Has("C:\\D\\QMT1.TMP"));
  // Closing early discards the copy, so the original stays as it was.
  EXPECT_EQ(host_.files.Get("C:\\D\\T.TXT"), "1\r\n2\r\n");
  EXPECT_EQ(host_.files.openHandles, 0);
}

TEST_F(TextFileLoop, Failures) {
  int key = 0;
  EXPECT_EQ(ReadTextFileLine(host_, table_, &key, 0, "C:\\D\\NONE.TXT", "", TempBeside).failure,
            TextLineStep::kOpenFailed);
  host_.files.Put("C:\\D\\T.TXT", "1\r\n2\r\n");
  // The prefix matches the working copy but not T.TXT, so opening succeeds and creating the copy
  // is what fails.
  host_.files.readOnlyRoots = {"C:\\D\\QMT1"};
  EXPECT_EQ(ReadTextFileLine(host_, table_, &key, 1, "C:\\D\\T.TXT", "", TempBeside).failure,
            TextLineStep::kCopyFailed);
  host_.files.readOnlyRoots.clear();
  // A failed start must leave no entry behind, or the next call with this key would not begin
  // afresh.
  EXPECT_EQ(table_.Count(), 0);
  EXPECT_EQ(ReadTextFileLine(host_, table_, &key, 1, "C:\\D\\T.TXT", "", TempBeside).result, 1);
  // The preceding call left line "1" pending, so the next write is "x" going into the copy. Its
  // failure must end the loop: original untouched, copy deleted, handles closed.
  host_.files.failWriteAt = host_.files.writes + 1;
  EXPECT_EQ(ReadTextFileLine(host_, table_, &key, 1, "C:\\D\\T.TXT", "x", TempBeside).failure,
            TextLineStep::kWriteFailed);
  EXPECT_EQ(host_.files.Get("C:\\D\\T.TXT"), "1\r\n2\r\n");
  EXPECT_FALSE(host_.files.Has("C:\\D\\QMT1.TMP"));
  EXPECT_EQ(host_.files.openHandles, 0);
  // Sixteen loops at once fit; the seventeenth is refused like a missing file.
  int keys[OpenTextFiles::kCapacity + 1];
  for (int i = 0; i < OpenTextFiles::kCapacity; ++i)
    EXPECT_EQ(ReadTextFileLine(host_, table_, &keys[i], 0, "C:\\D\\T.TXT", "", TempBeside).result, 1);
  EXPECT_EQ(ReadTextFileLine(host_, table_, &keys[16], 0, "C:\\D\\T.TXT", "", TempBeside).failure,
            TextLineStep::kOpenFailed);
  // The refused call took no place, and the sixteen unfinished loops still hold their handles
  // until this closes them.
  table_.CloseAll(host_.files);
  EXPECT_EQ(host_.files.openHandles, 0);
}

}  // namespace
}  // namespace builtins
}  // namespace kest
