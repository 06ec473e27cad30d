// The built-in members exported by name from the engine module. Each takes
// the built-in parameter record and returns 0 to go on (or false), other
// values for failure (or true).
#ifndef ENGINE_KEST_BUILTINS_BUILTIN_EXPORTS_H_
#define ENGINE_KEST_BUILTINS_BUILTIN_EXPORTS_H_

#include <stdint.h>

#include "engine/contract/dll_call_params.h"

extern "C" {
int32_t f9(contract::CompactDllCallParams* params);   // ReadRegistryValue
int32_t f11(contract::CompactDllCallParams* params);  // StoreSystemDirectory
int32_t f12(contract::CompactDllCallParams* params);  // CheckConfiguration
int32_t f16(contract::CompactDllCallParams* params);  // AssignVariable
int32_t f23(contract::CompactDllCallParams* params);  // CheckDiskSpace
}

#endif  // ENGINE_KEST_BUILTINS_BUILTIN_EXPORTS_H_
