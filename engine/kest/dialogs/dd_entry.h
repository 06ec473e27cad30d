// DD: dialog 0 of a dialog set for a caller outside a run, over the
// caller's message table and variable blocks.
#ifndef ENGINE_KEST_DIALOGS_DD_ENTRY_H_
#define ENGINE_KEST_DIALOGS_DD_ENTRY_H_

#include <windows.h>

#include <stdint.h>

namespace kest {
namespace dialogs {

// How DD shows the dialog; the custom dialogs' seam unless a test puts
// another in. Returns the control index that ended it, or below 0.
typedef int32_t (*ShowSetFn)(const uint8_t* set, uint32_t size, bool* cancelAction);
extern ShowSetFn g_ddShow;

// What DD returns for a dialog that ended with `result`: 0 when it could
// not be shown, was cancelled or finished, or ended with a control whose
// ButtonAction is Next or Cancel; otherwise the variable count.
uint16_t DdResult(const uint8_t* set, uint32_t size, int languageCount, int32_t result,
                  uint16_t variableCount);

}  // namespace dialogs
}  // namespace kest

// The caller's blocks have the engine's geometry: 525 name slots of 17
// bytes and 525 value slots of 256 bytes; DD trusts them to be whole.
extern "C" uint16_t __stdcall DD(HWND owner, const char* const* messageTable,
                                 int32_t languageCount, uint8_t* set, char* names,
                                 char* values, int32_t count);

#endif  // ENGINE_KEST_DIALOGS_DD_ENTRY_H_
