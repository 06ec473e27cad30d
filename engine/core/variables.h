// The engine's variable table and the expansion of %NAME% references.
//
// Two parallel blocks of 525 slots: a 17-byte name slot holds "%NAME%"
// (at most 14 characters between the percent signs); a 256-byte value slot
// holds a value, and a value of n characters takes (n + 256) / 256 slots,
// the continuation slots having empty names. Extension DLLs use the same
// memory through the pointers and geometry of their parameter record.
#ifndef ENGINE_CORE_VARIABLES_H_
#define ENGINE_CORE_VARIABLES_H_

#include <stdint.h>

#include "engine/contract/variable_geometry.h"

namespace engine {

struct VariableTable {
  char names[contract::kVariableSlots][contract::kNameSlotSize];
  char values[contract::kVariableSlots * contract::kValueSlotSize];
  uint16_t count;  // used slots, continuation slots included
};

// DLLs index both blocks by the geometry alone.
static_assert(sizeof(VariableTable::names) == 8925, "name block of 525 x 17 bytes");
static_assert(sizeof(VariableTable::values) == 134400, "value block of 525 x 256 bytes");

// Size of the engine's large text buffers (condition values, parameters).
constexpr uint32_t kLargeTextSize = 61440;

// Makes table the table that every function below works on, and empties it.
// The caller owns the memory (about 143 KB) for the run.
void UseVariableTable(VariableTable* table);
VariableTable* ActiveVariableTable();

// Fixed slots 0-7: writes "%name%" and the value (cut to 255 characters)
// straight into slot, which must be below 8, and raises the count to
// slot + 1 when it is lower. Used for CMDLINE, LANG, %%, WIN ... INST.
void SetFixedSlot(uint32_t slot, const char* name, const char* value);

// Copies the value of name (given without percent signs) into out, cut to
// size - 1 characters. An empty or unknown name gives the empty text.
// Names compare without regard to case. Returns false when not defined.
bool GetVariable(const char* name, char* out, uint32_t size);

// Creates name or replaces its value, moving later slots as the value's
// slot count changes. Refused (false, no change) when the name is empty or
// longer than 14 characters, or when the table would reach 525 slots.
bool SetVariable(const char* name, const char* value);

// Address of the first value slot of name, given as NAME or %NAME%; the
// variable is created empty when missing. The name slot then holds the name
// in percent signs in the case given. nullptr when refused as SetVariable
// refuses. The caller writes at most 255 characters through the address.
char* GetOrCreateVariable(const char* name);

// Copies source into destination (unless they are the same buffer) and
// replaces each %NAME% by its value; an unknown reference and its percent
// signs disappear, a lone percent sign cuts the rest. Inserted values are
// not expanded again. The result never exceeds size - 1 characters.
void ExpandVariables(char* destination, const char* source, uint32_t size);
inline void ExpandVariables(char* destination, const char* source) {
  ExpandVariables(destination, source, 256);
}

// Copies text up to the next 0x7F byte or the end into out (cut to size - 1)
// and returns the position behind the 0x7F, or the end of text.
const char* NextParameterField(char* out, uint32_t size, const char* text);

}  // namespace engine

#endif  // ENGINE_CORE_VARIABLES_H_
