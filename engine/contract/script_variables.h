// DLL-side access to the engine's variable table through the pointers of the
// parameter record. Names are matched with exact case (the engine itself
// ignores case, so a script read by a DLL spells names as the DLL does).
// Freestanding: no exceptions, no allocation, no C runtime; W32INST.DLL
// links this without a C runtime.
#ifndef ENGINE_CONTRACT_SCRIPT_VARIABLES_H_
#define ENGINE_CONTRACT_SCRIPT_VARIABLES_H_

#include <stdint.h>

#include "engine/contract/dll_call_params.h"

namespace contract {

enum VarStatus : int32_t {
  kVarOk = 0,       // read or written whole
  kVarCut = 1,      // read or written, but the text was cut to fit
  kVarAbsent = 2,   // read: no such variable; the default (or "") was given
  kVarFull = 3,     // write: a new variable does not fit the table
  kVarRefused = 4,  // the name does not fit a name slot; nothing written
  kVarBadArgs = 5,  // missing argument or a record with impossible geometry
};

// The table as a callee sees it; `count` is the number of used slots.
struct VariableTableRef {
  char* names;
  char* values;
  uint32_t maxVariables;
  uint32_t nameSlotSize;
  uint32_t valueSlotSize;
  uint32_t count;
};

VariableTableRef TableOf(const DllCallParams& p);
VariableTableRef TableOf(const CompactDllCallParams& p);

// Reads the value of `name` (without percent signs) into `out`, which holds
// `capacity` bytes with the NUL; a value that runs over continuation slots
// is read whole, as far as the buffer holds it. No match: `fallback`, or ""
// when it is null. `table` may be null (then only the fallback is given).
// `out` is left untouched only for kVarBadArgs with a null `out`.
VarStatus GetTableVariable(const VariableTableRef* table, const char* name, char* out,
                           uint32_t capacity, const char* fallback);

// Writes `value` into the first slot of `name`, or appends it in the next
// free slot while `count` < `maxVariables`. A value occupies one slot: it is
// cut at valueSlotSize - 1 characters (kVarCut).
VarStatus SetTableVariable(VariableTableRef* table, const char* name, const char* value);

// The same through the parameter records; a grown count is written back.
VarStatus GetScriptVariable(const DllCallParams* params, const char* name, char* out,
                            uint32_t capacity, const char* fallback = nullptr);
VarStatus SetScriptVariable(DllCallParams* params, const char* name, const char* value);
VarStatus GetScriptVariable(const CompactDllCallParams* params, const char* name, char* out,
                            uint32_t capacity, const char* fallback = nullptr);
VarStatus SetScriptVariable(CompactDllCallParams* params, const char* name, const char* value);

}  // namespace contract

#endif  // ENGINE_CONTRACT_SCRIPT_VARIABLES_H_
