// Feeds arbitrary bytes as a script: the header loader, then the
// interpreter over the records with every executor registered as a no-op,
// so every framing and skipping path meets damaged input.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "engine/core/core_system.h"
#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"

namespace {

int Continue() { return 0; }
int g_answer;
int Answer(uint8_t, const char*, const char*) { return (g_answer++ % 3) + 1; }
void Quiet(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  if (size > (1u << 20)) return 0;
  static std::unique_ptr<VariableTable> table(new VariableTable);
  UseVariableTable(table.get());
  SetFixedSlot(0, "CMDLINE", "");
  CoreSystem s = {};
  s.showMessage = Answer;
  s.showError = Quiet;
  SetCoreSystem(&s);
  ResetInterpreter();
  ClearRecordExecutors();
  for (int op = 0; op < kOpcodeCount; ++op) RegisterRecordExecutor(static_cast<uint8_t>(op), Continue);
  std::vector<uint8_t> script(data, data + size);
  script.push_back(0);
  AttachScript(script.data(), static_cast<uint32_t>(size));
  g_answer = 0;
  if (LoadScriptHeader({0, true, false, "C:\\x\\s.exe"}) == kLoadOk) {
    // Loops in damaged scripts may never end; a bounded number of steps
    // covers every record kind.
    int r = 0;
    for (int steps = 0; steps < 2000 && r == 0; ++steps) r = RunScriptStep();
    g_ip = g_script.data + g_header.headerLength;
    while (*g_ip != 0x3F && SkipRecord()) {
    }
    g_ip = g_script.data + g_header.headerLength;
    SkipBlock();
  }
  AttachScript(nullptr, 0);
  return 0;
}
