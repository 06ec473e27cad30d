// The table of built-in members: a slot per number, a line per member.
#include "engine/kest/calls/builtin_table.h"

#include "engine/kest/builtins/builtin_exports.h"

namespace kest {
namespace calls {

const BuiltinFunction kBuiltinTable[kBuiltinSlots] = {
    /* f0-f3  boot-file and path edits */ f0, f1, f2, f3,
    /* f4-f7  no function */ nullptr, nullptr, nullptr, nullptr,
    /* f8     INI value */ f8,
    /* f9 */ f9,
    /* f10    font */ f10,
    /* f11 */ f11,
    /* f12 */ f12,
    /* f13    file search */ f13,
    /* f14    no function */ nullptr,
    /* f15    binary file */ f15,
    /* f16 */ f16,
    /* f17    environment */ f17,
    /* f18    no function */ nullptr,
    /* f19-f22 path test, file removal, FILES/BUFFERS, path search */
    f19, f20, f21, f22,
    /* f23 */ f23,
    /* f24    no function */ nullptr,
    /* f25    text-file line */ f25,
    /* f26    no function */ nullptr,
    /* f27    text split */ f27,
    /* f28    package file */ f28,
    /* f29    self-registration queue */ nullptr,
    /* f30    DirectX */ f30,
    /* f31    wizard sequence */ nullptr,
    /* f32    no function */ nullptr,
    /* f33    text-file reader */ f33,
    /* f34    download */ f34,
    /* f35    file browser */ f35,
    /* f36    service state */ f36,
    /* f37    no function */ nullptr,
    /* f38    address query */ f38,
};

BuiltinFunction FindBuiltin(const char* name) {
  int slot = BuiltinSlotOf(name);
  return slot < 0 ? nullptr : kBuiltinTable[slot];
}

}  // namespace calls
}  // namespace kest
