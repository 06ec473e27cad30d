// The program-manager records: start (0x0F), command (0x04) and end (0x10)
// of a DDE conversation with the shell's program manager, on the engine's
// DDE instance. Every failure is silent: the command is logged all the same.
#include <windows.h>
#include <ddeml.h>

#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/log/install_log.h"
#include "engine/kest/records/record_text.h"
#include "engine/kest/records/records_family.h"
#include "engine/kest/remote/dde_instance.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace {

constexpr uint8_t kLastArgument = 0x01;
constexpr uint8_t kCompleteCommand = 0x02;
constexpr uint32_t kCommandSize = 1024;
constexpr DWORD kExecuteTimeoutMs = 1000;

// From 0x0F to 0x10; the instance it was made on, so that a conversation
// of an instance since ended is never used.
HCONV g_conversation = nullptr;
DWORD g_conversationInstance = 0;

void Disconnect() {
  if (g_conversation && g_conversationInstance == remote::DdeInstance())
    DdeDisconnect(g_conversation);
  g_conversation = nullptr;
  g_conversationInstance = 0;
}

void Connect() {
  DWORD instance = remote::DdeInstance();
  if (!instance) return;
  HSZ name = DdeCreateStringHandleA(instance, "PROGMAN", CP_WINANSI);
  if (!name) return;
  g_conversation = DdeConnect(instance, name, name, nullptr);
  g_conversationInstance = g_conversation ? instance : 0;
  DdeFreeStringHandle(instance, name);
}

void Execute(const char* command) {
  DWORD instance = remote::DdeInstance();
  if (!g_conversation || g_conversationInstance != instance) return;
  HDDEDATA data = DdeCreateDataHandle(
      instance, reinterpret_cast<LPBYTE>(const_cast<char*>(command)), DWORD(lstrlenA(command) + 1),
      0, nullptr, 0, 0);
  if (!data) return;
  // The answer is not examined; the handle passes to the system.
  DdeClientTransaction(reinterpret_cast<LPBYTE>(data), DWORD(-1), g_conversation, nullptr, 0,
                       XTYP_EXECUTE, kExecuteTimeoutMs, nullptr);
}

void SetBackgroundTopmost(bool topmost) {
  if (!(g.headerFlags & layout::HeaderFlags::kTopmostDuringProgman) || !g.hwndMain) return;
  SetWindowPos(g.hwndMain, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool IsWindowsNt() { return (GetVersion() & 0x80000000u) == 0; }

}  // namespace

int StartProgManRecord() {
  if (g.runMode == kRunTest) return engine::kContinue;
  Disconnect();
  Connect();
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
  Execute(command);
  WriteProgManLogEntry(command);
  return engine::kContinue;
}

int EndProgManRecord() {
  if (g.runMode == kRunTest) return engine::kContinue;
  Disconnect();
  SetBackgroundTopmost(false);
  return engine::kContinue;
}

}  // namespace kest
