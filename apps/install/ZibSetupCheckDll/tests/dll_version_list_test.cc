/*
 * Tests the list code from the bottom up: splitting text into pieces, choosing the section tag,
 * comparing versions, then evaluating whole lists. MemorySource hands out the text in short reads
 * and FakeFiles answers version queries from a map, so the results depend on neither real files
 * nor the running Windows version. Each is passed as a function with a context pointer and has to
 * outlive the evaluation. FakeFiles also records the names it is asked for, which shows where an
 * evaluation stopped.
 */
#include "apps/install/ZibSetupCheckDll/dll_version_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zibcheck {
namespace {

// Feeds a text in small chunks, so that CR LF pairs straddle reads.
struct MemorySource {
  std::string text;
  size_t pos = 0;
  size_t chunk = 7;
  static uint32_t Read(void* ctx, char* buf, uint32_t size) {
    auto* m = static_cast<MemorySource*>(ctx);
    // At the end of the text the last term is 0, and a read of 0 bytes signals the end.
    size_t n = std::min({static_cast<size_t>(size), m->chunk, m->text.size() - m->pos});
    std::memcpy(buf, m->text.data() + m->pos, n);
    m->pos += n;
    return static_cast<uint32_t>(n);
  }
};

struct FakeFiles {
  std::map<std::string, FileVersion> versions;
  std::vector<std::string> asked;
  static bool Read(void* ctx, const char* name, FileVersion* out) {
    auto* f = static_cast<FakeFiles*>(ctx);
    // Recorded before the lookup, so that missing files appear in the list too.
    f->asked.push_back(name);
    auto it = f->versions.find(name);
    if (it == f->versions.end()) return false;
    *out = it->second;
    return true;
  }
};

std::vector<std::string> Pieces(const std::string& text) {
  MemorySource src{text};
  TextPieces t;
  InitTextPieces(&t, &MemorySource::Read, &src);
  std::vector<std::string> out;
  Piece p;
  while (NextPiece(&t, &p)) out.push_back(p.c_str());
  return out;
}

TEST(TextPieces, ReadsLikeTextMode) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Pieces("a\r\nb\r\n"), (V{"a\n", "b\n"}));
  // A CR is dropped only directly before an LF. In "\r\r\n" the first one therefore stays and the
  // piece reads "\r\n".
  EXPECT_EQ(Pieces("a\rb\n\r\r\nc"), (V{"a\rb\n", "\r\n", "c"}));
  // The character 0x1A ends the text, as it does in text mode; the line after it is never
  // returned.
  EXPECT_EQ(Pieces("one\r\n\x1Atwo\r\n"), (V{"one\n"}));
  EXPECT_EQ(Pieces(""), V{});
  // A piece holds at most 499 characters, so 600 of them come back as 499 and then 101 with the
  // line feed.
  std::string longLine(600, 'x');
  V pieces = Pieces(longLine + "\r\nz");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], std::string(499, 'x'));
  EXPECT_EQ(pieces[1], std::string(101, 'x') + "\n");
  EXPECT_EQ(pieces[2], "z");
}

