// Evaluates arbitrary text as a compiled expression, into a full-size and
// into a small output buffer.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include "engine/core/expression.h"
#include "engine/core/variables.h"

// Evaluates each input twice, with room for a full-size result and with only 16 bytes, where the
// 700 characters of LONG cannot fit. A result without its NUL inside the buffer traps. The static
// table lives on between runs, so both variables are set again each time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  if (size > 65536) return 0;
  static std::unique_ptr<VariableTable> table(new VariableTable);
  UseVariableTable(table.get());
  SetVariable("A", "12");
  SetVariable("LONG", std::string(700, 'x').c_str());
  std::string expression(reinterpret_cast<const char*>(data), size);
  static char out[kLargeTextSize];
  EvaluateExpression(expression.c_str(), out, sizeof out);
  if (strlen(out) >= sizeof out) __builtin_trap();
  char small[16];
  EvaluateExpression(expression.c_str(), small, sizeof small);
  if (strlen(small) >= sizeof small) __builtin_trap();
  return 0;
}
