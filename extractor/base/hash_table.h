// Open-addressing hash table of byte keys with 32-bit values; its keys live
// in an arena of doubling blocks, so inserting rarely allocates.
#ifndef EXTRACTOR_BASE_HASH_TABLE_H_
#define EXTRACTOR_BASE_HASH_TABLE_H_

#include <stdint.h>

namespace pel {

// Byte key: borrowed bytes, or (OwnedKey) a copy of its own.
struct ByteKey {
  const uint8_t* data;
  uint32_t length;
  bool operator==(const ByteKey& other) const;
};

class OwnedKey {
 public:
  OwnedKey(const void* data, uint32_t length);
  ~OwnedKey();
  OwnedKey(const OwnedKey&) = delete;
  OwnedKey& operator=(const OwnedKey&) = delete;
  ByteKey Key() const { return ByteKey{data_, length_}; }

 private:
  uint8_t* data_;
  uint32_t length_;
};

// h := h * 9 + table[b] over the bytes, in 32-bit arithmetic.
uint32_t KeyHash(const uint8_t* data, uint32_t length);
// The 256 entries of the hash's table.
const uint32_t* KeyHashTable();

class HashTable {
 public:
  // Room for `expected` entries at `loadPercent`; with `arenaBlocks` > 0 the
  // table copies its keys into an arena, otherwise it refers to the caller's.
  HashTable(uint32_t expected, uint32_t arenaBlocks, uint32_t loadPercent);
  ~HashTable();
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;

  // The value of the key, 0 when absent.
  uint32_t Find(const ByteKey& key) const;
  // Stores the key when new (value 0 assigns the new entry count); a given
  // value replaces that of a present key. Returns the entry's value.
  uint32_t Insert(const ByteKey& key, uint32_t value);

  uint32_t Count() const { return count_; }
  uint32_t SlotCount() const { return mask_ + 1; }

 private:
  struct Slot {
    uint32_t value;
    ByteKey key;
  };
  static const uint32_t kMaxBlocks = 26;

  // The slot of the key, or of the empty place it would take; null when the
  // table is full and does not hold the key.
  Slot* Probe(Slot* slots, uint32_t mask, const ByteKey& key) const;
  void Grow();
  const uint8_t* StoreKey(const ByteKey& key);

  Slot* slots_;
  uint32_t mask_;
  uint32_t loadPercent_;
  uint32_t threshold_;
  uint32_t count_;
  bool copyKeys_;
  uint8_t* blocks_[kMaxBlocks];
  uint32_t blockCount_;
  uint8_t* free_;
  uint32_t freeLeft_;
  uint32_t arenaTotal_;
};

}  // namespace pel

#endif  // EXTRACTOR_BASE_HASH_TABLE_H_