TEST(OsSectionTag, FollowsPlatformAndVersion) {
  // Version 3.95 guards against looking at the minor part alone: 95 is above 0, yet the tag stays
  // "95". On the NT platform the majors 4, 5 and 6 share "4.0", and the unknown platform 3 gets
  // the empty tag.
  struct Case {
    uint32_t platform, major, minor;
    const char* tag;
  } cases[] = {
      {kPlatformWindows, 4, 0, "95"},
      {kPlatformWindows, 3, 95, "95"},
      {kPlatformWindows, 4, 10, "98"},
      {kPlatformWindows, 4, 90, "98"},
      {kPlatformWindows, 5, 0, "98"},
      {kPlatformWin32s, 3, 10, "3.1"},
      {kPlatformNt, 3, 51, "3.5"},
      {kPlatformNt, 4, 0, "4.0"},
      {kPlatformNt, 5, 1, "4.0"},
      {kPlatformNt, 6, 1, "4.0"},
      {3, 4, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(OsSectionTag(c.platform, c.major, c.minor), c.tag)
        << c.platform << " " << c.major << "." << c.minor;
  }
}

TEST(RequiredVersion, ComparesEachGivenPartOnItsOwn) {
  struct Case {
    FileVersion installed;
    const char* required;
    uint32_t parts;
    bool meets;
  } cases[] = {
      {{{5, 82, 2600, 0}}, "5.80.2314.1000", 4, false},
      {{{5, 80, 2314, 1000}}, "5.80.2314.1000", 4, true},
      {{{5, 81, 2400, 1000}}, "5.80.2314.1000", 4, true},
      {{{5, 80, 0, 0}}, "5.80", 2, true},
      {{{5, 79, 9999, 9999}}, "5.80", 2, false},
      {{{6, 0, 0, 0}}, " 6", 1, true},
      {{{5, 0, 0, 0}}, "5.x1", 2, true},  // "x1" reads as 0
      {{{4, 72, 3110, 0}}, "4.72.3110.0.9", 4, true},
      {{{4, 72, 3110, 0}}, "4.72.3110.1", 4, false},
      {{{0xFFFFFFFFu, 0, 0, 0}}, "99999999999", 1, true},
  };
  for (const Case& c : cases) {
    FileVersion req;
    EXPECT_EQ(ParseRequiredVersion(c.required, &req), c.parts) << c.required;
    EXPECT_EQ(MeetsRequirement(c.installed, req, c.parts), c.meets) << c.required;
  }
}

TEST(DllVersionList, VerdictTable) {
  const std::map<std::string, FileVersion> files = {
      {"comctl32.dll", {{5, 82, 2600, 0}}},
      {"ole32.dll", {{4, 0, 1381, 0}}},
      {"new.dll", {{6, 0, 0, 0}}},
  };
  // Headers have to match the tag exactly: "#4.0 " and "#4.00" both leave their lines inactive. In
  // the over-long case, the semicolon and 498 letters fill a piece of 499 characters. The rest,
  // "missing.dll 1", starts a new piece without the semicolon and counts as a requirement.
  struct Case {
    const char* name;
    std::string list;
    const char* tag;
    bool pass;
    const char* error;
    const char* url;
    // The files queried, in order. An empty list means that no requirement was active, and a list
    // that ends early shows that the first failure stopped the walk.
    std::vector<std::string> asked;
  } cases[] = {
      {"section of another machine",
       "#95\r\nERROR:e\r\nnew.dll 9\r\n#4.0\r\nnew.dll 5\r\n",
       "98",
       true,
       "",
       "",
       {}},
      {"lines before the first header",
       "new.dll 9\r\n#4.0\r\nnew.dll 6.0\r\n",
       "4.0",
       true,
       "",
       "",
       {"new.dll"}},
      {"header with a blank or 4.00",
       "#4.0 \r\nnew.dll 9\r\n#4.00\r\nnew.dll 9\r\n",
       "4.0",
       true,
       "",
       "",
       {}},
      {"error text with a line break",
       "#4.0\r\nERROR:Please\\nupdate\r\nURL:http://x/\\ny\r\ncomctl32.dll 5.80.2314.1000\r\n",
       "4.0",
       false,
       "Please\nupdate",
       "http://x/\ny",
       {"comctl32.dll"}},
      {"keywords in any case",
       "#4.0\r\nerror:low\r\nUrl:u\r\nole32.dll 4.1\r\n",
       "4.0",
       false,
       "low",
       "u",
       {"ole32.dll"}},
      {"PACKAGE clears the pending texts",
       "#4.0\r\nERROR:e\r\nURL:u\r\nPACKAGE:two\r\nole32.dll 5\r\n",
       "4.0",
       false,
       "",
       "",
       {"ole32.dll"}},
      {"texts after the failure do not count",
       "#4.0\r\nERROR:first\r\nole32.dll 5\r\nERROR:second\r\n",
       "4.0",
       false,
       "first",
       "",
       {"ole32.dll"}},
      {"texts survive a section header",
       "#4.0\r\nERROR:kept\r\n#4.0\r\nole32.dll 5\r\n",
       "4.0",
       false,
       "kept",
       "",
       {"ole32.dll"}},
      {"missing file stops at once",
       "#4.0\r\nmissing.dll 1\r\nnew.dll 1\r\n",
       "4.0",
       false,
       "",
       "",
       {"missing.dll"}},
      {"comments and lines without a blank",
       "#4.0\r\n;ole32.dll 9\r\nnoblank\r\n\r\nnew.dll 6\r\n",
       "4.0",
       true,
       "",
       "",
       {"new.dll"}},
      {"rest of an over-long line is a line of its own",
       "#4.0\r\n;" + std::string(498, 'c') + "missing.dll 1\r\n",
       "4.0",
       false,
       "",
       "",
       {"missing.dll"}},
      {"Ctrl-Z ends the list",
       "#4.0\r\nnew.dll 6\r\n\x1Amissing.dll 1\r\n",
       "4.0",
       true,
       "",
       "",
       {"new.dll"}},
  };
  for (const Case& c : cases) {
    // Source, files and verdict are new for each case, so no read position or recorded name
    // carries over.
    MemorySource src{c.list};
    TextPieces t;
    InitTextPieces(&t, &MemorySource::Read, &src);
    FakeFiles fake{files, {}};
    ListVerdict v;
    EvaluateDllVersionList(&t, c.tag, &FakeFiles::Read, &fake, &v);
    EXPECT_EQ(v.pass, c.pass) << c.name;
    EXPECT_STREQ(v.errorText.c_str(), c.error) << c.name;
    EXPECT_STREQ(v.url.c_str(), c.url) << c.name;
    EXPECT_EQ(fake.asked, c.asked) << c.name;
  }
}

TEST(DllVersionList, LongTextsStayWithinTheirLimits) {
  std::string list = "#4.0\r\n";
  // "ERROR:" and 493 letters fill a piece exactly, so the line feed arrives as a piece of its own
  // and has to be harmless. Six such texts would come to 2958 characters, more than errorText
  // holds, but each replaces the one before and 493 remain.
  for (int i = 0; i < 6; ++i) list += "ERROR:" + std::string(493, 'e') + "\r\n";
  // "URL:" and 495 letters also make 499 characters. The missing DLL then forces a failure, so
  // that the pending texts are handed back.
  list += "URL:" + std::string(495, 'u') + "\r\n;\r\nmissing.dll 1\r\n";
  MemorySource src{list};
  TextPieces t;
  InitTextPieces(&t, &MemorySource::Read, &src);
  FakeFiles fake;
  ListVerdict v;
  EvaluateDllVersionList(&t, "4.0", &FakeFiles::Read, &fake, &v);
  EXPECT_FALSE(v.pass);
  EXPECT_EQ(std::string(v.errorText.c_str()), std::string(493, 'e'));
  EXPECT_EQ(std::string(v.url.c_str()), std::string(495, 'u'));
}

}  // namespace
}  // namespace zibcheck
