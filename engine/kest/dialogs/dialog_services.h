// What custom dialogs call beyond their own files: the Execute Program
// executor (defined by its family), space figures and check lists.
#ifndef ENGINE_KEST_DIALOGS_DIALOG_SERVICES_H_
#define ENGINE_KEST_DIALOGS_DIALOG_SERVICES_H_

#include <windows.h>

#include <stdint.h>

namespace kest {
namespace dialogs {

// Runs an Execute Program record body (opcode, flags byte, program,
// arguments, folder) exactly like that record.
void RunExecuteProgramBody(const uint8_t* body, uint32_t size);
// Refreshes the space figure of control `index` of the dialog's level.
void RefreshSpaceFigure(HWND dialog, int32_t index);
// Gives the check lists of a closing dialog their window procedure back.
void RestoreCheckLists(HWND dialog);

}  // namespace dialogs
}  // namespace kest

#endif  // ENGINE_KEST_DIALOGS_DIALOG_SERVICES_H_
