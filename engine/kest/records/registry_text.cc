/*
 * Converts between script text and registry bytes in both directions and walks a key tree depth
 * first through two callbacks. ConvertRegistryData rewrites its buffer in place, which works
 * because no type's output overtakes the reader. FormatRegistryText goes the other way and builds
 * its result in an EntryText, which keeps the output terminated and cuts what does not fit. The
 * tree walk keeps one path buffer for all levels, each level adding its subkey's name behind its
 * parent's.
 */
#include "engine/kest/records/registry_text.h"

#include <string.h>

namespace kest {
namespace {

// The system's numbers for the five types.
constexpr uint32_t kSysText = 1, kSysExpandText = 2, kSysBinary = 3, kSysNumber = 4,
                   kSysMultiText = 7;

uint32_t BoundedLength(const char* s, uint32_t limit) {
  uint32_t n = 0;
  while (n < limit && s[n]) ++n;
  return n;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Example: "a", CR, LF, "b" becomes a, NUL, b, NUL, NUL and returns 5. Eight characters in an
// 8-byte buffer leave w at 8, so it drops to 6 and the last two give way to the NULs. Empty text
// gives just the two NULs.
uint32_t ConvertMultiText(char* buffer, uint32_t capacity) {
  uint32_t w = 0;
  for (uint32_t r = 0; r < capacity && buffer[r]; ++r) {
    char c = buffer[r];
    if (c == 0x7F || c == '\r') {
      if (c == '\r' && r + 1 < capacity && buffer[r + 1] == '\n') ++r;
      c = '\0';
    }
    buffer[w++] = c;
  }
  // The item's NUL and the list's NUL must both fit.
  if (w + 2 > capacity) w = capacity - 2;
  buffer[w] = '\0';
  buffer[w + 1] = '\0';
  return w + 2;
}

// Reading stops at the first character that is not a digit, and text without digits gives 0. "258"
// is stored as 02 01 00 00, "-1" as four FF bytes.
uint32_t ConvertNumber(char* buffer, uint32_t capacity) {
  uint32_t r = 0;
  while (r < capacity && (buffer[r] == ' ' || buffer[r] == '\t')) ++r;
  bool negative = false;
  if (r < capacity && (buffer[r] == '-' || buffer[r] == '+')) negative = buffer[r++] == '-';
  uint32_t v = 0;
  for (; r < capacity && buffer[r] >= '0' && buffer[r] <= '9'; ++r)
    v = v * 10u + uint32_t(buffer[r] - '0');
  if (negative) v = 0u - v;
  for (int i = 0; i < 4; ++i) buffer[i] = char((v >> (8 * i)) & 0xFF);
  return 4;
}

// Example: "1G2 3" skips the G, joins 1 and 2 to the byte 0x12, then drops the lone 3 and returns
// 1.
uint32_t ConvertBinary(char* buffer, uint32_t capacity) {
  uint32_t w = 0;
  int high = -1;
  for (uint32_t r = 0; r < capacity && buffer[r]; ++r) {
    int d = HexValue(buffer[r]);
    if (d < 0) continue;
    if (high < 0) {
      high = d;
    } else {
      buffer[w++] = char((high << 4) | d);  // w <= r / 2: never ahead of the reader
      high = -1;
    }
  }
  return w;
}

void AppendDecimal(EntryText* t, uint32_t v) {
  char digits[11];
  int n = 0;
  // The body runs once even for 0, giving "0"; the digits come out last first and are turned round
  // below.
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  char text[11];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  EntryTextAppendN(t, text, uint32_t(n));
}

// Requires path[len] to be NUL and len below kTreePathSize, or the unsigned room would wrap. After
// a deletion the next subkey moves to the same index, so skip grows just for those passed over.
bool WalkTree(const RegistryTreeOps& ops, char* path, uint32_t len) {
  uint32_t skip = 0;
  for (uint32_t pass = 0; pass < kTreePassBound; ++pass) {
    // The subkey's name goes straight behind the key and its backslash.
    uint32_t room = kTreePathSize - len - 1;
    if (room > 257) room = 257;
    if (room < 2) break;
    char* name = path + len + 1;
    int r = ops.subkeyAt(ops.user, path, skip, name, room);
    if (r == 3) {
      ++skip;
      continue;
    }
    if (r != 0) break;
    // Bounding the name keeps the longer path within the buffer: n is at most room - 1, so the
    // next level's len stays at or below 2047.
    uint32_t n = BoundedLength(name, room - 1);
    name[n] = '\0';
    if (n == 0) {
      ++skip;
      continue;
    }
    // The NUL at path[len] has kept the parent's path separate from the name behind it. The
    // backslash joins the two for the recursion, and the NUL put back afterwards makes path name
    // the parent again.
    path[len] = '\\';
    bool gone = WalkTree(ops, path, len + 1 + n);
    path[len] = '\0';
    // A subkey the system keeps would come back at the same index for
    // every pass; passing over it lets its siblings go.
    if (!gone) ++skip;
  }
  return ops.deleteKey(ops.user, path);
}

}  // namespace

uint32_t SystemRegistryType(uint8_t type) {
  switch (type) {
    case kRegText: return kSysText;
    case kRegExpandText: return kSysExpandText;
    case kRegMultiText: return kSysMultiText;
    case kRegNumber: return kSysNumber;
    case kRegBinary: return kSysBinary;
    default: return 0;
  }
}

uint8_t ScriptRegistryType(uint32_t systemType) {
  switch (systemType) {
    case kSysText: return kRegText;
    case kSysExpandText: return kRegExpandText;
    case kSysMultiText: return kRegMultiText;
    case kSysNumber: return kRegNumber;
    case kSysBinary: return kRegBinary;
    default: return kRegUnknown;
  }
}

bool ConvertRegistryData(uint8_t type, char* buffer, uint32_t capacity, uint32_t* size) {
  // The converters count on this minimum: the number writes 4 bytes and the multi-string takes 2
  // off capacity.
  if (type > kRegBinary || capacity < 8) return false;
  switch (type) {
    case kRegMultiText: *size = ConvertMultiText(buffer, capacity); break;
    case kRegNumber: *size = ConvertNumber(buffer, capacity); break;
    case kRegBinary: *size = ConvertBinary(buffer, capacity); break;
    default: {
      uint32_t n = BoundedLength(buffer, capacity - 1);
      buffer[n] = '\0';
      *size = n + 1;
    }
  }
  return true;
}

bool FormatRegistryText(uint32_t systemType, const uint8_t* data, uint32_t dataSize,
                        bool dwordAsNumber, char* out, uint32_t outSize, char* typeDigit) {
  EntryText t;
  EntryTextInit(&t, out, outSize);
  uint8_t type = ScriptRegistryType(systemType);
  // Decided before the digit is set, so such a value also reports '3', not '4'.
  if (dwordAsNumber && type == kRegBinary && dataSize == 4) type = kRegNumber;
  *typeDigit = char('0' + type);
  switch (type) {
    case kRegNumber: {
      uint32_t v = 0;
      for (uint32_t i = 0; i < 4 && i < dataSize; ++i) v |= uint32_t(data[i]) << (8 * i);
      AppendDecimal(&t, v);
      break;
    }
    case kRegBinary: {
      static const char kDigits[] = "0123456789ABCDEF";
      uint32_t n = dataSize;
      if (n > 511) n = 511;
      // Whole pairs only: an outSize of 10 leaves 9 characters, so 4 bytes are shown as 8 digits.
      if (n > (outSize - 1) / 2) n = (outSize - 1) / 2;
      for (uint32_t i = 0; i < n; ++i) {
        char pair[2] = {kDigits[data[i] >> 4], kDigits[data[i] & 15]};
        EntryTextAppendN(&t, pair, 2);
      }
      break;
    }
    case kRegMultiText: {
      uint32_t i = 0;
      bool first = true;
      while (i < dataSize && data[i]) {
        const char* item = reinterpret_cast<const char*>(data + i);
        // The bound covers a last item stored without its NUL; i then passes dataSize and the loop
        // ends.
        uint32_t n = BoundedLength(item, dataSize - i);
        if (!first) EntryTextAppendN(&t, "\r\n", 2);
        EntryTextAppendN(&t, item, n);
        first = false;
        i += n + 1;
      }
      break;
    }
    default: {
      const char* text = reinterpret_cast<const char*>(data);
      EntryTextAppendN(&t, text, BoundedLength(text, dataSize));
    }
  }
  return type != kRegUnknown;
}

bool IsWholeRootKey(const char* key) {
  for (; *key; ++key)
    if (*key != '\\') return false;
  return true;
}

bool DeleteRegistryTreeWalk(const RegistryTreeOps& ops, const char* key) {
  if (!key || IsWholeRootKey(key)) return false;
  char path[kTreePathSize];
  uint32_t len = BoundedLength(key, kTreePathSize);
  // A key too long for the buffer is refused, since a shortened path could name a different key.
  if (len >= kTreePathSize - 1) return false;
  memcpy(path, key, len);
  while (len > 0 && path[len - 1] == '\\') --len;
  path[len] = '\0';
  return WalkTree(ops, path, len);
}

void EntryTextInit(EntryText* t, char* buffer, uint32_t capacity) {
  t->data = buffer;
  t->capacity = capacity;
  t->length = 0;
  t->cut = false;
  if (capacity) buffer[0] = '\0';
}

// Length stays below capacity, so room cannot wrap. With capacity 8 and length 5, room is 2:
// appending "abc" stores "ab" and sets cut.
void EntryTextAppendN(EntryText* t, const char* s, uint32_t n) {
  if (t->capacity == 0) {
    t->cut = t->cut || n > 0;
    return;
  }
  uint32_t room = t->capacity - 1 - t->length;
  if (n > room) {
    n = room;
    t->cut = true;
  }
  memcpy(t->data + t->length, s, n);
  t->length += n;
  t->data[t->length] = '\0';
}

void EntryTextAppend(EntryText* t, const char* s) {
  EntryTextAppendN(t, s, uint32_t(strlen(s)));
}

}  // namespace kest
