// Dialog event scripts: the small program a dialog may carry, run on
// "INIT", "UPDATE", "VERIFY" and named button events. Variables and
// conditions come from the script core; what touches the dialog, shows a
// message or calls a function goes through EventHost, so the stepping runs
// on the host against a fake dialog.
#ifndef ENGINE_KEST_DIALOGS_DIALOG_EVENTS_H_
#define ENGINE_KEST_DIALOGS_DIALOG_EVENTS_H_

#include <stdint.h>

#include "engine/kest/dialogs/dialog_set_format.h"

namespace kest {
namespace dialogs {

class EventHost {
 public:
  virtual ~EventHost() {}
  // Controls by index in the dialog's control list.
  virtual void EnableControl(int index, uint8_t mode) = 0;
  virtual void FocusControl(int index) = 0;
  virtual void SetControlText(int index, const char* text) = 0;
  virtual void RefreshControl(int index) = 0;  // from its variable
  // A message box owned by the dialog: 1 yes/OK, 2 cancel confirmed, 3 no.
  virtual int ShowMessage(uint8_t style, const char* title, const char* text) = 0;
  virtual void RequestCancel() = 0;  // cancelRequested := 1
  // Built-ins f12 (configuration), f16 (set variable), f35 (browse) with
  // their parameter text; their integer result.
  virtual int32_t CallBuiltin(int number, const char* parameter) = 0;
  // The Call DLL Function and Get System Information operations at op
  // (length bytes, framed like their records). CallDll gives the callee's
  // result; *failed when the function could not be called (the event
  // script then stops and the run is cancelled).
  virtual int32_t CallDll(const uint8_t* op, uint32_t length, bool* failed) = 0;
  virtual void SystemInfo(const uint8_t* op, uint32_t length) = 0;
};

enum EventStop {
  kEventsDone = 0,        // the end opcode, or skipping ran into it
  kEventsCancelled = 1,   // a Message answered with Cancel
  kEventsBadOperation = 2,  // an opcode without a length or one cut short
  kEventsTooDeep = 3,     // a 33rd nested While
};

// Runs script[0, size) from its first operation. The block stack holds 32
// While operations; the script's bytes are never changed (the run-time
// state of a do-loop is kept beside the stack).
EventStop RunEventScript(const uint8_t* script, uint32_t size, int languageCount,
                         int chosenLanguage, EventHost* host);

// From the block-opening operation at *cursor, steps to the End, Else or
// ElseIf that closes it (cursor on it). False when skipping reaches the
// end opcode or an operation that cannot be stepped.
bool SkipEventBlock(const uint8_t* script, uint32_t size, int languageCount, uint32_t* cursor);

// Sets DLG_EVENT_TYPE to `name` and runs `script` when there is one.
EventStop RunDialogEventScript(const char* name, const uint8_t* script, uint32_t size,
                               int languageCount, int chosenLanguage, EventHost* host);

}  // namespace dialogs
}  // namespace kest

#endif  // ENGINE_KEST_DIALOGS_DIALOG_EVENTS_H_
