/*
 * Variable storing reports its own failure to the user, while the helper routines load a module,
 * call it and free it within one question, so no handle outlives the call.
 */
#include "engine/kest/builtins/builtin_support.h"

#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/calls/call_routine.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/system/windows_version.h"

namespace kest {
namespace builtins {

bool StoreVariable(const char* name, const char* value) {
  if (engine::SetVariable(name, value)) return true;
  const char* text = engine::Message(7);
  // The built-in English text stands in when message 7 is empty.
  ShowErrorMessage(*text ? text : "Corrupt installation file!");
  return false;
}

HMODULE LoadTempHelper() {
  char path[256];
  engine::ExpandVariables(path, "%TEMP%\\%W32INST_PATH_%", sizeof path);
  char name[256];
  // No helper name: nothing to load (the folder itself is no module).
  if (!engine::GetVariable("W32INST_PATH_", name, sizeof name) || !name[0]) return nullptr;
  return LoadLibraryA(path);
}

int32_t IsAdminViaHelper() {
  if (!WindowsVersion().WinNT) return 1;
  HMODULE helper = LoadTempHelper();
  if (!helper) return 0;
  FARPROC isAdmin = GetProcAddress(helper, "IsAdmin");
  // The answer is reduced to 1 or 0 before the module is freed; the export's address is invalid
  // after that.
  int32_t r = isAdmin && calls::CallForeign(reinterpret_cast<const void*>(isAdmin), nullptr, 0)
                  ? 1 : 0;
  FreeLibrary(helper);
  return r;
}

}  // namespace builtins
}  // namespace kest
