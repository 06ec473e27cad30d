/*
 * Checks the conversion of script text to registry bytes, the formatting of registry bytes back to
 * text, and a tree deletion that works through callbacks. The first two are driven by tables of
 * inputs and exact bytes, with '#' or 'y' filler around the buffers to show where writing stopped.
 * The deletion runs against FakeTree, an in-memory set of key paths that answers the same two
 * callbacks a real registry would. Results are judged by which keys remain, and in two tests also
 * by the number of callbacks made.
 */
#include "engine/kest/records/registry_text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kest {
namespace {

// Runs one in-place conversion and returns exactly the bytes it reports, so embedded NULs survive
// the comparison. The text and its NUL must fit in capacity.
std::string Convert(uint8_t type, const std::string& text, uint32_t capacity = 256) {
  std::vector<char> buf(capacity, '#');
  memcpy(buf.data(), text.c_str(), text.size() + 1);
  // Larger than the capacities used here, so a conversion that returns true without setting the
  // size fails the bound check below.
  uint32_t size = 0xDEAD;
  EXPECT_TRUE(ConvertRegistryData(type, buf.data(), capacity, &size));
  EXPECT_LE(size, capacity);
  return std::string(buf.data(), size);
}

// Rows give type, script text and expected bytes, with explicit lengths because the bytes contain
// NULs. For type 2, 0x7F, CR LF and a lone CR each become one NUL, so CR LF followed by 0x7F
// leaves an empty item. For type 3, 258 is 0x0102 and is stored as 02 01 00 00, parsing stops at
// the first letter, and 4294967296 wraps to 0. For type 4, hex digits pair up across blanks and
// commas: "aB c,d 1" gives AB CD, and the odd last digit is dropped.
TEST(ConvertRegistryData, Table) {
  struct Case {
    uint8_t type;
    std::string text, bytes;
  } cases[] = {
      {0, "abc", std::string("abc\0", 4)},
      {1, "%WIN%\\x", std::string("%WIN%\\x\0", 8)},
      {0, "", std::string("\0", 1)},
      {2, "a\x7F" "bc", std::string("a\0bc\0\0", 6)},
      {2, "a\r\nbc", std::string("a\0bc\0\0", 6)},
      {2, "a\rbc", std::string("a\0bc\0\0", 6)},
      {2, "a\r\n\x7F" "b", std::string("a\0\0b\0\0", 6)},
      {2, "", std::string("\0\0", 2)},
      {3, "-1", std::string("\xFF\xFF\xFF\xFF", 4)},
      {3, "  +258", std::string("\x02\x01\0\0", 4)},
      {3, "12abc", std::string("\x0C\0\0\0", 4)},
      {3, "", std::string("\0\0\0\0", 4)},
      {3, "4294967296", std::string("\0\0\0\0", 4)},
      {4, "00,00,01,00", std::string("\0\0\x01\0", 4)},
      {4, "aB c,d 1", std::string("\xAB\xCD", 2)},
      {4, "0 1 2", std::string("\x01", 1)},
      {4, "", std::string()},
  };
  for (const Case& c : cases) {
    // The type is a uint8_t; to_string prints it as a number, where streaming it would print a raw
    // character.
    SCOPED_TRACE(std::to_string(c.type) + " \"" + c.text + "\"");
    EXPECT_EQ(Convert(c.type, c.text), c.bytes);
  }
}

TEST(ConvertRegistryData, MultiTextFillingItsBufferStaysInside) {
  constexpr uint32_t kCap = 64;
  // 63 characters and the NUL fill the buffer; the list's end still fits.
  std::vector<char> buf(kCap + 8, '#');
  std::string text(kCap - 1, 'x');
  text[10] = 0x7F;
  memcpy(buf.data(), text.c_str(), kCap);
  uint32_t size = 0;
  ASSERT_TRUE(ConvertRegistryData(kRegMultiText, buf.data(), kCap, &size));
  EXPECT_EQ(size, kCap);
  EXPECT_EQ(buf[kCap - 1], '\0');
  // Index 62 held the last 'x'. A list needs two NULs at its end, so that character gives way
  // instead of the data growing to 65 bytes.
  EXPECT_EQ(buf[kCap - 2], '\0');
  EXPECT_EQ(buf[10], '\0');
  for (uint32_t i = kCap; i < kCap + 8; ++i) EXPECT_EQ(buf[i], '#') << i;
  // A text with no NUL inside the capacity is bounded too.
  std::vector<char> raw(kCap + 8, 'y');
  // With 64 'y' bytes and no NUL, the last byte inside the capacity becomes the terminator, so 63
  // characters remain.
  ASSERT_TRUE(ConvertRegistryData(kRegText, raw.data(), kCap, &size));
  EXPECT_EQ(size, kCap);
  EXPECT_EQ(raw[kCap - 1], '\0');
  EXPECT_EQ(raw[kCap], 'y');
}

TEST(ConvertRegistryData, SeparatorsGiveSameData) {
  EXPECT_EQ(Convert(2, "one\x7Ftwo\x7Fthree"), Convert(2, "one\r\ntwo\r\nthree"));
}

// A refused type must leave both the buffer and the size as they were, which is why both start
// with recognisable values.
TEST(ConvertRegistryData, RefusesUndefinedTypes) {
  char buf[16] = "12";
  uint32_t size = 7;
  EXPECT_FALSE(ConvertRegistryData(5, buf, sizeof buf, &size));
  EXPECT_FALSE(ConvertRegistryData(0xFF, buf, sizeof buf, &size));
  EXPECT_EQ(size, 7u);
  EXPECT_STREQ(buf, "12");
}

// One stored value and what a reader should get. systemType is the system's own type number, while
// digit is the script's type as a character. dwordAsNumber turns four bytes of binary data into a
// decimal number with digit '3'; three bytes stay hex with digit '4'.
struct ReadCase {
  uint32_t systemType;
  std::string data;
  bool dwordAsNumber;
  uint32_t outSize;
  std::string text;
  char digit;
  bool known;
};

// Small outSize values show how text is cut: "abcdef" into 4 bytes leaves "abc" and a NUL, and
// three binary bytes into 6 leave "1234", because a hex pair is not split. An undefined type still
// yields its text, but with digit '5' and a false result.
TEST(FormatRegistryText, Table) {
  std::string big(600, '\x5A');
  ReadCase cases[] = {
      {1, std::string("hello\0", 6), false, 64, "hello", '0', true},
      {2, std::string("%SystemRoot%\0", 13), false, 64, "%SystemRoot%", '1', true},
      {7, std::string("a\0bc\0\0", 6), false, 64, "a\r\nbc", '2', true},
      {7, std::string("\0", 1), false, 64, "", '2', true},
      {4, std::string("\xFF\xFF\xFF\xFF", 4), false, 64, "4294967295", '3', true},
      {4, std::string("\x2A\0\0\0", 4), false, 64, "42", '3', true},
      {3, std::string("\x00\x00\x01\x00", 4), false, 64, "00000100", '4', true},
      {3, std::string("\x0a\xbc", 2), false, 64, "0ABC", '4', true},
      {3, std::string("\x01\x00\x00\x00", 4), true, 64, "1", '3', true},
      {3, std::string("\x01\x00\x00", 3), true, 64, "010000", '4', true},
      {3, big, false, 2048, "", '4', true},
      {3, std::string("\x12\x34\x56", 3), false, 6, "1234", '4', true},
      {1, std::string("abcdef", 6), false, 4, "abc", '0', true},
      {7, std::string("one\0two\0three\0\0", 15), false, 8, "one\r\ntw", '2', true},
      {11, std::string("x\0", 2), false, 64, "x", '5', false},
  };
  // 0x5A bytes are "5A" each.
  std::string hex;
  // Of the 600 binary bytes 511 are expected, 1022 characters, although the 2048-byte output has
  // room for more.
  for (int i = 0; i < 511; ++i) hex += "5A";
  // Index 10 is the row that uses big; a row inserted above it must move this index too.
  cases[10].text = hex;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.systemType) + " size " + std::to_string(c.outSize));
    std::vector<char> out(c.outSize + 4, '#');
    char digit = '?';
    bool known = FormatRegistryText(c.systemType, reinterpret_cast<const uint8_t*>(c.data.data()),
                                    uint32_t(c.data.size()), c.dwordAsNumber, out.data(),
                                    c.outSize, &digit);
    EXPECT_EQ(known, c.known);
    EXPECT_EQ(digit, c.digit);
    // Building the string from the pointer stops at the first NUL, so this also depends on the
    // output being terminated.
    EXPECT_EQ(std::string(out.data()), c.text);
    for (uint32_t i = c.outSize; i < c.outSize + 4; ++i) EXPECT_EQ(out[i], '#');
  }
}

