// What the built-in members of this folder share: storing into a variable
// with the engine's refusal shown, and the helper module of the temporary
// folder that two members ask first.
#ifndef ENGINE_KEST_BUILTINS_BUILTIN_SUPPORT_H_
#define ENGINE_KEST_BUILTINS_BUILTIN_SUPPORT_H_

#include <windows.h>

#include <stdint.h>

namespace kest {
namespace builtins {

// SetVariable; a name that cannot be stored (over 14 characters, or a full
// table) shows the corrupt-script message and gives false.
bool StoreVariable(const char* name, const char* value);

// Loads "%TEMP%\%W32INST_PATH_%" (expanded); null when it cannot be.
HMODULE LoadTempHelper();

// 1 unless the system is of the Windows NT family; there the helper's
// IsAdmin decides, and a missing helper or export gives 0.
int32_t IsAdminViaHelper();

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_BUILTIN_SUPPORT_H_
