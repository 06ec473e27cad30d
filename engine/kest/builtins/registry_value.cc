// f9, ReadRegistryValue: a registry value into a variable; the special
// folders of the Shell Folders key are asked of the helper module first.
#include <windows.h>

#include <string.h>

#include "engine/core/variables.h"
#include "engine/kest/builtins/assign_variable.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/builtins/builtin_support.h"
#include "engine/kest/calls/call_routine.h"
#include "engine/kest/records/registry.h"

namespace {

constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Shared by the helper's answer and the registry read; f9 stores from it before returning.
char g_value[engine::kLargeTextSize];

// The helper's answer for a special folder; false for none.
bool AskHelper(const char* valueName) {
  HMODULE helper = kest::builtins::LoadTempHelper();
  if (!helper) return false;
  FARPROC g = GetProcAddress(helper, "g");
  bool answered = false;
  if (g) {
    // Emptied first, so that a helper that writes nothing counts as no answer.
    g_value[0] = 0;
    uint32_t args[2] = {uint32_t(reinterpret_cast<uintptr_t>(valueName)),
                        uint32_t(reinterpret_cast<uintptr_t>(g_value))};
    kest::calls::CallForeign(reinterpret_cast<const void*>(g), args, 2);
    g_value[sizeof g_value - 1] = 0;
    answered = g_value[0] != 0;
  }
  // The answer already lies in g_value, so the module can go.
  FreeLibrary(helper);
  return answered;
}

}  // namespace

extern "C" int32_t f9(contract::CompactDllCallParams* params) {
  char field[256], name[256], key[256], fallback[256], valueName[256];
  const char* p = engine::NextParameterField(field, sizeof field, params->parameterString);
  uint32_t flags = uint32_t(kest::builtins::ReadDecimal(field));
  p = engine::NextParameterField(name, sizeof name, p);
  p = engine::NextParameterField(key, sizeof key, p);
  p = engine::NextParameterField(fallback, sizeof fallback, p);
  engine::NextParameterField(valueName, sizeof valueName, p);

  // Flags must be exactly 2 or 4, so a request with bit 0 set goes straight to the registry. An
  // empty helper answer also falls through to it.
  if ((flags == 2 || flags == 4) && lstrcmpiA(key, kShellFolders) == 0 && AskHelper(valueName))
    return kest::builtins::StoreVariable(name, g_value) ? 0 : 1;

  // Stored as given when the read fails; the folder cut below does not touch it.
  const char* value = fallback;
  // Bits 1 to 3 choose the root: flags 5 pass 2 here and leave bit 0 for the cut.
  if (kest::ReadRegistryText((flags >> 1) & 7, key, g_value, valueName, nullptr, sizeof g_value,
                             false) == 0) {
    if (flags & 1) {
      // "C:\DIR\A.EXE" becomes "C:\DIR"; a value with no backslash becomes empty.
      char* slash = strrchr(g_value, '\\');
      if (slash) *slash = 0;
      else g_value[0] = 0;
    }
    value = g_value;
  }
  return kest::builtins::StoreVariable(name, value) ? 0 : 1;
}
