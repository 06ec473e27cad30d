// The Custom Dialog Set record (opcode 0x14) and the held set's life.
#ifndef ENGINE_KEST_DIALOGS_DIALOG_SET_RECORD_H_
#define ENGINE_KEST_DIALOGS_DIALOG_SET_RECORD_H_

#include <stdint.h>

namespace kest {
namespace dialogs {

constexpr uint32_t kDialogSetRecordFixed = 13;  // opcode, start, end, size

// Executes the record at the interpreter's cursor: 0 continue, 1 abort.
int RunDialogSetRecord();
// Makes RunDialogSetRecord the executor of opcode 0x14.
void RegisterDialogSetExecutor();
// Frees the held set (end of run).
void ReleaseHeldDialogSet();

// The set loop over the held set from dialog 0 with its Back history: 0
// when the set ends normally, 1 for an abort (after "Internal Error" when a
// dialog cannot be created).
int RunHeldSetLoop();

}  // namespace dialogs
}  // namespace kest

#endif  // ENGINE_KEST_DIALOGS_DIALOG_SET_RECORD_H_
