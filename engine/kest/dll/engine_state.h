// The engine's state for one run: the stub's context and the copies the
// engine takes of it, the run mode, and what the dialogs and the package
// reader share. One run per process, on the stub's one thread.
#ifndef ENGINE_KEST_DLL_ENGINE_STATE_H_
#define ENGINE_KEST_DLL_ENGINE_STATE_H_

#include <windows.h>

#include "engine/contract/bounded_string.h"
#include "engine/kest/logic/engine_options.h"
#include "stub/stub_context.h"

namespace kest {

constexpr UINT_PTR kWaitTimerId = 0x2069;
constexpr uint32_t kTempListSize = 128;

// Result of a Windows call that failed: our code and the system's error.
struct Failure {
  int32_t code;
  DWORD error;
};

struct SupportFile {
  contract::BoundedString<256> path;  // empty: not extracted
  HMODULE module = nullptr;
};

struct EngineState {
  StubContext* ctx = nullptr;
  HINSTANCE module = nullptr;  // KEST0001.DLL, for its resources
  HWND hwndMain = nullptr;
  HINSTANCE stubInstance = nullptr;
  uint32_t headerFlags = 0;
  RunMode runMode = kRunNormal;
  uint32_t entryBase = 0;
  bool pauseOnForcedUpdate = true;  // off when started from a floppy drive
  bool lightMessageFont = false;

  // Message dialog.
  HWND messageDialog = nullptr;
  int32_t messageStyle = 0;
  const char* messageText = "";
  const char* messageTitle = "";
  HFONT messageFont = nullptr;
  HICON messageIcon = nullptr;
  contract::BoundedString<256> errorText;  // the run's error text

  // Progress display.
  HWND progressDialog = nullptr;
  HWND progressWindow = nullptr;  // owner of messages while progress shows
  RECT barRect = {};
  uint32_t lastPercent = 0;
  uint32_t lastTrayPercent = 0xFFFFFFFF;
  bool trayIconAdded = false;
  bool statusShown = false;
  HFONT dialogFont = nullptr;

  // Package access.
  SupportFile patchHelper, registerHelper, progressUiHelper, downloadHelper;
  uint8_t* diskPromptSet = nullptr;
  uint32_t diskPromptSize = 0;

  // Temporary files that Get Temporary File Name records made.
  contract::BoundedString<256>* tempFiles = nullptr;  // kTempListSize entries

  // Options of this run.
  contract::BoundedString<kPathSize> answerFile;
  bool askSelfRegistration = false;  // /M1, read by the self-registration built-in
  HMODULE richEdit = nullptr;
  HBRUSH hollowBrush = nullptr;
};

extern EngineState g;

// Puts every field back to its initial value (a new run, or a test).
void ResetEngineState();

inline StubContext& Ctx() { return *g.ctx; }
inline bool Silent() { return g.ctx && g.ctx->silent != 0; }

// Standard message `index` of the loaded MessageTable, or `fallback` when
// no table is loaded yet.
const char* StandardMessage(int index, const char* fallback);

// Keeps `path` for deletion at the end of the run. False when the list is
// full (127 names) or the name does not fit: the caller deletes it itself.
bool RememberTempFile(const char* path);

}  // namespace kest

#endif  // ENGINE_KEST_DLL_ENGINE_STATE_H_
