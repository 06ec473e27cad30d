// The restart decision at the end of a run: what the value of RESTART, a
// pending batch restart and the silent flag ask for, and what the stub is
// told to do afterwards.
#ifndef ENGINE_KEST_LOGIC_RESTART_DECISION_H_
#define ENGINE_KEST_LOGIC_RESTART_DECISION_H_

#include <stdint.h>

#include "engine/contract/bounded_string.h"

namespace kest {

// The stub's run-after buffers hold 127 characters and a NUL.
constexpr uint32_t kRunBufferBytes = 128;

struct RestartInputs {
  const char* restart = "";        // value of RESTART; its first letter counts
  bool pendingBatch = false;       // files in use scheduled through _MSSETUP.BAT
  bool silent = false;             // the run is silent
  bool silentStaysSilent = false;  // HeaderFlags bit 29
  const char* windowsDir = "";     // expanded %WIN%
  const char* comspec = nullptr;   // COMSPEC, null when unset
};

// What to ask before the decision can be made.
struct RestartQuestion {
  bool ask = false;          // show message 23 with caption 18, style 0x80
  bool clearSilent = false;  // clear the silent flag first, so it is seen
};

struct RestartResult {
  bool forgetBatch = false;  // the pending batch restart is dropped
  int32_t restartCode = 1;   // 1 none, 0x42 Windows, 0x43 the computer
  contract::BoundedString<kRunBufferBytes> runProgram;
  contract::BoundedString<kRunBufferBytes> runArguments;
  // A command that does not fit the stub's buffers is refused whole: a cut
  // command line could run something other than what was asked.
  bool refused = false;
};

RestartQuestion PlanRestart(const RestartInputs& in);

// The decision for the answer `okAnswer` (ignored when no question is
// asked). A silent run that stays silent answers OK itself, as the message
// dialog does in a silent run.
void DecideRestart(const RestartInputs& in, bool okAnswer, RestartResult* out);

}  // namespace kest

#endif  // ENGINE_KEST_LOGIC_RESTART_DECISION_H_
