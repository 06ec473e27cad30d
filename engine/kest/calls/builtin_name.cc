/*
 * Turns a built-in's export name into its slot number.
 */
#include "engine/kest/calls/builtin_table.h"

namespace kest {
namespace calls {

int BuiltinSlotOf(const char* name) {
  if (!name || name[0] != 'f' || name[1] < '0' || name[1] > '9') return -1;
  if (name[1] == '0' && name[2]) return -1;
  int n = 0;
  for (const char* p = name + 1; *p; ++p) {
    // Testing n before it grows keeps it at most 389, so a long digit string cannot overflow.
    if (*p < '0' || *p > '9' || n >= kBuiltinSlots) return -1;
    n = n * 10 + (*p - '0');
  }
  return n < kBuiltinSlots ? n : -1;
}

}  // namespace calls
}  // namespace kest
