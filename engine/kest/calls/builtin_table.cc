// The table of built-in members: a slot per number, a line per member.
#include "engine/kest/calls/builtin_table.h"

#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/records/self_register.h"

namespace kest {
namespace calls {

const BuiltinFunction kBuiltinTable[kBuiltinSlots] = {
    /* f0-f3  boot-file and path edits */ nullptr, nullptr, nullptr, nullptr,
    /* f4-f7  no function */ nullptr, nullptr, nullptr, nullptr,
    /* f8     INI value */ nullptr,
    /* f9 */ reinterpret_cast<BuiltinFunction>(f9),
    /* f10    font */ nullptr,
    /* f11 */ reinterpret_cast<BuiltinFunction>(f11),
    /* f12 */ reinterpret_cast<BuiltinFunction>(f12),
    /* f13    file search */ nullptr,
    /* f14    no function */ nullptr,
    /* f15    binary file */ nullptr,
    /* f16 */ reinterpret_cast<BuiltinFunction>(f16),
    /* f17    environment */ nullptr,
    /* f18    no function */ nullptr,
    /* f19-f22 path test, file removal, FILES/BUFFERS, path search */
    nullptr, nullptr, nullptr, nullptr,
    /* f23 */ reinterpret_cast<BuiltinFunction>(f23),
    /* f24    no function */ nullptr,
    /* f25    text-file line */ nullptr,
    /* f26    no function */ nullptr,
    /* f27    text split */ nullptr,
    /* f28    package file */ nullptr,
    /* f29 */ reinterpret_cast<BuiltinFunction>(f29),
    /* f30    DirectX */ nullptr,
    /* f31    wizard sequence */ nullptr,
    /* f32    no function */ nullptr,
    /* f33    text-file reader */ nullptr,
    /* f34    download */ nullptr,
    /* f35    file browser */ nullptr,
    /* f36    service state */ nullptr,
    /* f37    no function */ nullptr,
    /* f38    address query */ nullptr,
};

BuiltinFunction FindBuiltin(const char* name) {
  int slot = BuiltinSlotOf(name);
  return slot < 0 ? nullptr : kBuiltinTable[slot];
}

}  // namespace calls
}  // namespace kest
