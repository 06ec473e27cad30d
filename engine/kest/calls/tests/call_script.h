// Helpers of the Wine tests that run Call DLL Function records in-process:
// record builders, the folder of the test DLLs, and a fixture with a test
// context, a loaded script and the Call DLL executor registered.
#ifndef ENGINE_KEST_CALLS_TESTS_CALL_SCRIPT_H_
#define ENGINE_KEST_CALLS_TESTS_CALL_SCRIPT_H_

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/core_system.h"
#include "engine/core/tests/script_builder.h"
#include "engine/kest/dll/tests/test_context.h"

namespace call_test {

using engine_test::Bytes;

// The folder of the test program, where the test DLLs lie.
std::string Folder();
std::string Probe();

Bytes Call(uint8_t flags, const std::string& dll, const std::string& fn,
           const std::vector<std::string>& params = {""}, const std::string& args = "",
           const std::string& ret = "");
Bytes Builtin(uint8_t flags, const std::string& fn, const std::string& params);
// Add Text to Install Log records whose text the trace collects.
Bytes Mark(const std::string& text);

extern std::string g_trace;
// The value of a variable, "<none>" when it is not defined.
std::string Var(const char* name);

class CallScript : public testing::Test {
 protected:
  void SetUp() override;
  // Loads the records; the run's settings must be set before.
  void Load(const std::vector<Bytes>& records, int languages = 1);
  int Run();
  std::unique_ptr<TestContext> context_;
  std::unique_ptr<engine_test::LoadedScript> script_;
  engine::CoreSystem system_;
};

}  // namespace call_test

#endif  // ENGINE_KEST_CALLS_TESTS_CALL_SCRIPT_H_
