// The registry helpers against Wine's registry, in a prefix of their own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/tests/test_context.h"
#include "engine/kest/records/registry.h"

namespace kest {
namespace {

// The helpers take the root as a number; 1 stands for HKEY_CURRENT_USER in these tests, and 5 and
// 7 are refused.
constexpr uint32_t kHkcu = 1;
// Everything the tests write lies below this key, so deleting it restores the registry.
const char* const kBase = "Software\\QmRecordsTest";

// Reads one value through ReadRegistryText and returns the text up to its NUL. Eight '#' bytes
// follow the size passed in, and the first of them must survive.
std::string Read(const std::string& key, const char* name, int32_t* result, char* digit,
                 uint32_t size = 1024, bool dwordAsNumber = false) {
  std::string out(size + 8, '#');
  *result = ReadRegistryText(kHkcu, key.c_str(), &out[0], name, digit, size, dwordAsNumber);
  EXPECT_EQ(out[size], '#');
  return out.c_str();
}

// Clears the test key before and after each test. The deletion beforehand matters when an earlier
// run stopped before its TearDown; its error for an absent key is ignored.
class RegistryHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.ctx().silent = 1;
    RegDeleteTreeA(HKEY_CURRENT_USER, kBase);
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kBase); }
  std::string Key(const char* sub) { return std::string(kBase) + "\\" + sub; }
  TestContext t_;
};

// Writes raw bytes of each script type, then reads them back as text with the type's digit. Bytes
// and text differ for the list, the number and the binary value, so both directions are exercised.
TEST_F(RegistryHelpers, WritesAndReadsEveryType) {
  struct Case {
    uint8_t type;
    std::string bytes;
    const char* text;
    char digit;
  } cases[] = {
      {0, std::string("plain\0", 6), "plain", '0'},
      {1, std::string("%TEMP%\\x\0", 9), "%TEMP%\\x", '1'},
      {2, std::string("a\0bc\0\0", 6), "a\r\nbc", '2'},
      {3, std::string("\xFF\xFF\xFF\xFF", 4), "4294967295", '3'},
      {4, std::string("\0\0\x01\0", 4), "00000100", '4'},
  };
  std::string key = Key("Types");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string name = "v" + std::to_string(c.type);
    ASSERT_EQ(WriteRegistryValue(kHkcu, key.c_str(), name.c_str(), c.type, c.bytes.data(),
                                 uint32_t(c.bytes.size()), true),
              0);
    int32_t result;
    // Two characters, because the digit comes back as a NUL-terminated string; the '?' values show
    // that both were written.
    char digit[2] = {'?', '?'};
    EXPECT_EQ(Read(key, name.c_str(), &result, digit), c.text);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(digit[0], c.digit);
    EXPECT_EQ(digit[1], '\0');
  }
  int32_t result;
  char digit[2];
  // The same four binary bytes 00 00 01 00, taken as a little-endian number, are 0x00010000 or
  // 65536, and the digit changes from '4' to '3'.
  EXPECT_EQ(Read(key, "v4", &result, digit, 1024, true), "65536");
  EXPECT_EQ(digit[0], '3');
  EXPECT_TRUE(g.errorText.empty());
}

// A missing value and one that does not fit give the same answer: empty text and result 1.
TEST_F(RegistryHelpers, MissingLongAndForeignValues) {
  std::string key = Key("Edge");
  int32_t result;
  char digit[2];
  EXPECT_EQ(Read(Key("Nowhere"), "x", &result, digit), "");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(digit[0], '0');
  std::string big(2000, 'L');
  // 2000 characters and the NUL make 2001 bytes. That is more than the 1024 of the default read,
  // which returns nothing instead of a cut text; with 4096 the whole value comes back.
  ASSERT_EQ(WriteRegistryValue(kHkcu, key.c_str(), "big", 0, big.c_str(), 2001, false), 0);
  EXPECT_EQ(Read(key, "big", &result, digit), "");
  EXPECT_EQ(result, 1);
  // Existence does not depend on the size of the data, so this separates a value that is too long
  // from one that is absent.
  EXPECT_TRUE(RegistryValueExists(kHkcu, key.c_str(), "big"));
  EXPECT_FALSE(RegistryValueExists(kHkcu, key.c_str(), "none"));
  EXPECT_EQ(Read(key, "big", &result, digit, 4096), big);
  EXPECT_EQ(result, 0);
  // A type outside the table reads as "5" and not found.
  HKEY h;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &h), ERROR_SUCCESS);
  uint64_t q = 7;
  // Written with the system call directly, since the script types have no equivalent of REG_QWORD.
  RegSetValueExA(h, "q", 0, REG_QWORD, reinterpret_cast<BYTE*>(&q), 8);
  RegCloseKey(h);
  Read(key, "q", &result, digit);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(digit[0], '5');
  // The default value, named "" or not named at all.
  ASSERT_EQ(WriteRegistryValue(kHkcu, key.c_str(), "", 0, "dflt", 5, false), 0);
  // A null name reads the value that was written under the empty name.
  EXPECT_EQ(Read(key, nullptr, &result, digit), "dflt");
  EXPECT_EQ(result, 0);
}

