// f11, StoreSystemDirectory: the system directory into the variable named
// by the only field.
#include <windows.h>

#include "engine/core/variables.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/builtins/builtin_support.h"

extern "C" int32_t f11(contract::CompactDllCallParams* params) {
  char name[256];
  engine::NextParameterField(name, sizeof name, params->parameterString);
  char directory[256];
  UINT n = GetSystemDirectoryA(directory, sizeof directory);
  if (n == 0 || n >= sizeof directory) directory[0] = 0;
  return kest::builtins::StoreVariable(name, directory) ? 0 : 1;
}
