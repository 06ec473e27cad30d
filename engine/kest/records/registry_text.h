// The registry helpers' text side, free of the platform: the script's data
// text turned into registry bytes, registry bytes turned back into text,
// and the walk that deletes a key tree over a small registry interface.
#ifndef ENGINE_KEST_RECORDS_REGISTRY_TEXT_H_
#define ENGINE_KEST_RECORDS_REGISTRY_TEXT_H_

#include <stdint.h>

namespace kest {

// Value types as the script and the log number them.
enum RegistryTextType : uint8_t {
  kRegText = 0,        // REG_SZ
  kRegExpandText = 1,  // REG_EXPAND_SZ
  kRegMultiText = 2,   // REG_MULTI_SZ
  kRegNumber = 3,      // REG_DWORD
  kRegBinary = 4,      // REG_BINARY
  kRegUnknown = 5,     // a registry type outside the table (reads only)
};
constexpr uint32_t kRegistryRootCount = 5;  // HKCR, HKCU, HKLM, HKU, HKCC

// The system's registry type of a script type; 0 for kRegUnknown and above.
uint32_t SystemRegistryType(uint8_t type);
// The script type of a system registry type; kRegUnknown outside the table.
uint8_t ScriptRegistryType(uint32_t systemType);

// Converts the NUL-terminated data text in buffer (capacity bytes) in place
// into the bytes to store and puts their count into *size:
//  0, 1  the text and its NUL;
//  2     items split at 0x7F or CR (CR LF once) become NUL-ended items and
//        one more NUL ends the list; the end always fits the buffer (the
//        last characters give way when the text fills it);
//  3     a signed decimal number (leading blanks, a sign) as 4 bytes,
//        least significant first; overflow wraps;
//  4     hexadecimal digit pairs in either case, every other character
//        skipped (also inside a pair), a last single digit dropped.
// False (buffer and *size untouched) for a type above 4 or a capacity
// below 8.
bool ConvertRegistryData(uint8_t type, char* buffer, uint32_t capacity, uint32_t* size);

// Turns the bytes of a value that was read (dataSize bytes of system type
// systemType) into text in out (outSize bytes, at least 1): a DWORD as
// unsigned decimal; binary as two uppercase digits a byte, at most 511
// bytes and never more than fits; a multi-string's items joined with
// CR LF; strings as read. With dwordAsNumber a 4-byte binary value reads
// as a DWORD. *typeDigit gets '0' to '5'. False for a type outside the
// table ('5'; out then holds the bytes as a string).
bool FormatRegistryText(uint32_t systemType, const uint8_t* data, uint32_t dataSize,
                        bool dwordAsNumber, char* out, uint32_t outSize, char* typeDigit);

// True when key names no key at all (empty, or only backslashes): deleting
// it would name the whole root.
bool IsWholeRootKey(const char* key);

// The registry as the tree walk sees it.
struct RegistryTreeOps {
  void* user;
  // The name of key's subkey at index into name (size bytes): 0 got one,
  // 1 none at that index, 2 key cannot be opened.
  int (*subkeyAt)(void* user, const char* key, uint32_t index, char* name, uint32_t size);
  // Deletes key (which has no subkeys left as far as the walk could tell);
  // true when it is gone.
  bool (*deleteKey)(void* user, const char* key);
};

constexpr uint32_t kTreePassBound = 2048;  // deletions tried per key
constexpr uint32_t kTreePathSize = 2048;   // longest path the walk forms

// Deletes key and every subkey, depth first, at most kTreePassBound
// subkeys tried per key; a subkey that survives its deletion is passed
// over, not tried again. Refuses a whole-root key (false, nothing done).
// True when key itself is gone.
bool DeleteRegistryTreeWalk(const RegistryTreeOps& ops, const char* key);

// A text of known capacity that remembers whether something was cut.
struct EntryText {
  char* data;
  uint32_t capacity;  // bytes, NUL included
  uint32_t length;
  bool cut;
};
void EntryTextInit(EntryText* t, char* buffer, uint32_t capacity);
void EntryTextAppend(EntryText* t, const char* s);
void EntryTextAppendN(EntryText* t, const char* s, uint32_t n);

}  // namespace kest

#endif  // ENGINE_KEST_RECORDS_REGISTRY_TEXT_H_
