/*
 * Builds call records and runs them through the real interpreter for the tests that use actual
 * DLLs. SetUp creates the context, Load installs the callbacks, script, messages and executors,
 * and Run steps until the event ends or aborts. Mark records add their text to a shared trace,
 * from which a test reads which blocks ran and in what order.
 */
#include "call_script.h"

#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/calls/call_dll.h"
#include "engine/kest/dll/engine_state.h"

namespace call_test {
namespace {

std::vector<std::string> g_coreErrors;
void CoreError(const char* text) { g_coreErrors.push_back(text); }
// Indexes count from 0, so a script with several languages runs in its second.
int ChooseSecond(const engine::LanguageDialogRequest*) { return 1; }
int TraceExecutor() {
  g_trace += reinterpret_cast<const char*>(engine::g_ip + 1);
  return 0;
}

}  // namespace

std::string g_trace;

std::string Folder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s = path;
  // Keeps the trailing backslash, so callers append a file name directly.
  return s.substr(0, s.rfind('\\') + 1);
}
std::string Probe() { return Folder() + "qmcallprobe.dll"; }

// The record stores args and ret before the parameter strings, unlike the order of this function's
// parameters.
Bytes Call(uint8_t flags, const std::string& dll, const std::string& fn,
           const std::vector<std::string>& params, const std::string& args,
           const std::string& ret) {
  Bytes b{0x09, flags};
  for (const std::string& s : {dll, fn, args, ret}) engine_test::PutString(&b, s);
  for (const std::string& p : params) engine_test::PutString(&b, p);
  return b;
}
Bytes Builtin(uint8_t flags, const std::string& fn, const std::string& params) {
  return Call(uint8_t(flags | 0x08), "", fn, {params});
}
Bytes Mark(const std::string& text) {
  Bytes b{0x1C};
  engine_test::PutString(&b, text);
  return b;
}

std::string Var(const char* name) {
  static char value[61440];
  return engine::GetVariable(name, value, sizeof value) ? value : "<none>";
}

void CallScript::SetUp() {
  context_.reset(new TestContext);
  context_->ctx().silent = 1;
}

void CallScript::Load(const std::vector<Bytes>& records, int languages) {
  system_ = *engine::TargetCoreSystem();
  system_.showError = CoreError;
  system_.chooseLanguage = ChooseSecond;
  engine::SetCoreSystem(&system_);
  script_.reset();
  script_.reset(new engine_test::LoadedScript(languages, records));
  // Set again so that these callbacks are in force for the run, whatever building the script
  // installed.
  engine::SetCoreSystem(&system_);
  engine::g_header.messages.text[6] = "Could not load the DLL library %s.";
  engine::g_header.messages.text[7] = "Corrupt installation file!";
  engine::g_header.messages.text[11] =
      "This software requires an additional %ld K bytes free on the %c: drive to install.";
  engine::g_header.messages.text[18] = "Install";
  kest::g.hwndMain = static_cast<HWND>(context_->ctx().hwndMain);
  kest::calls::RegisterCallDllExecutor();
  engine::RegisterRecordExecutor(0x1C, TraceExecutor);
  // Cleared last, so the trace holds only what the coming Run adds.
  g_trace.clear();
  g_coreErrors.clear();
  kest::g.errorText.Clear();
}

int CallScript::Run() {
  int r = 0;
  while (r == 0) r = engine::RunScriptStep();
  return r;
}

}  // namespace call_test
