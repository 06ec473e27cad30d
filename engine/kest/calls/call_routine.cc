#include "engine/kest/calls/call_routine.h"

// int32_t QmCallForeign(const void* function, const uint32_t* args, uint32_t count)
// ESI holds ESP over the call: both conventions keep ESI, and whatever the
// callee popped or left is undone by the single move back.
extern "C" int32_t QmCallForeign(const void* function, const uint32_t* args, uint32_t count);
asm(".text\n"
    ".globl _QmCallForeign\n"
    ".def _QmCallForeign; .scl 2; .type 32; .endef\n"
    "_QmCallForeign:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  movl %esp, %esi\n"
    "  movl 16(%ebp), %ecx\n"
    "  movl 12(%ebp), %edx\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "1:\n"
    "  pushl -4(%edx,%ecx,4)\n"
    "  decl %ecx\n"
    "  jnz 1b\n"
    "2:\n"
    "  call *8(%ebp)\n"
    "  movl %esi, %esp\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");

namespace kest {
namespace calls {

int32_t CallForeign(const void* function, const uint32_t* args, uint32_t count) {
  if (count > kMaxCallArguments) count = kMaxCallArguments;
  return QmCallForeign(function, args, count);
}

}  // namespace calls
}  // namespace kest
