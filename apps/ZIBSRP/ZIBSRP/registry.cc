/*
 * Reads and writes single registry values. Each function opens its key through a Key object, does
 * one operation and lets the destructor close the key on whichever return is taken. Errors from
 * Windows are handed back unchanged, and the two readers add their own checks of type and size.
 */
#include "apps/ZIBSRP/ZIBSRP/registry.h"

namespace zibsrp {
namespace {

class Key {
 public:
  Key(HKEY root, const char* path) {
    result_ = RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key_);
  }
  ~Key() {
    // key_ is an open handle only when the open succeeded.
    if (result_ == ERROR_SUCCESS) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  LONG result() const { return result_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
  LONG result_;
};

}  // namespace

LONG RegReadString(HKEY root, const char* key, const char* name, char* out, DWORD size) {
  if (size == 0) return ERROR_INVALID_PARAMETER;
  // From here on every error return leaves out empty; the size check comes first because this
  // needs one byte.
  out[0] = '\0';
  Key k(root, key);
  if (k.result() != ERROR_SUCCESS) return k.result();
  DWORD type = 0;
  DWORD bytes = size;
  LONG r = RegQueryValueExA(k.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes);
  if (r != ERROR_SUCCESS) {
    out[0] = '\0';
    return r;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    out[0] = '\0';
    return ERROR_DATATYPE_MISMATCH;
  }
  // A value stored without its terminating zero that fills the buffer does
  // not fit either.
  if (bytes == size && out[size - 1] != '\0') {
    out[0] = '\0';
    return ERROR_MORE_DATA;
  }
  // bytes includes the stored zero, if there is one. With a size of 260, "abc" stored without it
  // gives 3 and is ended at out[3]; with it, bytes is 4 and the text already ends there.
  out[bytes < size ? bytes : size - 1] = '\0';
  return ERROR_SUCCESS;
}

LONG RegReadDword(HKEY root, const char* key, const char* name, DWORD* value) {
  Key k(root, key);
  if (k.result() != ERROR_SUCCESS) return k.result();
  DWORD type = 0;
  DWORD data = 0;
  DWORD bytes = sizeof data;
  LONG r = RegQueryValueExA(k.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &bytes);
  if (r != ERROR_SUCCESS) return r;
  // The size must match exactly, as a REG_BINARY may have any length; *value is not touched on an
  // error.
  if ((type != REG_DWORD && type != REG_BINARY) || bytes != sizeof data)
    return ERROR_DATATYPE_MISMATCH;
  *value = data;
  return ERROR_SUCCESS;
}

LONG RegWriteString(HKEY root, const char* key, const char* name, const char* value) {
  Key k(root, key);
  if (k.result() != ERROR_SUCCESS) return k.result();
  DWORD bytes = bounded::BoundedLength(value, 0x7FFFFFFF) + 1;
  return RegSetValueExA(k.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
}

LONG RegWriteDword(HKEY root, const char* key, const char* name, DWORD value) {
  Key k(root, key);
  if (k.result() != ERROR_SUCCESS) return k.result();
  return RegSetValueExA(k.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value);
}

}  // namespace zibsrp
