// Registry access of the reporter. Keys are opened with full access; a key
// that cannot be opened that way counts as missing, and nothing creates one.
#ifndef ZIBSRP_REGISTRY_H_
#define ZIBSRP_REGISTRY_H_

#include <windows.h>

#include "common/bounded_string.h"

namespace zibsrp {

// Reads a REG_SZ or REG_EXPAND_SZ value (unexpanded) into a buffer of
// `size` bytes. Returns 0 or the Windows error; a longer value or another
// type is ERROR_MORE_DATA or ERROR_DATATYPE_MISMATCH (counts as missing).
LONG RegReadString(HKEY root, const char* key, const char* name, char* out, DWORD size);

template <uint32_t N>
LONG RegReadString(HKEY root, const char* key, const char* name, bounded::BoundedString<N>* out) {
  LONG r = RegReadString(root, key, name, out->data(), N);
  if (r != ERROR_SUCCESS) out->data()[0] = '\0';
  out->Adopt();
  return r;
}

// Reads a REG_DWORD, or a REG_BINARY of four bytes.
LONG RegReadDword(HKEY root, const char* key, const char* name, DWORD* value);
// Writes REG_SZ with its terminating zero.
LONG RegWriteString(HKEY root, const char* key, const char* name, const char* value);
LONG RegWriteDword(HKEY root, const char* key, const char* name, DWORD value);

}  // namespace zibsrp

#endif  // ZIBSRP_REGISTRY_H_
