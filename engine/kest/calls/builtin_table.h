// The engine's built-in functions f0 to f38: one slot per number, empty
// where the number has no function (4-7, 14, 18, 24, 26, 32, 37) or where
// its family is not linked yet. A call names a member by its export name;
// a name outside the table is never looked up among the module's other
// exports.
#ifndef ENGINE_KEST_CALLS_BUILTIN_TABLE_H_
#define ENGINE_KEST_CALLS_BUILTIN_TABLE_H_

#include <stdint.h>

#include "engine/contract/dll_call_params.h"

namespace kest {
namespace calls {

constexpr int kBuiltinSlots = 39;

// A member takes the address of the built-in record and returns a 32-bit
// result; members are called through the call routine, so either calling
// convention serves.
typedef const void* BuiltinFunction;

// The slot number of "f<N>" (decimal, no leading zeros, N < 39); -1 for any
// other name.
int BuiltinSlotOf(const char* name);

// The filled slots, indexed by number; null for an empty slot.
extern const BuiltinFunction kBuiltinTable[kBuiltinSlots];

// The member named `name`, or null.
BuiltinFunction FindBuiltin(const char* name);

}  // namespace calls
}  // namespace kest

#endif  // ENGINE_KEST_CALLS_BUILTIN_TABLE_H_
