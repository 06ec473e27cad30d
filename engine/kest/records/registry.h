// The registry helpers the engine's records share: a value read as text, a
// key created and a value set, a key deleted with its whole tree. Roots are
// given by index: 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER,
// 2 HKEY_LOCAL_MACHINE, 3 HKEY_USERS, 4 HKEY_CURRENT_CONFIG; an index above
// 4 names no root and every helper fails on it.
#ifndef ENGINE_KEST_RECORDS_REGISTRY_H_
#define ENGINE_KEST_RECORDS_REGISTRY_H_

#include <stdint.h>

#include "engine/kest/records/registry_text.h"

namespace kest {

// Reads value valueName ("" or null: the default value) of root\key as
// text into out (outSize bytes, at most 65,535 read): a DWORD in unsigned
// decimal, binary data as uppercase hexadecimal pairs (at most 511 bytes),
// a multi-string's items joined with CR LF, strings as stored; with
// dwordAsNumber a 4-byte binary value reads as a DWORD. typeDigit (2 bytes,
// may be null) gets "0" to "4" for the script's types, "5" for any other.
// 0 found; 1 when the key or value is missing, longer than out, or of a
// type outside the table (out is then "" or the raw text).
int32_t ReadRegistryText(uint32_t root, const char* key, char* out, const char* valueName,
                         char* typeDigit, uint32_t outSize, bool dwordAsNumber);

// True when the value exists, however long it is.
bool RegistryValueExists(uint32_t root, const char* key, const char* valueName);

// Creates or opens root\key (non-volatile) and, when valueName is not null,
// sets the value to size bytes of data with the registry type of script
// type `type` (0-4). 0 done; 1 failed, after message 44 when showError.
int32_t WriteRegistryValue(uint32_t root, const char* key, const char* valueName, uint8_t type,
                           const void* data, uint32_t size, bool showError);

// Deletes root\key and its subkeys, as far as the system lets it (at most
// 2,048 subkeys tried per key; a subkey that stays is passed over). An
// empty or all-backslash key is refused: it would name the whole root.
// True when the key is gone.
bool DeleteRegistryTree(const char* key, uint32_t root);

// Deletes one value; a missing key or value is not an error. True when
// the value is gone.
bool DeleteRegistryValue(uint32_t root, const char* key, const char* valueName);

}  // namespace kest

#endif  // ENGINE_KEST_RECORDS_REGISTRY_H_