TEST_F(RegistryHelpers, KeyOnlyAndFailures) {
  std::string key = Key("Only\\Deep");
  // A null value name creates the key, with its parent, and stores no value in it.
  ASSERT_EQ(WriteRegistryValue(kHkcu, key.c_str(), nullptr, 0, nullptr, 0, true), 0);
  HKEY h;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
  // Starts at a wrong count, so the 0 expected below must come from the query.
  DWORD values = 9;
  RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                   nullptr, nullptr, nullptr);
  RegCloseKey(h);
  EXPECT_EQ(values, 0u);
  EXPECT_TRUE(g.errorText.empty());

  // No root, or a type outside the table: failure, message 44 only when asked.
  t_.SetMessage(44, "No access (44)");
  EXPECT_EQ(WriteRegistryValue(5, kBase, "x", 0, "a", 2, false), 1);
  EXPECT_TRUE(g.errorText.empty());
  EXPECT_EQ(WriteRegistryValue(5, kBase, "x", 0, "a", 2, true), 1);
  EXPECT_STREQ(g.errorText.c_str(), "No access (44)");
  // Cleared so that the next message can only come from the call with the bad type.
  g.errorText.Clear();
  EXPECT_EQ(WriteRegistryValue(kHkcu, kBase, "x", 7, "a", 2, true), 1);
  EXPECT_STREQ(g.errorText.c_str(), "No access (44)");
  int32_t result;
  char digit[2];
  // None of the three refused writes may have left a value called "x".
  Read(kBase, "x", &result, digit);
  EXPECT_EQ(result, 1);
}

// The tree has branches of different depth, each ending in a value. The sentinel is a sibling
// outside it and must outlast both the deletion and the refused root keys.
TEST_F(RegistryHelpers, DeletesTreesAndValues) {
  std::string top = Key("Tree");
  for (const char* sub : {"a\\b\\c", "a\\d", "e"}) {
    std::string k = top + "\\" + sub;
    ASSERT_EQ(WriteRegistryValue(kHkcu, k.c_str(), "v", 0, "x", 2, false), 0);
  }
  std::string sentinel = Key("Sentinel");
  ASSERT_EQ(WriteRegistryValue(kHkcu, sentinel.c_str(), "keep", 0, "1", 2, false), 0);
  // DeleteRegistryTree takes the key first and the root second, the reverse of the other helpers.
  EXPECT_TRUE(DeleteRegistryTree(top.c_str(), kHkcu));
  HKEY h;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, top.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
  // Keys naming the whole root are refused.
  for (const char* key : {"", "\\", "\\\\"}) {
    EXPECT_FALSE(DeleteRegistryTree(key, kHkcu));
    EXPECT_TRUE(RegistryValueExists(kHkcu, sentinel.c_str(), "keep"));
  }
  // An unknown root number fails, whereas a key that is missing under a valid root counts as
  // deleted.
  EXPECT_FALSE(DeleteRegistryTree(sentinel.c_str(), 7));
  EXPECT_TRUE(DeleteRegistryTree(Key("Missing").c_str(), kHkcu));
  // Values.
  EXPECT_TRUE(DeleteRegistryValue(kHkcu, sentinel.c_str(), "keep"));
  EXPECT_FALSE(RegistryValueExists(kHkcu, sentinel.c_str(), "keep"));
  // Deleting a value again succeeds, as does deleting one from a missing key: the result tells
  // whether the value is gone, not whether this call removed it.
  EXPECT_TRUE(DeleteRegistryValue(kHkcu, sentinel.c_str(), "keep"));
  EXPECT_TRUE(DeleteRegistryValue(kHkcu, Key("Missing").c_str(), "keep"));
}

}  // namespace
}  // namespace kest
