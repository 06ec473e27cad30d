/*
 * Walks the raw data by type and sends each character through a bounded writer. Text that is too
 * long is cut, not refused, and the closing NUL is added once after the switch. A refused type or
 * size returns before anything is written to `out`.
 */
#include "engine/kest/builtins/registry_text.h"

#include <stdio.h>

namespace kest {
namespace builtins {
namespace {

struct Out {
  char* p;
  uint32_t size, used;
  void Put(char c) {
    // Keeps the last byte free for the NUL; what does not fit is dropped.
    if (used + 1 < size) p[used++] = c;
  }
};

}  // namespace

bool RegistryDataAsText(uint32_t type, const uint8_t* data, uint32_t length, char* out,
                        uint32_t size) {
  if (!size) return false;
  Out o{out, size, 0};
  switch (type) {
    case kRegString:
    case kRegExpandString:
      for (uint32_t i = 0; i < length && data[i]; ++i) o.Put(char(data[i]));
      break;
    case kRegMultiString: {
      bool first = true;
      uint32_t i = 0;
      // An empty string ends the list: "A\0B\0\0C" gives A and B.
      while (i < length && data[i]) {
        if (!first) {
          o.Put('\r');
          o.Put('\n');
        }
        first = false;
        while (i < length && data[i]) o.Put(char(data[i++]));
        ++i;  // the string's NUL
      }
      break;
    }
    case kRegNumber: {
      if (length != 4) return false;
      uint32_t v = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                   uint32_t(data[3]) << 24;
      char digits[16];
      snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(v));
      for (const char* d = digits; *d; ++d) o.Put(*d);
      break;
    }
    case kRegBinary: {
      static const char kHex[] = "0123456789ABCDEF";
      // Writes whole pairs only: with size 4, one pair and the NUL fit.
      for (uint32_t i = 0; i < length && o.used + 2 < size; ++i) {
        o.Put(kHex[data[i] >> 4]);
        o.Put(kHex[data[i] & 15]);
      }
      break;
    }
    default:
      return false;
  }
  out[o.used] = 0;
  return true;
}

}  // namespace builtins
}  // namespace kest
