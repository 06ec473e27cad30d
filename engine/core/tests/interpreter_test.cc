/*
 * Runs small scripts, built record by record, through RunScriptStep or RunScriptEvents and checks
 * what ran, how the run ended and which errors were shown. Load builds the script, installs stub
 * services and registers two stub executors: marker records append their text to g_trace, and Set
 * records assign variables. The trace thus spells out the path taken through blocks, loops and
 * events. Load also clears the shared trace, errors and answers and registers its stubs anew, so a
 * test that needs its own executor, services, answers or interpreter settings must set them after
 * Load.
 */
#include "engine/core/interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core_system.h"
#include "engine/core/variables.h"
#include "script_builder.h"

namespace {

using namespace engine;
using engine_test::Blank;
using engine_test::Bytes;
using engine_test::Condition;
using engine_test::EndBlock;
using engine_test::LoadedScript;

// These live at file scope because the executors and service stubs are plain functions that get no
// pointer to the fixture.
std::string g_trace;
std::vector<std::string> g_errors;
std::vector<int> g_answers;  // showMessage answers, consumed in order

// Add Text to Install Log (0x1C) records serve as markers: their text is
// appended to the trace when they run.
int TraceExecutor() {
  // g_ip is on the opcode byte, so the text starts one byte further. The executor leaves g_ip on
  // its record.
  g_trace += reinterpret_cast<const char*>(g_ip + 1);
  return kContinue;
}
Bytes Mark(const std::string& text) {
  Bytes b{0x1C};
  engine_test::PutString(&b, text);
  return b;
}
// Sets a variable: a marker of its own (Get Temporary File Name, 0x16,
// whose string is NAME=VALUE here).
int SetExecutor() {
  std::string s = reinterpret_cast<const char*>(g_ip + 1);
  // The text before the first '=' is the name; an assignment without one is not allowed for here.
  size_t eq = s.find('=');
  char value[256];
  // Expansion happens when the record runs, so "N=%N%a" appends an a to the current value of N on
  // each pass of a loop.
  ExpandVariables(value, s.substr(eq + 1).c_str(), sizeof value);
  SetVariable(s.substr(0, eq).c_str(), value);
  return kContinue;
}
Bytes Set(const std::string& assignment) {
  Bytes b{0x16};
  engine_test::PutString(&b, assignment);
  return b;
}
Bytes If(const std::string& var, int op, const std::string& value) {
  return Condition(0x0C, static_cast<uint8_t>(op), var, value);
}
// The flags byte holds the operator in its low four bits, 0x10 for a loop and 0x20 for a body that
// runs before the first test. Operator 1 with the body first is 0x31.
Bytes While(const std::string& var, int op, const std::string& value, bool bodyFirst = false) {
  return Condition(0x0C, static_cast<uint8_t>(op | 0x10 | (bodyFirst ? 0x20 : 0)), var, value);
}
Bytes ElseIf(const std::string& var, int op, const std::string& value) {
  return Condition(0x23, static_cast<uint8_t>(op), var, value);
}
Bytes Else() { return Bytes{0x0D}; }
Bytes EndOfEvent() { return Bytes{0x18}; }
// Bit 0 of style asks Yes or No and opens a block that needs its own End Block; style 0x00 opens
// none.
Bytes Message(uint8_t style) {
  Bytes b{0x03, style};
  engine_test::PutString(&b, "title %X%");
  engine_test::PutString(&b, "text");
  return b;
}

// Collects the texts instead of showing them, so tests can check both their number and their
// wording.
void RecordError(const char* text) { g_errors.push_back(text); }
// Without a queued answer this returns 1, which stands for Yes or OK.
int Answer(uint8_t, const char*, const char*) {
  if (g_answers.empty()) return 1;
  int a = g_answers.front();
  g_answers.erase(g_answers.begin());
  return a;
}

class Interpreter : public testing::Test {
 protected:
  void Load(const std::vector<Bytes>& records, int languages = 1) {
    // Destroys the old script before the next one is built. In a single reset(new ...) the old
    // destructor would run after the new constructor.
    script_.reset();
    script_.reset(new LoadedScript(languages, records));
    CoreSystem s = {};
    s.showError = RecordError;
    s.showMessage = Answer;
    SetCoreSystem(&s);
    // Registered again on each Load because some tests replace these executors with their own.
    RegisterRecordExecutor(0x1C, TraceExecutor);
    RegisterRecordExecutor(0x16, SetExecutor);
    g_trace.clear();
    g_errors.clear();
    g_answers.clear();
  }
  // Runs the main event to its end like the engine's main loop.
  int Run() {
    // Any value other than kContinue ends the loop, so the result is kEndOfEvent or kAbort in the
    // tests below.
    int r = kContinue;
    while (r == kContinue) r = RunScriptStep();
    return r;
  }
  std::unique_ptr<LoadedScript> script_;
};

TEST_F(Interpreter, IfElseIfElseChains) {
  struct Case {
    const char* a;
    const char* b;
    const char* c;
    const char* trace;
  } cases[] = {
      {"1", "0", "0", "A-end"},  // If holds: ElseIf and Else are skipped
      {"0", "1", "0", "B-end"},
      {"0", "0", "1", "C-end"},
      {"0", "1", "1", "B-end"},  // the first true ElseIf wins
      {"0", "0", "0", "E-end"},
  };
  for (const Case& c : cases) {
    // The -end marker lies behind End Block, so each trace also shows that control leaves the
    // chain after one branch.
    Load({Set(std::string("A=") + c.a), Set(std::string("B=") + c.b), Set(std::string("C=") + c.c),
          If("A", 0, "1"), Mark("A"), ElseIf("B", 0, "1"), Mark("B"), ElseIf("C", 0, "1"), Mark("C"),
          Else(), Mark("E"), EndBlock(false), Mark("-end")});
    EXPECT_EQ(Run(), kEndOfEvent);
    EXPECT_EQ(g_trace, c.trace) << c.a << c.b << c.c;
  }
}

TEST_F(Interpreter, NestedElseDoesNotCloseOuterIf) {
  // The outer If fails. While its body is skipped, the inner If must be counted although its own
  // condition would hold. Without the count, the first Else would be taken for the outer one and
  // the trace would start with e.
  Load({Set("X=0"), If("X", 0, "1"), If("X", 0, "0"), Mark("i"), Else(), Mark("e"), EndBlock(false),
        Mark("inner"), Else(), Mark("outer-else"), EndBlock(false), Mark("-end")});
  EXPECT_EQ(Run(), kEndOfEvent);
  EXPECT_EQ(g_trace, "outer-else-end");
}

TEST_F(Interpreter, WhileAndDoWhile) {
  // The loop runs while N has fewer than 3 characters (an expression).
  for (bool bodyFirst : {false, true}) {
    for (const char* start : {"", "ab", "abc"}) {
      // Operator 13 evaluates the postfix text: the length of N (0x80), then 3, then less-than
      // (0xA4). Each pass adds one character, so starting from "ab" the loop makes one pass.
      Load({Set(std::string("N=") + start),
            Condition(0x0C, static_cast<uint8_t>(13 | 0x10 | (bodyFirst ? 0x20 : 0)), "",
                      "N \x80 3 \xA4"),
            Mark("p"), Set("N=%N%a"), EndBlock(true), Mark("|")});
      int r = Run();
      EXPECT_EQ(r, kEndOfEvent);
      size_t start_len = strlen(start);
      size_t passes = start_len < 3 ? 3 - start_len : 0;
      // With the body first, "abc" still gets one pass although its condition is false from the
      // start.
      if (bodyFirst && passes == 0) passes = 1;
      EXPECT_EQ(g_trace, std::string(passes, 'p') + "|") << bodyFirst << " '" << start << "'";
      // Leaving the loop must also take its entry off the block stack.
      EXPECT_EQ(g_blocks.depth, 0);
    }
  }
}

TEST_F(Interpreter, DoWhileRunsBodyFirstOnEveryEntry) {
  // An outer loop enters the do-while twice; each entry runs its body once
  // although the condition is false.
  Load({Set("I="),
        Condition(0x0C, 13 | 0x10, "", "I \x80 2 \xA4"),  // outer: while len(I) < 2
        Set("I=%I%i"), Condition(0x0C, 0 | 0x10 | 0x20, "NEVER", "x"), Mark("d"), EndBlock(true),
        EndBlock(true), Mark("|")});
  EXPECT_EQ(Run(), kEndOfEvent);
  EXPECT_EQ(g_trace, "dd|");
  // Record 3 is the inner do-while. Its flags byte lies in the script itself, so after the loop
  // 0x20 must be set and 0x40 clear, or the next entry would test the condition first.
  uint32_t inner = script_->Offset(3);
  EXPECT_EQ(script_->data()[inner + 1] & 0x60, 0x20);  // reset for the next entry
}

TEST_F(Interpreter, DisplayMessageYesNoBlock) {
  // 1 is Yes and enters the block; 3 is No and skips to its End Block.
  for (int answer : {1, 3}) {
    Load({Message(0x03), Mark("yes"), EndBlock(false), Mark("-end")});
    g_answers = {answer};
    EXPECT_EQ(Run(), kEndOfEvent);
    EXPECT_EQ(g_trace, answer == 1 ? "yes-end" : "-end");
  }
  Load({Message(0x00), Mark("after")});
  // 2 is Cancel. On a message without a block it aborts the run before the next record.
  g_answers = {2};
  EXPECT_EQ(Run(), kAbort);
  EXPECT_EQ(g_trace, "");
}

TEST_F(Interpreter, DisplayMessageWithElse) {
  for (int answer : {1, 3}) {
    Load({Message(0x03), Mark("yes"), Else(), Mark("no"), EndBlock(false), Mark("-end")});
    g_answers = {answer};
    EXPECT_EQ(Run(), kEndOfEvent);
    EXPECT_EQ(g_trace, answer == 1 ? "yes-end" : "no-end");
  }
}

// Every kind of block opener nests inside a skipped If: its Else and End
// must not close the outer block.
TEST_F(Interpreter, SkippingNestsEveryBlockOpener) {
  // Builds a 0x09 record: flags and five zero bytes. Bit 0x02 opens a block, so flags 0x02 and
  // 0x03 nest while 0x01 does not.
  auto call = [](uint8_t flags) {
    Bytes b{0x09, flags};
    for (int i = 0; i < 5; ++i) b.push_back(0);
    return b;
  };
  struct Case {
    const char* what;
    Bytes opener;
  } cases[] = {
      {"If", If("X", 0, "y")},
      {"While", While("X", 0, "y")},
      {"Yes/No message", Message(0x01)},
      {"If-form call", call(0x02)},
      {"While-form call", call(0x03)},
  };
  for (const Case& c : cases) {
    // The outer If never holds, so nothing up to its own Else may run. An opener that is not
    // counted would let inner-else or inner-end into the trace.
    Load({If("X", 0, "never"), c.opener, Mark("in"), Else(), Mark("inner-else"), EndBlock(false),
          Mark("inner-end"), Else(), Mark("outer-else"), EndBlock(false), Mark("-end")});
    EXPECT_EQ(Run(), kEndOfEvent) << c.what;
    EXPECT_EQ(g_trace, "outer-else-end") << c.what;
  }
  // Messages and calls that open no block do not count.
  for (const Bytes& plain : {Message(0x00), call(0x01)}) {
    Load({If("X", 0, "never"), plain, Mark("in"), Else(), Mark("else"), EndBlock(false), Mark("-end")});
    EXPECT_EQ(Run(), kEndOfEvent);
    EXPECT_EQ(g_trace, "else-end");
  }
}

TEST_F(Interpreter, DisplayMessageUsesChosenLanguageStrings) {
  std::string seen;
  Bytes rec{0x03, 0x00};
  // The strings are grouped by language: title and text of language 0, then those of language 1.
  // The interpreter has to pass two strings to reach t1.
  for (const char* s : {"t0", "x0", "t1", "x1"}) engine_test::PutString(&rec, s);
  Load({rec}, 2);
  // Set after Load, which loads the header and with it the chosen language.
  g_header.chosenLanguage = 1;
  // Static, so that the lambda can reach it without a capture and still serve as a plain function.
  static std::string shown;
  CoreSystem s = {};
  s.showMessage = [](uint8_t, const char* t, const char* x) {
    shown = std::string(t) + "/" + x;
    return 1;
  };
  SetCoreSystem(&s);
  EXPECT_EQ(Run(), kEndOfEvent);
  EXPECT_EQ(shown, "t1/x1");
}

TEST_F(Interpreter, EndOfScriptAfterLastEndBlock) {
  // The skip ends behind the last record, where the end mark closes the event normally.
  Load({If("X", 0, "nope"), Mark("no"), EndBlock(false)});
  EXPECT_EQ(Run(), kEndOfEvent);
  EXPECT_EQ(g_trace, "");
  Load({Mark("a"), EndOfEvent(), Mark("b")});
  EXPECT_EQ(Run(), kEndOfEvent);
  EXPECT_EQ(g_trace, "a");
}

TEST_F(Interpreter, SkippingReachesEndMark) {
  // With no End Block to find, the skip stops at the end mark; this counts as a normal end, not as
  // a corrupt script.
  Load({If("X", 0, "nope"), Mark("never")});  // no End Block
  EXPECT_EQ(Run(), kEndOfEvent);
  EXPECT_EQ(g_trace, "");
}

TEST_F(Interpreter, FillerRunInOneStep) {
  // The 5120 filler bytes are passed as one record, so Offset(2) is the start of the b marker.
  Load({Mark("a"), Bytes(5120, 0x1B), Mark("b"), Bytes{0x1B}, Mark("c")});
  EXPECT_EQ(RunScriptStep(), kContinue);  // stops behind the run
  EXPECT_EQ(g_trace, "a");
  EXPECT_EQ(ScriptOffset(g_ip), script_->Offset(2));
  // One step may run several records: this one runs b, passes the lone filler, runs c and reaches
  // the end mark.
  EXPECT_EQ(RunScriptStep(), kEndOfEvent);  // single filler passed in-line
  EXPECT_EQ(g_trace, "abc");
}

TEST_F(Interpreter, CorruptScripts) {
  struct Case {
    const char* what;
    std::vector<Bytes> records;
  } cases[] = {
      {"invalid opcode", {Mark("a"), Bytes{0x01}}},
      {"opcode above 0x23", {Bytes{0x24}}},
      {"negative opcode", {Bytes{0x90}}},
      {"string past end", {Bytes{0x1C, 'x'}}},
      {"invalid record inside a skipped block", {If("X", 0, "n"), Bytes{0x0E}, EndBlock(false)}},
      {"End Block of a loop without a loop", {EndBlock(true)}},
      {"ElseIf cut at the end, reached by skipping", {If("X", 0, "n"), Mark("a"), Bytes{0x23, 0x00, 'A'}}},
  };
  for (const Case& c : cases) {
    Load(c.records);
    EXPECT_EQ(Run(), kAbort) << c.what;
    // ASSERT leaves the test here when no error was recorded, so g_errors[0] is not read from an
    // empty vector.
    ASSERT_EQ(g_errors.size(), 1u) << c.what;
    EXPECT_EQ(g_errors[0], "M0.7") << c.what;
  }
}

TEST_F(Interpreter, MoreThan32OpenLoopsIsCorrupt) {
  std::vector<Bytes> records;
  // X is unset and so differs from "never": each While holds and opens one more loop.
  for (int i = 0; i < 33; ++i) records.push_back(While("X", 1, "never"));
  records.push_back(Mark("deep"));
  for (int i = 0; i < 33; ++i) records.push_back(EndBlock(true));
  Load(records);
  EXPECT_EQ(Run(), kAbort);
  // The 33rd loop is refused before it is entered, so the depth stays at 32.
  EXPECT_EQ(g_blocks.depth, 32);
  EXPECT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_trace, "");
  // Dropping one While and one End Block leaves 32 matched pairs.
  records.erase(records.begin());
  records.pop_back();
  Load(records);  // 32 nest fine; the innermost body loops until X changes
  // Setting X to "never" makes every loop condition false, so each loop ends when its End Block is
  // reached.
  RegisterRecordExecutor(0x1C, [] {
    SetVariable("X", "never");
    // The cast makes the lambda return int, as an executor does, instead of the enum type.
    return static_cast<int>(kContinue);
  });
  EXPECT_EQ(Run(), kEndOfEvent);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(Interpreter, UnregisteredExecutorFailsLoudly) {
  Load({Blank(0x0A, 1), Mark("after")});
  EXPECT_EQ(Run(), kAbort);
  ASSERT_EQ(g_errors.size(), 1u);
  // The error text must name the opcode that has no executor.
  EXPECT_NE(g_errors[0].find("0x0A"), std::string::npos);
  // Registration is refused for 0x0C, which the interpreter handles itself, for the invalid opcode
  // 0x01 and for the end mark 0x3F.
  EXPECT_FALSE(RegisterRecordExecutor(0x0C, TraceExecutor));
  EXPECT_FALSE(RegisterRecordExecutor(0x01, TraceExecutor));
  EXPECT_FALSE(RegisterRecordExecutor(0x3F, TraceExecutor));
}

TEST_F(Interpreter, ExecutorResultRules) {
  // Which result stops the run depends on the opcode: -2 aborts after 0x00 but not after 0x15, and
  // -1 from 0x07 still reaches the normal end.
  struct Case {
    uint8_t op;
    int result;
    int expected;
  } cases[] = {
      {0x00, -2, kAbort},        {0x07, -1, kEndOfEvent}, {0x0A, 1, kAbort},
      {0x14, 1, kAbort},         {0x15, -2, kEndOfEvent},  // ignored: runs on
      {0x0A, 0, kEndOfEvent},
  };
  static int result;
  for (const Case& c : cases) {
    Load({Blank(c.op, 1), Mark("after")});
    result = c.result;
    RegisterRecordExecutor(c.op, [] { return result; });
    EXPECT_EQ(Run(), c.expected) << int(c.op) << " " << c.result;
  }
}

TEST_F(Interpreter, TestModeSkipsSystemRecords) {
  static int calls;
  // calls is how often the executor must run in mode 1. For 0x0B the byte after the opcode
  // decides: 0x00 is skipped, 0x01 runs.
  struct Case {
    Bytes record;
    int calls;
  } cases[] = {
      {Blank(0x05, 1), 0}, {Blank(0x11, 1), 0}, {Blank(0x1D, 1), 0}, {Bytes{0x0B, 0x00, 0}, 0},
      {Bytes{0x0B, 0x01, 0}, 1}, {Blank(0x07, 1), 1}, {Blank(0x1E, 1), 1},
  };
  for (const Case& c : cases) {
    Load({c.record});
    // Mode 1 is the test mode. A skipped record must still be passed, so the run ends normally
    // either way.
    g_interp.runMode = 1;
    calls = 0;
    RegisterRecordExecutor(c.record[0], [] {
      ++calls;
      return static_cast<int>(kContinue);
    });
    EXPECT_EQ(Run(), kEndOfEvent);
    EXPECT_EQ(calls, c.calls) << int(c.record[0]);
  }
}

TEST_F(Interpreter, CancelAndErrorStopBeforeNextRecord) {
  static int32_t cancel;
  static uint8_t error;
  Load({Mark("a"), Mark("b")});
  cancel = 0;
  error = 0;
  // The interpreter watches both values through these pointers. The first marker raises cancel,
  // and the run stops before the second although the executor returned kContinue.
  g_interp.cancelRequested = &cancel;
  g_interp.errorCode = &error;
  RegisterRecordExecutor(0x1C, [] {
    g_trace += "a";
    cancel = 1;
    return static_cast<int>(kContinue);
  });
  EXPECT_EQ(Run(), kAbort);
  EXPECT_EQ(g_trace, "a");
}

TEST_F(Interpreter, EventsRunAtMostOnce) {
  static int32_t cancel;
  static uint8_t error;
  // Records: main event "a" and a registry record; exit event "x" and the
  // record; cancel event "c" and the record. The registry record fails
  // except on its first run when the main event is to succeed.
  auto abortRecord = Blank(0x0A, 1);
  std::vector<Bytes> records = {Mark("a"), abortRecord, EndOfEvent(),
                                Mark("x"), abortRecord, EndOfEvent(),
                                Mark("c"), abortRecord, EndOfEvent()};
  struct Case {
    bool mainFails;
    int expected;
    const char* trace;
    bool errorKept;
  } cases[] = {{true, kAbort, "ac", true}, {false, kAbort, "ax", false}};
  for (const Case& c : cases) {
    Load(records);
    static bool fail;
    fail = c.mainFails;
    cancel = 0;
    error = 0;
    g_interp.cancelRequested = &cancel;
    g_interp.errorCode = &error;
    // With mainFails set, the main event fails, the cancel event runs c and fails as well, and it
    // is not started again: "ac". Otherwise the first call succeeds and arms the failure; the exit
    // event then fails after x, and the cancel event does not follow: "ax".
    RegisterRecordExecutor(0x0A, [] {
      if (fail) {
        error = 9;  // a package error in the main event
        return 1;
      }
      fail = true;
      return 0;
    });
    // Record 3 starts the exit event and record 6 the cancel event.
    int r = RunScriptEvents(script_->Offset(3), script_->Offset(6));
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(g_trace, c.trace);
    if (c.errorKept) {
      EXPECT_EQ(error, 9);  // the saved error byte is put back
    }
  }
}

TEST_F(Interpreter, CancelEventSucceedingStillFails) {
  static int32_t cancel;
  Load({Mark("a"), Blank(0x0A, 1), EndOfEvent(), Mark("c"), EndOfEvent()});
  cancel = 0;
  g_interp.cancelRequested = &cancel;
  // The executor reports success, so it is the cancel flag alone that ends the main event.
  RegisterRecordExecutor(0x0A, [] {
    cancel = 1;  // the user cancels
    return 0;
  });
  // An offset of 0 means that there is no such event. c can run only because the flag is cleared
  // first, and the result stays kAbort even though the cancel event succeeds.
  EXPECT_EQ(RunScriptEvents(0, script_->Offset(3)), kAbort);
  EXPECT_EQ(g_trace, "ac");
  EXPECT_EQ(cancel, 0);  // the event left it clear
  // Without a cancel event the run ends failed, nothing else runs.
  Load({Mark("a"), Blank(0x0A, 1), EndOfEvent(), Mark("c"), EndOfEvent()});
  cancel = 0;
  g_interp.cancelRequested = &cancel;
  RegisterRecordExecutor(0x0A, [] { return 1; });
  EXPECT_EQ(RunScriptEvents(0, 0), kAbort);
  EXPECT_EQ(g_trace, "a");
  // A normal end runs the exit event and ends normally.
  Load({Mark("a"), EndOfEvent(), Mark("x"), EndOfEvent()});
  EXPECT_EQ(RunScriptEvents(script_->Offset(2), 0), kEndOfEvent);
  EXPECT_EQ(g_trace, "ax");
}

TEST_F(Interpreter, SingleStepPausesBeforeEveryRecord) {
  static int pauses;
  Load({Mark("a"), Mark("b"), Mark("c")});
  CoreSystem s = {};
  // Stands in for the remote side: each call leaves a bar in the trace and lifts the pause.
  // Without that the interpreter would go on waiting.
  s.pumpMessages = [] {
    ++pauses;
    g_trace += "|";
    g_remote.paused = false;  // the remote side says go
  };
  SetCoreSystem(&s);
  pauses = 0;
  g_remote.enabled = true;
  g_remote.hasBreakpoints = true;
  // -1 in the first entry pauses before every record.
  g_remote.breakpoints[0] = -1;
  EXPECT_EQ(Run(), kEndOfEvent);
  EXPECT_EQ(g_trace, "|a|b|c|");  // the end mark is a record too
  // A breakpoint list pauses only at its offsets.
  Load({Mark("a"), Mark("b"), Mark("c")});
  // Load has installed its own services, so the pumping stub has to be set again.
  SetCoreSystem(&s);
  g_remote.enabled = true;
  g_remote.hasBreakpoints = true;
  // Only the offset of the b marker is hit, so a single bar appears in front of b; the entry -5
  // causes no pause.
  g_remote.breakpoints[0] = static_cast<int32_t>(script_->Offset(1));
  g_remote.breakpoints[1] = -5;
  EXPECT_EQ(Run(), kEndOfEvent);
  EXPECT_EQ(g_trace, "a|bc");
}

}  // namespace
