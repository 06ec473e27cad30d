/*
 * Holds the one state object of the engine, with the helpers that rebuild it, look up messages and
 * note temporary files.
 */
#include "engine/kest/dll/engine_state.h"

#include <new>

namespace kest {

EngineState g;

void ResetEngineState() {
  // The handle is set when the DLL loads, not per run, so it has to survive the rebuild.
  HINSTANCE module = g.module;
  g.~EngineState();
  new (&g) EngineState();
  g.module = module;
}

const char* StandardMessage(int index, const char* fallback) {
  if (!g.ctx || !g.ctx->messageTable || index < 0 || index >= 54) return fallback;
  const char* m = g.ctx->messageTable[index];
  return m ? m : fallback;
}

bool RememberTempFile(const char* path) {
  if (!g.tempFiles) return false;
  // The last entry is never filled here, so an empty name always ends the list.
  for (uint32_t i = 0; i + 1 < kTempListSize; ++i) {
    if (!g.tempFiles[i].empty()) continue;
    if (!g.tempFiles[i].Assign(path)) {
      g.tempFiles[i].Clear();
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace kest
