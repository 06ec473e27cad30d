// Record 0x09, Call DLL Function, for every cursor that runs records: the
// interpreter's, and a dialog event script's own.
#ifndef ENGINE_KEST_CALLS_CALL_DLL_H_
#define ENGINE_KEST_CALLS_CALL_DLL_H_

#include <windows.h>

#include <stdint.h>

#include "engine/contract/dll_call_params.h"
#include "engine/kest/calls/call_record.h"

namespace kest {
namespace calls {

// Executes the Call DLL Function record at *site.cursor: resolves the DLL
// and export (or the built-in), calls it with the parameter record, and
// applies the record's ResultMode through site.blocks and site.skip.
// 0 continue, -1 the skip reached the end of the event, -2 abort (a DLL or
// export that cannot be found shows message 6 and aborts in every mode).
int CallDllFunction(const CallSite& site);

// The call alone, for a cursor that applies the ResultMode itself (a dialog
// event script keeps its own block stack and never writes its bytes): the
// record at *site.cursor, bounded by site.end, resolved and called once.
// `failed` when it could not be (its message shown; the caller aborts).
// A typed call's result is 0, as for the interpreter's cursor.
CallOutcome CallDllOnce(const CallSite& site);

// The typed form: the export `function` called with the arguments built
// from `argumentList`; the return description is served afterwards. The
// call is refused (nothing called, nothing written back) when the list
// does not build. Returns the callee's result, 0 when refused.
int32_t CallTypedDllFunction(bool loadedByFirstAttempt, const void* function,
                             const char* argumentList, const char* returnSpec, HWND window);

// Fills the constant fields of both parameter records; called once the
// script header is loaded. Also makes CallDllFunction the executor of 0x09.
void RegisterCallDllExecutor();

// The records as the engine keeps them for the run.
contract::DllCallParams& ExtensionParams();
contract::CompactDllCallParams& BuiltinParams();

// The record the running built-in was called for (its cursor position);
// null outside a built-in call.
const uint8_t* CurrentCallRecord();

// Calls built-in member `name` inside the engine with the built-in record
// and `parameterString` (for event scripts). -1 when the slot is empty.
int32_t CallBuiltin(const char* name, const char* parameterString);

}  // namespace calls
}  // namespace kest

#endif  // ENGINE_KEST_CALLS_CALL_DLL_H_
