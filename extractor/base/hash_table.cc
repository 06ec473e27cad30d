/*
 * Maps byte strings to nonzero 32-bit values by open addressing in a power-of-two slot array.
 * Insert and Find both go through Probe, which walks from the key's hash to the matching slot or
 * the first empty one. Insert grows the array at the load threshold and probes again before it
 * stores the key. A value of 0 marks an empty slot, so no entry may carry it, and since entries
 * are never removed, a probe can stop at the first empty slot.
 */
#include "base/hash_table.h"

#include <string.h>

#include <new>

#include "base/exception.h"
#include "run/run_context.h"

namespace pel {

namespace {

struct HashTableData {
  uint32_t entries[256];
  HashTableData() {
    // A linear congruential generator seeded with 0, as the table was made.
    uint32_t state = 0;
    auto next = [&state]() {
      state = state * 214013u + 2531011u;
      return (state >> 16) & 0x7FFF;
    };
    for (uint32_t& e : entries) {
      // The two draws are separate statements because the operands of a single product may be
      // evaluated in either order, which could change the table.
      uint32_t a = ~next();
      uint32_t b = next();
      e = a * b;
    }
  }
};

const HashTableData& Data() {
  static const HashTableData data;
  return data;
}

}  // namespace

bool ByteKey::operator==(const ByteKey& other) const {
  // Empty keys match without memcmp, so their pointers are never used.
  return length == other.length && (length == 0 || memcmp(data, other.data, length) == 0);
}

OwnedKey::OwnedKey(const void* data, uint32_t length)
    : data_(new uint8_t[length ? length : 1]), length_(length) {
  if (length) memcpy(data_, data, length);
}
OwnedKey::~OwnedKey() { delete[] data_; }

const uint32_t* KeyHashTable() { return Data().entries; }

uint32_t KeyHash(const uint8_t* data, uint32_t length) {
  const uint32_t* table = KeyHashTable();
  uint32_t h = 0;
  for (uint32_t i = 0; i < length; ++i) h = h * 9 + table[data[i]];
  return h;
}

HashTable::HashTable(uint32_t expected, uint32_t arenaBlocks, uint32_t loadPercent)
    : slots_(nullptr),
      mask_(0),
      loadPercent_(loadPercent ? loadPercent : 1),
      threshold_(0),
      count_(0),
      copyKeys_(arenaBlocks > 0),
      blocks_(),
      blockCount_(0),
      free_(nullptr),
      freeLeft_(0),
      arenaTotal_(0) {
  // 64-bit arithmetic keeps the product from wrapping. 100 entries at 75 percent want 134 slots,
  // which gives 256 slots and a threshold of 192.
  uint64_t want = static_cast<uint64_t>(expected) * 100 / loadPercent_ + 1;
  uint64_t slots = 1;
  while (slots < want) slots *= 2;
  if (slots > (1u << 28)) throw std::bad_alloc();
  slots_ = new Slot[slots]();
  mask_ = static_cast<uint32_t>(slots - 1);
  threshold_ = static_cast<uint32_t>(static_cast<uint64_t>(loadPercent_) * slots / 100);
  if (copyKeys_) {
    // arenaBlocks acts as the bytes set aside per key: a threshold of 192 with 8 gives a first
    // block of 1536 bytes.
    uint64_t first = static_cast<uint64_t>(threshold_) * arenaBlocks;
    if (first < 16) first = 16;
    if (first > (1u << 26)) first = 1u << 26;
    blocks_[0] = new uint8_t[first];
    blockCount_ = 1;
    free_ = blocks_[0];
    freeLeft_ = arenaTotal_ = static_cast<uint32_t>(first);
  }
}

HashTable::~HashTable() {
  delete[] slots_;
  for (uint32_t i = 0; i < blockCount_; ++i) delete[] blocks_[i];
}

HashTable::Slot* HashTable::Probe(Slot* slots, uint32_t mask, const ByteKey& key) const {
  uint32_t h = KeyHash(key.data, key.length);
  uint32_t index = h & mask;
  // An odd step visits every slot of a power-of-two table, also of one with
  // one or two slots, where the masked step would be 0.
  uint32_t step = (((h * h) | 1) & (mask / 2)) | 1;
  // mask + 1 probes with an odd step reach each slot once, so running out means that the table is
  // full.
  for (uint32_t probes = 0; probes <= mask; ++probes) {
    Slot* s = &slots[index];
    // The value is tested first, so the key of an empty slot is never compared.
    if (s->value == 0 || s->key == key) return s;
    index = (index + step) & mask;
  }
  return nullptr;
}

uint32_t HashTable::Find(const ByteKey& key) const {
  Slot* s = Probe(slots_, mask_, key);
  return s ? s->value : 0;
}

void HashTable::Grow() {
  uint32_t slots = (mask_ + 1) * 2;
  if (slots == 0 || slots > (1u << 28)) throw std::bad_alloc();
  // The new array is allocated while the old one is still in place, so a failed allocation leaves
  // the table usable. Only slots move; key bytes stay where they are.
  Slot* fresh = new Slot[slots]();
  for (uint32_t i = 0; i <= mask_; ++i) {
    if (slots_[i].value == 0) continue;
    if ((i & 1023) == 0) PollRun();
    *Probe(fresh, slots - 1, slots_[i].key) = slots_[i];
  }
  delete[] slots_;
  slots_ = fresh;
  mask_ = slots - 1;
  threshold_ = static_cast<uint32_t>(static_cast<uint64_t>(loadPercent_) * slots / 100);
}

const uint8_t* HashTable::StoreKey(const ByteKey& key) {
  // Borrowed key bytes must stay valid and unchanged as long as the table is used.
  if (!copyKeys_) return key.data;
  if (key.length > freeLeft_) {
    if (blockCount_ == kMaxBlocks) throw std::bad_alloc();
    // A new block is as large as all earlier ones together, or as the key if that is longer: 1536,
    // 1536, 3072, 6144. The rest of the previous block is given up, but its keys stay valid.
    uint32_t size = arenaTotal_ > key.length ? arenaTotal_ : key.length;
    blocks_[blockCount_++] = new uint8_t[size];
    free_ = blocks_[blockCount_ - 1];
    freeLeft_ = size;
    arenaTotal_ += size;
  }
  uint8_t* at = free_;
  if (key.length) memcpy(at, key.data, key.length);
  free_ += key.length;
  freeLeft_ -= key.length;
  return at;
}

uint32_t HashTable::Insert(const ByteKey& key, uint32_t value) {
  Slot* s = Probe(slots_, mask_, key);
  if (s && s->value != 0) {
    // Inserting a present key with 0 reads its value without changing it.
    if (value) s->value = value;
    return s->value;
  }
  // Growing replaces the slot array, so the slot found before is stale and must be looked up
  // again.
  if (!s || count_ >= threshold_) {
    Grow();
    s = Probe(slots_, mask_, key);
  }
  // The value is written last: if StoreKey throws, the slot still counts as empty and count_ is
  // unchanged.
  s->key.data = StoreKey(key);
  s->key.length = key.length;
  ++count_;
  s->value = value ? value : count_;
  return s->value;
}

}  // namespace pel
