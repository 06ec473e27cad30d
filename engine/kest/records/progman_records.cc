// The program-manager records: start (0x0F), command (0x04) and end (0x10)
// of a DDE conversation with the shell's program manager. The engine's DDE
// instance is not offered to these records yet, so no conversation opens
// and a command is only logged.
#include <windows.h>

#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/log/install_log.h"
#include "engine/kest/records/record_text.h"
#include "engine/kest/records/records_family.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace {

constexpr uint8_t kLastArgument = 0x01;
constexpr uint8_t kCompleteCommand = 0x02;
constexpr uint32_t kCommandSize = 1024;

void SetBackgroundTopmost(bool topmost) {
  if (!(g.headerFlags & layout::HeaderFlags::kTopmostDuringProgman) || !g.hwndMain) return;
  SetWindowPos(g.hwndMain, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool IsWindowsNt() { return (GetVersion() & 0x80000000u) == 0; }

}  // namespace

int StartProgManRecord() {
  if (g.runMode == kRunTest) return engine::kContinue;
  SetBackgroundTopmost(true);
  return engine::kContinue;
}

int ProgManCommandRecord() {
  if (g.runMode == kRunTest) return engine::kContinue;
  uint8_t flags = engine::g_ip[1];
  const uint8_t* chosen = engine::SkipLanguageStrings(engine::g_ip + 2, 1);
  if (!chosen) return engine::CorruptScript();
  char command[kCommandSize];
  engine::ExpandVariables(command, reinterpret_cast<const char*>(chosen), kCommandSize);
  if (flags & kCompleteCommand)
    CompleteProgManCommand(command, kCommandSize, IsWindowsNt(), flags & kLastArgument);
  WriteProgManLogEntry(command);
  return engine::kContinue;
}

int EndProgManRecord() {
  if (g.runMode == kRunTest) return engine::kContinue;
  SetBackgroundTopmost(false);
  return engine::kContinue;
}

}  // namespace kest