// The two mappings are inverses for script types 0 to 4. Script type 5 has no system type and
// gives 0, and 0 maps back to kRegUnknown.
TEST(RegistryTypes, RoundTrip) {
  for (uint8_t t = 0; t <= 4; ++t) EXPECT_EQ(ScriptRegistryType(SystemRegistryType(t)), t);
  EXPECT_EQ(SystemRegistryType(5), 0u);
  EXPECT_EQ(ScriptRegistryType(0), kRegUnknown);
}

// A registry of key paths; keys in `stuck` refuse deletion.
struct FakeTree {
  // Full paths, with an entry for each ancestor as well, compared by exact case.
  std::set<std::string> keys;
  std::set<std::string> stuck;
  // Counts calls to both callbacks, so a test can tell that a walk never began or did not repeat
  // itself without end.
  uint64_t steps = 0;

  static std::string Lower(std::string s) {
    for (char& c : s) c = char(tolower(c));
    return s;
  }
  // Returns the names one level below key, in sorted order. The backslash in the prefix keeps
  // Software\AB from counting as a child of Software\A, and a further backslash in the rest marks
  // a deeper key.
  std::vector<std::string> Children(const std::string& key) const {
    std::vector<std::string> out;
    std::string prefix = key + "\\";
    for (const std::string& k : keys)
      if (k.compare(0, prefix.size(), prefix) == 0 && k.find('\\', prefix.size()) == std::string::npos)
        out.push_back(k.substr(prefix.size()));
    return out;
  }
  void Add(const std::string& path) {
    std::string part;
    // Runs one past the last character so the full path is inserted too: "A\B" adds "A" and then
    // "A\B".
    for (size_t i = 0; i <= path.size(); ++i) {
      if (i == path.size() || path[i] == '\\') keys.insert(path.substr(0, i));
    }
  }
  // Answers 0 with a name, 1 past the last child, 2 for a missing key and 3 when the name and its
  // NUL do not fit. The index refers to the children at the time of the call, so deleting one
  // shifts those after it.
  static int SubkeyAt(void* user, const char* key, uint32_t index, char* name, uint32_t size) {
    FakeTree* t = static_cast<FakeTree*>(user);
    ++t->steps;
    if (!t->keys.count(key)) return 2;
    std::vector<std::string> c = t->Children(key);
    if (index >= c.size()) return 1;
    if (c[index].size() + 1 > size) return 3;
    memcpy(name, c[index].c_str(), c[index].size() + 1);
    return 0;
  }
  // Refuses a key that still has children, so the walk has to delete from the bottom up. A key
  // that is already gone counts as deleted.
  static bool DeleteKey(void* user, const char* key) {
    FakeTree* t = static_cast<FakeTree*>(user);
    ++t->steps;
    if (!t->keys.count(key)) return true;
    if (t->stuck.count(key) || !t->Children(key).empty()) return false;
    t->keys.erase(key);
    return true;
  }
  // The result points at this tree, which must outlive its use.
  RegistryTreeOps Ops() { return RegistryTreeOps{this, SubkeyAt, DeleteKey}; }
};

