// A stub context for tests that drive the engine in-process: a hidden
// background window, a message table of the product's texts, and a
// scripted stand-in for the stub's decompressor.
#ifndef ENGINE_KEST_DLL_TESTS_TEST_CONTEXT_H_
#define ENGINE_KEST_DLL_TESTS_TEST_CONTEXT_H_

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/kest/dll/engine_state.h"

class TestContext {
 public:
  TestContext();
  ~TestContext();
  StubContext& ctx() { return ctx_; }
  void SetMessage(int index, const char* text) {
    messages_[index] = text;
    table_[index] = messages_[index].c_str();
  }
  void UseMessageTable(bool on) { ctx_.messageTable = on ? table_ : nullptr; }

  // Each call of InflateEntry runs the next attempt; an attempt writes
  // through the context the way the stub's decompressor does.
  using Attempt = std::function<void(StubContext& c, int32_t output)>;
  static void ScriptInflate(std::vector<Attempt> attempts);
  static int Calls();

 private:
  StubContext ctx_ = {};
  std::string messages_[54];
  const char* table_[54];
};

// Writes `bytes` as the decompressor would: to memoryTarget when set, else
// through FileWrite; bytesWritten and (with bit 16) progressBytes grow.
void EmitBytes(StubContext& c, int32_t output, const std::string& bytes);

std::string ReadWholeFile(const std::string& path);
std::string TempPath(const char* name);

#endif  // ENGINE_KEST_DLL_TESTS_TEST_CONTEXT_H_
