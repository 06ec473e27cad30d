// The pieces of KestMain's life: start-up, the script's main loop with its
// events, the end of the run with the restart decision, and the clean-up
// that every return goes through.
#ifndef ENGINE_KEST_DLL_RUN_LIFECYCLE_H_
#define ENGINE_KEST_DLL_RUN_LIFECYCLE_H_

#include <stdint.h>

#include "engine/kest/logic/engine_options.h"

namespace kest {

struct RunOutputs {
  int32_t* restartCode;
  char* runProgram;    // 128 bytes
  char* runArguments;  // 128 bytes
};

// Steps up to the billboard: 0 success, 1 start-up failure (reported).
int32_t StartUp(const char* arguments, EngineOptions* options);
// Waits for the billboard's three seconds and shows the background.
void ReplaceBillboard();
// The script with its exit or cancel event; the run's result r (-1 or -2).
int32_t RunScript(const EngineOptions& options);
// End of the run from result r; returns KestMain's result (0 or 1).
int32_t EndRun(int32_t r, const RunOutputs& out);
// What a start-up failure still owes the stub: package file closed, its
// windows destroyed, the support files deleted. Returns 1.
int32_t FailStartUp();
// Support modules, files and memory of the run; safe to call twice.
void ReleaseRun();

}  // namespace kest

#endif  // ENGINE_KEST_DLL_RUN_LIFECYCLE_H_
