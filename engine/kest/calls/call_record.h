// Record 0x09, Call DLL Function: its layout, and the loop and result rules
// that turn a callee's integer into the script's next step. The rules work on
// a cursor cell, a block stack and a skip function handed in, so the same
// code serves the interpreter's cursor and a dialog event script's own.
#ifndef ENGINE_KEST_CALLS_CALL_RECORD_H_
#define ENGINE_KEST_CALLS_CALL_RECORD_H_

#include <stdint.h>

#include "engine/core/interpreter.h"

namespace kest {
namespace calls {

// Flags byte of the record.
constexpr uint8_t kResultModeMask = 0x03;
constexpr uint8_t kCloseProgress = 0x04;
constexpr uint8_t kBuiltin = 0x08;
constexpr uint8_t kBodyFirst = 0x10;
constexpr uint8_t kTypedCall = 0x20;
// Unused by scripts: the engine notes in the record that the first pass of a
// do-while has run, until the loop ends.
constexpr uint8_t kFirstPassTaken = 0x40;

enum ResultMode : uint8_t {
  kIgnore = 0,
  kAbortOnNonzero = 1,
  kIfBlock = 2,
  kWhileBlock = 3,
};

// The strings of one record, pointers into the script.
struct CallRecordView {
  uint8_t flags;
  const char* dllPath;
  const char* function;
  const char* argumentList;
  const char* returnSpec;
  const char* parameterString;  // the chosen language's
};

// Reads the record at `record`, which must lie before `end`. False when a
// string runs past `end` or `chosen` is outside [0, languages).
bool DecodeCallRecord(const uint8_t* record, const uint8_t* end, int languages, int chosen,
                      CallRecordView* out);

// Where the record runs: the cell that holds its cursor, the loop stack and
// the block skip of that cursor, and the owner window of messages.
struct CallSite {
  uint8_t** cursor;
  engine::BlockStack* blocks;
  engine::SkipResult (*skip)();  // moves *cursor over the block it is on
  void* window;
  // The end of the bytes that hold the record; null: the installation
  // script's end. Every string of the record must end before it.
  const uint8_t* end;
};

// What the call itself gave: `failed` when the function could not be
// resolved (its message already shown); else the callee's result.
struct CallOutcome {
  bool failed;
  int32_t result;
};
typedef CallOutcome (*PerformCall)(const CallSite& site, uint8_t* record, void* user);

// The record at *site.cursor: the While form's push and do-while first pass,
// then `perform` (not called on the first pass), then the ResultMode. 0
// continue, -1 the skip reached the end of the event, -2 abort. A 33rd open
// loop is a corrupt script (`corrupt` shows the message and gives -2).
int RunCallRecord(const CallSite& site, PerformCall perform, void* user, int (*corrupt)());

}  // namespace calls
}  // namespace kest

#endif  // ENGINE_KEST_CALLS_CALL_RECORD_H_
