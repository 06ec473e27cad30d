// The record interpreter: one instruction pointer (g_ip), a dispatch table
// over the opcodes, the control records (If, While, ElseIf, Else, End
// Block, End of Event, Filler, the end mark), conditions, the stack of open
// loops, the events and the breakpoint hook of the remote control.
//
// Results everywhere: 0 continue, -1 end of the event, -2 abort the run.
#ifndef ENGINE_CORE_INTERPRETER_H_
#define ENGINE_CORE_INTERPRETER_H_

#include <stdint.h>

#include "conditions.h"
#include "script_format.h"

namespace engine {

enum StepResult : int {
  kContinue = 0,
  kEndOfEvent = -1,
  kAbort = -2,
};

// An executor runs the record at g_ip (whose framing lies inside the
// script) and returns 0, -1 or -2. It may move g_ip with SkipBlock onto a
// closing record, which the interpreter then passes over. Registry and
// dialog-set executors may return 1 for a failure.
typedef int (*RecordExecutor)();

// Installs the executor of opcode. Refused (false) for opcodes that the
// interpreter runs itself (0x02, 0x03, 0x08, 0x0C, 0x0D, 0x18, 0x1B, 0x23)
// and for invalid opcodes. Until registered, a record fails the run with
// an error naming its opcode.
bool RegisterRecordExecutor(uint8_t opcode, RecordExecutor executor);
// Removes every registered executor.
void ClearRecordExecutors();

// The stack of open loops: While records and looping Call DLL Function
// records push themselves each pass; a closing End Block pops.
constexpr int kBlockStackSize = 32;
struct BlockStack {
  uint8_t* entry[kBlockStackSize];
  uint8_t depth;
};
extern BlockStack g_blocks;
// Pushes a loop record; false (nothing written) when 32 are open already.
bool PushBlock(uint8_t* record);
// Pops the top entry; false when the stack is empty.
bool PopBlock();

// Remote-control state shared with the DDE service.
constexpr int kMaxBreakpoints = 256;
struct RemoteControl {
  bool enabled;
  volatile bool paused;
  volatile bool ended;
  bool hasBreakpoints;
  int32_t breakpoints[kMaxBreakpoints + 1];  // ended by a negative entry
};
extern RemoteControl g_remote;
// When set, runs before every record ahead of the breakpoint test: the
// remote control applies there what arrived while the last record ran.
// ResetInterpreter leaves it alone.
extern void (*g_beforeRecord)();

// The run's shared flags and settings the interpreter reads.
struct InterpreterState {
  volatile int32_t* cancelRequested;  // the StubContext cancel field
  volatile uint8_t* errorCode;        // the StubContext error byte
  uint8_t runMode;                    // 1 = test mode
  // Cleared before every record: the file-in-use prompt notes an Ignore
  // answer for the install log here.
  bool ignoredInUse;
};
extern InterpreterState g_interp;

// Resets block stack, remote control and flags; the cancel and error
// pointers then point at internal cells holding 0.
void ResetInterpreter();

// Runs records from g_ip until a loop jump or a filler run (0), the end of
// the script or an End of Event (-1), or an abort, a cancel, an error byte
// or a corrupt record (-2, after the corrupt-script message).
int RunScriptStep();

enum SkipResult {
  kSkipClosed = 0,   // g_ip on the End Block, Else or ElseIf that closes
  kSkipEndMark = 1,  // the end of the script was reached instead
  kSkipCorrupt = 2,  // an invalid record; the corrupt-script message shown
};
// Moves g_ip from a block-opening or closing record to the record that
// closes the block at its own depth.
SkipResult SkipBlock();

// Executes the If While or ElseIf record at g_ip; 0, -1 when skipping
// reached the end of the script, -2 for a corrupt script.
int EvaluateIfRecord();

// Called before every record; pauses at breakpoints while remote control
// is on, pumping messages until the remote side says go.
void BreakpointHook();

// Shows the corrupt-script message (message 7) and returns -2.
int CorruptScript();

// True when the record at p opens a block closed by an End Block.
bool OpensBlock(const uint8_t* p);

// Runs the main event from g_ip and then at most one event: the exit event
// (script offset exitOffset, 0 = none) after a normal end, or the cancel
// event after an abort, which leaves the result -2 whatever it returns.
int RunScriptEvents(uint32_t exitOffset, uint32_t cancelOffset);

}  // namespace engine

#endif  // ENGINE_CORE_INTERPRETER_H_
