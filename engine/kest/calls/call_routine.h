// The one routine through which the engine calls a foreign export. It keeps
// the stack pointer in a callee-saved register across the call and puts it
// back afterwards, so a stdcall callee (which pops its arguments) and a
// cdecl callee (which leaves them) both return to an intact frame, whatever
// number of arguments the callee believes it took.
#ifndef ENGINE_KEST_CALLS_CALL_ROUTINE_H_
#define ENGINE_KEST_CALLS_CALL_ROUTINE_H_

#include <stdint.h>

namespace kest {
namespace calls {

constexpr uint32_t kMaxCallArguments = 12;

// Calls `function` with args[0] .. args[count - 1] as its arguments, first
// argument at the lowest address; count is cut to 12. The callee's EAX.
int32_t CallForeign(const void* function, const uint32_t* args, uint32_t count);

// The untyped form: one argument, the address of a parameter record.
inline int32_t CallWithRecord(const void* function, const void* record) {
  uint32_t arg = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record));
  return CallForeign(function, &arg, 1);
}

}  // namespace calls
}  // namespace kest

#endif  // ENGINE_KEST_CALLS_CALL_ROUTINE_H_
