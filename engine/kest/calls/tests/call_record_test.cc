/*
 * Tests the rules that turn a callee's result into the next script step, with a scripted fake in
 * place of the DLL call. Most tests load a few records, put the interpreter's cursor on the first
 * and call RunCallRecord directly, then check return code, cursor and loop depth. One test
 * registers executors and lets the interpreter drive whole loops, and the last decodes a record
 * from plain memory. The fake's results and the corrupt counter are set afresh for each case that
 * uses them.
 */
#include "engine/kest/calls/call_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/core_system.h"
#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/tests/script_builder.h"

namespace {

using namespace kest::calls;
using engine_test::Bytes;
using engine_test::LoadedScript;

// Lays out opcode, flags, four strings (path, function, argument list, return description) and one
// parameter string per language. The number of params must match the languages of the script the
// record is loaded into.
Bytes CallRecord(uint8_t flags, const std::vector<std::string>& params = {"p0"}) {
  Bytes b{0x09, flags};
  for (const char* s : {"dll", "fn", "", ""}) engine_test::PutString(&b, s);
  for (const std::string& p : params) engine_test::PutString(&b, p);
  return b;
}
Bytes Mark(const std::string& text) {
  Bytes b{0x1C};
  engine_test::PutString(&b, text);
  return b;
}

// Once the queued results are used up the fake returns 0, so a While loop driven by it comes to an
// end.
struct Fake {
  std::vector<int32_t> results;  // consumed per call; then 0
  bool fail = false;
  int calls = 0;
};
CallOutcome FakePerform(const CallSite&, uint8_t*, void* user) {
  Fake* f = static_cast<Fake*>(user);
  // Counted before the failure check, so a call that fails to resolve counts too.
  ++f->calls;
  if (f->fail) return {true, 0};
  int32_t r = 0;
  if (!f->results.empty()) {
    r = f->results.front();
    f->results.erase(f->results.begin());
  }
  return {false, r};
}
int g_corrupt = 0;
int Corrupt() {
  ++g_corrupt;
  return engine::kAbort;
}
// Uses the interpreter's own cursor and block stack; the null end stands for the end of the
// installation script.
CallSite Site() { return {&engine::g_ip, &engine::g_blocks, engine::SkipBlock, nullptr, nullptr}; }

void NoError(const char*) {}

class CallRecordTest : public testing::Test {
 protected:
  void Load(std::vector<Bytes> records, int languages = 1) {
    // Destroys the old script before the next is built. With the second reset alone, the new one
    // would be constructed first and the old destructor would run last.
    script_.reset();
    script_.reset(new LoadedScript(languages, records));
    system_ = {};
    system_.showError = NoError;
    engine::SetCoreSystem(&system_);
    g_corrupt = 0;
  }
  uint32_t At() const { return engine::ScriptOffset(engine::g_ip); }
  std::unique_ptr<LoadedScript> script_;
  engine::CoreSystem system_;
};

// kRecord means that the cursor stays on the call record, and kEnd that the skip has put it on the
// End record, index 2, not behind it. Flags 3 with result 7 leave one open loop, while result 0
// leaves none. With 0x22 a result of 1 counts as 0 and skips, but with 0x2A the built-in flag wins
// and the 1 enters the block.
TEST_F(CallRecordTest, ResultModeTable) {
  enum Where { kRecord, kEnd };
  struct Case {
    uint8_t flags;
    int32_t result;
    int ret;
    int depth;
    Where cursor;
  } cases[] = {
      {0, 0, 0, 0, kRecord},           {0, 5, 0, 0, kRecord},
      {1, 0, 0, 0, kRecord},           {1, -1, -2, 0, kRecord},
      {2, 0, 0, 0, kEnd},              {2, 1, 0, 0, kRecord},
      {3, 0, 0, 0, kEnd},              {3, 7, 0, 1, kRecord},
      {0x08 | 2, 0, 0, 0, kEnd},       {0x20 | 2, 1, 0, 0, kEnd},  // typed: counts as 0
      {0x28 | 2, 1, 0, 0, kRecord},    // built-in typed flag: a plain built-in call
  };
  for (const Case& c : cases) {
    Load({CallRecord(c.flags), Mark("body"), engine_test::EndBlock((c.flags & 3) == 3), Mark("x")});
    engine::g_ip = script_->data() + script_->Offset(0);
    Fake f;
    f.results = {c.result};
    int r = RunCallRecord(Site(), FakePerform, &f, Corrupt);
    EXPECT_EQ(r, c.ret) << int(c.flags) << " " << c.result;
    EXPECT_EQ(engine::g_blocks.depth, c.depth) << int(c.flags) << " " << c.result;
    EXPECT_EQ(At(), script_->Offset(c.cursor == kRecord ? 0 : 2)) << int(c.flags) << " " << c.result;
    EXPECT_EQ(f.calls, 1);
  }
}

// Mode 0 ignores results but not a failed resolve, and the cursor stays on the record that failed.
TEST_F(CallRecordTest, FailedResolveAbortsInEveryMode) {
  for (uint8_t mode = 0; mode < 4; ++mode) {
    Load({CallRecord(mode), Mark("body"), engine_test::EndBlock(mode == 3)});
    engine::g_ip = script_->data() + script_->Offset(0);
    Fake f;
    f.fail = true;
    EXPECT_EQ(RunCallRecord(Site(), FakePerform, &f, Corrupt), engine::kAbort) << int(mode);
    EXPECT_EQ(At(), script_->Offset(0));
  }
}

TEST_F(CallRecordTest, DoWhileFirstPassRunsWithoutCall) {
  Load({CallRecord(3 | kBodyFirst), Mark("body"), engine_test::EndBlock(true)});
  uint8_t* record = script_->data() + script_->Offset(0);
  engine::g_ip = record;
  Fake f;
  EXPECT_EQ(RunCallRecord(Site(), FakePerform, &f, Corrupt), 0);
  EXPECT_EQ(f.calls, 0);
  EXPECT_EQ(engine::g_blocks.depth, 1);
  EXPECT_EQ(At(), script_->Offset(0));
  // The note is kept in the script's own flags byte, which goes from 0x13 to 0x53.
  EXPECT_TRUE(record[1] & kFirstPassTaken);
  // The End pops and comes back: now the call runs and 0 ends the loop.
  engine::g_blocks.depth = 0;
  // The fake has no queued results, so this call returns 0 and the cursor moves to the End record.
  EXPECT_EQ(RunCallRecord(Site(), FakePerform, &f, Corrupt), 0);
  EXPECT_EQ(f.calls, 1);
  EXPECT_EQ(engine::g_blocks.depth, 0);
  EXPECT_EQ(At(), script_->Offset(2));
  EXPECT_EQ(record[1], 3 | kBodyFirst);  // the note is gone for the next entry
}

// The stack is checked before the callee runs: no call is made and the depth stays at its limit.
TEST_F(CallRecordTest, ThirtyThirdOpenLoopIsCorrupt) {
  Load({CallRecord(3), Mark("body"), engine_test::EndBlock(true)});
  engine::g_ip = script_->data() + script_->Offset(0);
  engine::g_blocks.depth = engine::kBlockStackSize;
  Fake f;
  EXPECT_EQ(RunCallRecord(Site(), FakePerform, &f, Corrupt), engine::kAbort);
  EXPECT_EQ(g_corrupt, 1);
  EXPECT_EQ(f.calls, 0);
  EXPECT_EQ(engine::g_blocks.depth, engine::kBlockStackSize);
}

// The fake returns 0, so the If skips its block, finds no End record and reports the end of the
// event.
TEST_F(CallRecordTest, SkipToEndOfScriptEndsTheEvent) {
  Load({CallRecord(2), Mark("never closed")});
  engine::g_ip = script_->data() + script_->Offset(0);
  Fake f;
  EXPECT_EQ(RunCallRecord(Site(), FakePerform, &f, Corrupt), engine::kEndOfEvent);
}

// Through the interpreter: the While form repeats while the callee says
// nonzero, the End returning to the record, and leaves the stack as it was.
Fake g_loop;
std::string g_trace;
// Executors take no arguments, so the fake they work with has to be a global.
int LoopExecutor() { return RunCallRecord(Site(), FakePerform, &g_loop, Corrupt); }
int TraceExecutor() {
  // Steps over the opcode byte to the record's text.
  g_trace += reinterpret_cast<const char*>(engine::g_ip + 1);
  return 0;
}

// With results 1, 1, 0 the While form runs its body twice and leaves at the third call. The
// do-while form adds one pass before the first call, so it also makes three calls but traces
// "bbb|".
TEST_F(CallRecordTest, WhileLoopThroughInterpreter) {
  for (bool bodyFirst : {false, true}) {
    Load({CallRecord(uint8_t(3 | (bodyFirst ? kBodyFirst : 0))), Mark("b"),
          engine_test::EndBlock(true), Mark("|")});
    engine::RegisterRecordExecutor(0x09, LoopExecutor);
    engine::RegisterRecordExecutor(0x1C, TraceExecutor);
    g_loop = Fake();
    g_loop.results = {1, 1, 0};
    g_trace.clear();
    int r = 0;
    while (r == 0) r = engine::RunScriptStep();
    EXPECT_EQ(r, engine::kEndOfEvent);
    EXPECT_EQ(g_loop.calls, 3);
    EXPECT_EQ(g_trace, bodyFirst ? "bbb|" : "bb|");
    EXPECT_EQ(engine::g_blocks.depth, 0);
  }
}

// Index 1 of three languages picks "second", and index 3 is out of range. Cutting one byte removes
// the terminator of "third", so that string runs past the end and decoding fails.
TEST(CallRecordDecode, ChosenLanguageAndBounds) {
  Bytes r = CallRecord(0x0B, {"first", "second", "third"});
  CallRecordView v;
  ASSERT_TRUE(DecodeCallRecord(r.data(), r.data() + r.size(), 3, 1, &v));
  EXPECT_EQ(v.flags, 0x0B);
  EXPECT_STREQ(v.dllPath, "dll");
  EXPECT_STREQ(v.function, "fn");
  EXPECT_STREQ(v.parameterString, "second");
  ASSERT_TRUE(DecodeCallRecord(r.data(), r.data() + r.size(), 3, 2, &v));
  EXPECT_STREQ(v.parameterString, "third");
  EXPECT_FALSE(DecodeCallRecord(r.data(), r.data() + r.size(), 3, 3, &v));
  EXPECT_FALSE(DecodeCallRecord(r.data(), r.data() + r.size() - 1, 3, 2, &v));
}

}  // namespace