TEST(DeleteRegistryTreeWalk, WholeTree) {
  FakeTree t;
  t.Add("Software\\A\\B\\C");
  t.Add("Software\\A\\B\\D");
  t.Add("Software\\A\\E");
  t.Add("Software\\Keep\\X");
  t.Add("Software\\AB");  // a sibling whose name begins like the key
  RegistryTreeOps ops = t.Ops();
  EXPECT_TRUE(DeleteRegistryTreeWalk(ops, "Software\\A"));
  EXPECT_EQ(t.keys, (std::set<std::string>{"Software", "Software\\Keep", "Software\\Keep\\X",
                                           "Software\\AB"}));
  // A trailing backslash names the same key.
  EXPECT_TRUE(DeleteRegistryTreeWalk(ops, "Software\\Keep\\"));
  EXPECT_EQ(t.keys, (std::set<std::string>{"Software", "Software\\AB"}));
  // A missing key is not an error.
  EXPECT_TRUE(DeleteRegistryTreeWalk(ops, "Software\\Nothing"));
}

// The refusal must come before the first callback, hence zero steps, whatever number of
// backslashes spells the empty path.
TEST(DeleteRegistryTreeWalk, WholeRootKeysRefused) {
  for (const char* key : {"", "\\", "\\\\\\"}) {
    SCOPED_TRACE(key);
    FakeTree t;
    t.keys.insert("");  // the root itself answers an empty path
    t.Add("Sentinel\\Child");
    RegistryTreeOps ops = t.Ops();
    EXPECT_FALSE(DeleteRegistryTreeWalk(ops, key));
    EXPECT_EQ(t.steps, 0u);
    EXPECT_EQ(t.keys.count("Sentinel\\Child"), 1u);
  }
}

