/*
 * Maps a root index to a predefined root key and carries out reads, writes and deletions through
 * the ANSI registry calls. Reads pass the raw bytes to FormatRegistryText, while writes expect
 * data already in stored form and translate just the type number. Tree deletion hands SubkeyAt and
 * DeleteKey to DeleteRegistryTreeWalk, which decides the order. A key opened by a helper is closed
 * before that helper returns.
 */
#include "engine/kest/records/registry.h"

#include <windows.h>

#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"

namespace kest {
namespace {

// The access the tree walk and value deletion open keys with.
constexpr REGSAM kEditAccess = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                               KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr uint32_t kMaxRead = 0xFFFF;

const char* const kNoAccessText =
    "You do not have access to make the required system configuration modifications. "
    "Please rerun this installation from an administrators account.";

// Null for an index above 4; callers test for it before any registry call.
HKEY RootKey(uint32_t root) {
  switch (root) {
    case 0: return HKEY_CLASSES_ROOT;
    case 1: return HKEY_CURRENT_USER;
    case 2: return HKEY_LOCAL_MACHINE;
    case 3: return HKEY_USERS;
    case 4: return HKEY_CURRENT_CONFIG;
    default: return nullptr;
  }
}

const char* NameOrDefault(const char* valueName) { return valueName ? valueName : ""; }

struct TreeRoot {
  HKEY root;
};

// A name too long for size gives 3, which makes the walk try the next index, while 1 and 2 both
// end its search under this key. The key is opened and closed on every call because a handle left
// open would keep a deleted key alive until it closed.
int SubkeyAt(void* user, const char* key, uint32_t index, char* name, uint32_t size) {
  HKEY h;
  if (RegOpenKeyExA(static_cast<TreeRoot*>(user)->root, key, 0, kEditAccess, &h) !=
      ERROR_SUCCESS)
    return 2;
  DWORD n = size;
  LONG r = RegEnumKeyExA(h, index, name, &n, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(h);
  if (r == ERROR_SUCCESS) return 0;
  return r == ERROR_MORE_DATA ? 3 : 1;
}

// The system refuses to delete a key that still has subkeys, so the walk must empty it first. A
// key already missing counts as gone.
bool DeleteKey(void* user, const char* key) {
  LONG r = RegDeleteKeyA(static_cast<TreeRoot*>(user)->root, key);
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

}  // namespace

int32_t ReadRegistryText(uint32_t root, const char* key, char* out, const char* valueName,
                         char* typeDigit, uint32_t outSize, bool dwordAsNumber) {
  if (outSize == 0) return 1;
  // Both outputs get defaults before the key is tried, so a failed open leaves an empty text and
  // type "0".
  out[0] = '\0';
  if (typeDigit) typeDigit[0] = '0', typeDigit[1] = '\0';
  HKEY base = RootKey(root), h;
  if (!base || RegOpenKeyExA(base, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return 1;
  DWORD capacity = outSize < kMaxRead ? outSize : kMaxRead;
  // Read beside the output: binary and multi-string texts are longer than
  // their bytes.
  uint8_t* data = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, capacity));
  if (!data) {
    RegCloseKey(h);
    return 1;
  }
  DWORD type = 0, size = capacity;
  // A value larger than capacity fails here, so out stays empty instead of holding a part of it.
  LONG r = RegQueryValueExA(h, NameOrDefault(valueName), nullptr, &type, data, &size);
  RegCloseKey(h);
  int32_t result = 1;
  if (r == ERROR_SUCCESS) {
    char digit = '0';
    result = FormatRegistryText(type, data, size, dwordAsNumber, out, outSize, &digit) ? 0 : 1;
    if (typeDigit) typeDigit[0] = digit;
  }
  HeapFree(GetProcessHeap(), 0, data);
  return result;
}

bool RegistryValueExists(uint32_t root, const char* key, const char* valueName) {
  HKEY base = RootKey(root), h;
  if (!base || RegOpenKeyExA(base, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
  // With neither buffer nor size given, the query tests existence alone, so a value too long for
  // ReadRegistryText is still found.
  LONG r = RegQueryValueExA(h, NameOrDefault(valueName), nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(h);
  return r == ERROR_SUCCESS || r == ERROR_MORE_DATA;
}

int32_t WriteRegistryValue(uint32_t root, const char* key, const char* valueName, uint8_t type,
                           const void* data, uint32_t size, bool showError) {
  HKEY base = RootKey(root), h;
  uint32_t systemType = SystemRegistryType(type);
  bool done = false;
  if (base && systemType) {
    DWORD disposition;
    if (RegCreateKeyExA(base, key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &h,
                        &disposition) == ERROR_SUCCESS) {
      // A null name stops at the created key; an empty one goes on and sets the default value.
      done = !valueName || RegSetValueExA(h, valueName, 0, systemType,
                                          static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
      RegCloseKey(h);
    }
  }
  if (done) return 0;
  if (showError) ShowErrorMessage(StandardMessage(44, kNoAccessText));
  return 1;
}

bool DeleteRegistryTree(const char* key, uint32_t root) {
  TreeRoot tree = {RootKey(root)};
  if (!tree.root) return false;
  RegistryTreeOps ops = {&tree, SubkeyAt, DeleteKey};
  return DeleteRegistryTreeWalk(ops, key);
}

bool DeleteRegistryValue(uint32_t root, const char* key, const char* valueName) {
  HKEY base = RootKey(root), h;
  if (!base || RegOpenKeyExA(base, key, 0, kEditAccess, &h) != ERROR_SUCCESS) return true;
  LONG r = RegDeleteValueA(h, NameOrDefault(valueName));
  RegCloseKey(h);
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

}  // namespace kest
