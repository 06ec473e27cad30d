// KestMain, the whole life of the engine, and the DLL's entry point.
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/extract_mode.h"
#include "engine/kest/dll/run_lifecycle.h"

using namespace kest;

// Runs reset, start-up, the script or extract mode, and the end sequence in that order. A null
// context, a failed start-up or an exception gives 1 and skips EndRun.
extern "C" int32_t __stdcall KestMain(StubContext* context, const char* arguments,
                                      int32_t* restartCode, char* runProgram,
                                      char* runArguments) {
  // Set first, so the caller has a value on every early return.
  if (restartCode) *restartCode = 1;
  if (!context) return 1;
  try {
    // The reset clears g.ctx, so the context is stored only afterwards.
    ResetEngineState();
    g.ctx = context;
    RunOutputs out = {restartCode, runProgram, runArguments};
    EngineOptions options;
    if (StartUp(arguments, &options)) return 1;
    ReplaceBillboard();
    int32_t r;
    if (g.runMode == kRunExtract || g.runMode == kRunExtractRestart)
      r = RunExtractMode(options.extractArgument);
    else
      r = RunScript(options);
    return EndRun(r, out);
  } catch (...) {
    // Nothing may unwind into the stub.
    return 1;
  }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD, LPVOID) {
  // ResetEngineState carries this handle over; dialogs load their templates from it.
  g.module = module;
  return TRUE;
}
