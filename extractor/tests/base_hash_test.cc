#include <gtest/gtest.h>

#include <string>

#include "base/hash_table.h"

namespace pel {
namespace {

ByteKey Key(const std::string& s) {
  return ByteKey{reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size())};
}

TEST(KeyHashTest, TableAndRecurrence) {
  // The first two outputs of the seed-0 generator are 38 and 7719.
  EXPECT_EQ(KeyHashTable()[0], static_cast<uint32_t>(~38u * 7719u));
  const uint8_t ab[2] = {'a', 'b'};
  EXPECT_EQ(KeyHash(ab, 0), 0u);
  EXPECT_EQ(KeyHash(ab, 1), KeyHashTable()['a']);
  EXPECT_EQ(KeyHash(ab, 2), KeyHashTable()['a'] * 9 + KeyHashTable()['b']);
}

TEST(HashTableTest, ZeroValuesNumberTheEntries) {
  HashTable t(10, 2, 50);
  EXPECT_EQ(t.Insert(Key("one"), 0), 1u);
  EXPECT_EQ(t.Insert(Key("two"), 0), 2u);
  EXPECT_EQ(t.Insert(Key("three"), 0), 3u);
  EXPECT_EQ(t.Insert(Key("one"), 0), 1u);
  EXPECT_EQ(t.Insert(Key("two"), 42), 42u);
  EXPECT_EQ(t.Find(Key("two")), 42u);
  EXPECT_EQ(t.Find(Key("four")), 0u);
  EXPECT_EQ(t.Count(), 3u);
}

// Tables of one or two slots, and tables filled to the last slot, must end
// every lookup.
TEST(HashTableTest, LookupsEndOnSmallAndFullTables) {
  struct Case {
    uint32_t expected, load;
  } cases[] = {{0, 100}, {1, 100}, {1, 200}, {3, 100}, {0, 400}};
  for (const Case& c : cases) {
    HashTable t(c.expected, 0, c.load);
    std::vector<std::string> keys;
    keys.reserve(40);  // the table refers to these bytes
    for (int i = 0; i < 40; ++i) keys.push_back("k" + std::to_string(i));
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(t.Find(Key("absent")), 0u);
      EXPECT_EQ(t.Insert(Key(keys[i]), 0), i + 1);
    }
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(t.Find(Key(keys[i])), i + 1);
    EXPECT_GE(t.SlotCount(), t.Count());
  }
}

TEST(HashTableTest, ArenaCopiesKeysAcrossGrowth) {
  HashTable t(4, 1, 50);
  std::string k;
  for (int i = 0; i < 2000; ++i) {
    k = "key-" + std::to_string(i) + std::string(i % 50, 'x');
    ASSERT_EQ(t.Insert(Key(k), 0), static_cast<uint32_t>(i + 1));
  }
  k.assign(k.size(), '?');  // the table must not refer to the caller's bytes
  for (int i = 0; i < 2000; i += 37) {
    std::string probe = "key-" + std::to_string(i) + std::string(i % 50, 'x');
    EXPECT_EQ(t.Find(Key(probe)), static_cast<uint32_t>(i + 1));
  }
}

}  // namespace
}  // namespace pel
