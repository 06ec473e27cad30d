// A check DLL for whole-setup tests: CheckDllVersions always fails with its
// own message (the DLL error page and the error1 report follow), and
// CheckZibRunning reports no client.
#include <stdint.h>

#include "engine/contract/dll_call_params.h"
#include "engine/contract/script_variables.h"

extern "C" __declspec(dllexport) int32_t __stdcall CheckDllVersions(contract::DllCallParams* params) {
  if (params == nullptr) return 0;
  contract::VariableTableRef table = contract::TableOf(*params);
  contract::SetTableVariable(&table, "ERROR_MESSAGE", "Stand-in check: the system DLLs are too old");
  contract::SetTableVariable(&table, "ERROR_URL", "http://download.example.org/update");
  params->variableCount = table.count;
  return 0;
}

extern "C" __declspec(dllexport) int32_t __stdcall CheckZibRunning(contract::DllCallParams*) {
  return 0;
}
