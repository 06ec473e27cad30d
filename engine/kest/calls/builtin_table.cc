// The table of built-in members: a slot per number, a line per member.
#include "engine/kest/calls/builtin_table.h"

#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/records/self_register.h"

namespace kest {
namespace calls {

const BuiltinFunction kBuiltinTable[kBuiltinSlots] = {
    /* f0-f3  boot-file and path edits */
    reinterpret_cast<BuiltinFunction>(f0), reinterpret_cast<BuiltinFunction>(f1),
    reinterpret_cast<BuiltinFunction>(f2), reinterpret_cast<BuiltinFunction>(f3),
    /* f4-f7  no function */ nullptr, nullptr, nullptr, nullptr,
    /* f8     INI value */ reinterpret_cast<BuiltinFunction>(f8),
    /* f9 */ reinterpret_cast<BuiltinFunction>(f9),
    /* f10    font */ reinterpret_cast<BuiltinFunction>(f10),
    /* f11 */ reinterpret_cast<BuiltinFunction>(f11),
    /* f12 */ reinterpret_cast<BuiltinFunction>(f12),
    /* f13    file search */ reinterpret_cast<BuiltinFunction>(f13),
    /* f14    no function */ nullptr,
    /* f15    binary file */ reinterpret_cast<BuiltinFunction>(f15),
    /* f16 */ reinterpret_cast<BuiltinFunction>(f16),
    /* f17    environment */ reinterpret_cast<BuiltinFunction>(f17),
    /* f18    no function */ nullptr,
    /* f19-f22 path test, file removal, FILES/BUFFERS, path search */
    reinterpret_cast<BuiltinFunction>(f19), reinterpret_cast<BuiltinFunction>(f20),
    reinterpret_cast<BuiltinFunction>(f21), reinterpret_cast<BuiltinFunction>(f22),
    /* f23 */ reinterpret_cast<BuiltinFunction>(f23),
    /* f24    no function */ nullptr,
    /* f25    text-file line */ reinterpret_cast<BuiltinFunction>(f25),
    /* f26    no function */ nullptr,
    /* f27    text split */ reinterpret_cast<BuiltinFunction>(f27),
    /* f28    package file */ reinterpret_cast<BuiltinFunction>(f28),
    /* f29 */ reinterpret_cast<BuiltinFunction>(f29),
    /* f30    DirectX */ reinterpret_cast<BuiltinFunction>(f30),
    /* f31    wizard sequence */ nullptr,
    /* f32    no function */ nullptr,
    /* f33    text-file reader */ reinterpret_cast<BuiltinFunction>(f33),
    /* f34    download */ reinterpret_cast<BuiltinFunction>(f34),
    /* f35    file browser */ reinterpret_cast<BuiltinFunction>(f35),
    /* f36    service state */ reinterpret_cast<BuiltinFunction>(f36),
    /* f37    no function */ nullptr,
    /* f38    address query */ reinterpret_cast<BuiltinFunction>(f38),
};

BuiltinFunction FindBuiltin(const char* name) {
  int slot = BuiltinSlotOf(name);
  return slot < 0 ? nullptr : kBuiltinTable[slot];
}

}  // namespace calls
}  // namespace kest
