// Runs single records in-process for the Wine tests: a script image made of
// one record and the end mark, a variable table with the engine's
// directories, and a captured error box.
#ifndef ENGINE_KEST_RECORDS_TESTS_RECORDS_HARNESS_H_
#define ENGINE_KEST_RECORDS_TESTS_RECORDS_HARNESS_H_

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/contract/bounded_string.h"
#include "engine/core/core_system.h"
#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/tests/test_context.h"

namespace kest {

// A record: opcode, the rest of its fixed part, NUL-ended strings.
std::string Record(uint8_t opcode, const std::string& fixed, const std::vector<std::string>& strings);

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs executor on the record (the script holds it and the end mark).
  int Run(const std::string& record, int (*executor)());
  // The whole step of the interpreter over the record, executors registered.
  int Step(const std::string& record);
  std::string Var(const char* name);
  // A fresh folder under the temporary directory.
  std::string Scratch(const char* name);
  static std::vector<std::string>& Errors();

  TestContext t_;
  std::vector<uint8_t> script_;
  contract::BoundedString<256> temps_[kTempListSize];
  engine::CoreSystem system_ = {};
};

void WriteTextFile(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
// Removes a folder tree made by a test.
void RemoveTree(const std::string& path);

}  // namespace kest

#endif  // ENGINE_KEST_RECORDS_TESTS_RECORDS_HARNESS_H_