TEST(DeleteRegistryTreeWalk, BoundOfPassesPerKey) {
  FakeTree t;
  // Starting at 100000 keeps the numbers at six digits, so sorted order is numeric order.
  for (int i = 0; i < 2049; ++i) t.Add("Big\\k" + std::to_string(100000 + i));
  RegistryTreeOps ops = t.Ops();
  // One child more than the bound is enough to leave the key in place and report failure.
  EXPECT_FALSE(DeleteRegistryTreeWalk(ops, "Big"));
  EXPECT_EQ(t.Children("Big").size(), 1u);  // 2,048 of the 2,049 went
  EXPECT_EQ(t.keys.size(), 2u);
}

TEST(DeleteRegistryTreeWalk, StuckKeyDeepDownIsPassedOver) {
  FakeTree t;
  // Three levels, several siblings each, one key at depth 3 that stays.
  for (const char* a : {"a1", "a2", "a3"})
    for (const char* b : {"b1", "b2", "b3"})
      for (const char* c : {"c1", "c2", "c3"}) t.Add(std::string("Top\\") + a + "\\" + b + "\\" + c);
  t.stuck.insert("Top\\a2\\b2\\c2");
  RegistryTreeOps ops = t.Ops();
  EXPECT_FALSE(DeleteRegistryTreeWalk(ops, "Top"));
  EXPECT_LT(t.steps, 3000u);
  // The stuck key keeps its three ancestors non-empty, so they stay too, while all its siblings
  // and their subtrees are gone.
  EXPECT_EQ(t.keys, (std::set<std::string>{"Top", "Top\\a2", "Top\\a2\\b2", "Top\\a2\\b2\\c2"}));
}

TEST(DeleteRegistryTreeWalk, OverlongNamesArePassedOver) {
  FakeTree t;
  std::string longName(300, 'n');
  t.Add("K\\" + longName);
  t.Add("K\\short");
  RegistryTreeOps ops = t.Ops();
  // The 'n' name sorts before "short" and sits at index 0, so the walk has to step past a name it
  // cannot fetch to reach the one it can delete.
  EXPECT_FALSE(DeleteRegistryTreeWalk(ops, "K"));
  EXPECT_EQ(t.keys, (std::set<std::string>{"K", "K\\" + longName}));
}

}  // namespace
}  // namespace kest
