// Geometry of the engine's variable table, shared by the engine and every
// extension DLL that reads or writes variables in it directly.
#ifndef ENGINE_CONTRACT_VARIABLE_GEOMETRY_H_
#define ENGINE_CONTRACT_VARIABLE_GEOMETRY_H_

#include <stdint.h>

namespace contract {

// Slots in each of the two parallel blocks (names and values).
constexpr uint32_t kVariableSlots = 525;
// A name slot holds the name in percent signs and a NUL: "%MAINDIR%".
constexpr uint32_t kNameSlotSize = 17;
// Longest name without its percent signs.
constexpr uint32_t kMaxNameLength = kNameSlotSize - 3;
// A value slot; a longer value runs on into slots with empty names.
constexpr uint32_t kValueSlotSize = 256;

// Bytes of the two blocks the engine allocates.
constexpr uint32_t kNameBlockSize = kVariableSlots * kNameSlotSize;    // 8,925
constexpr uint32_t kValueBlockSize = kVariableSlots * kValueSlotSize;  // 134,400

// Slots a value of `length` characters occupies with its NUL: 255 characters
// fit one slot, 256 need two.
constexpr uint32_t SlotsForValue(uint32_t length) {
  return (length + kValueSlotSize) / kValueSlotSize;
}

}  // namespace contract

#endif  // ENGINE_CONTRACT_VARIABLE_GEOMETRY_H_
