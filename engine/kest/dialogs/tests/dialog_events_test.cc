// Event scripts on a fake dialog: branches, loops, blocks opened by
// messages, calls and browsing, the 32-deep While stack, and scripts that
// cannot be stepped. Scripts are written in the compiler's source form.
#include "engine/kest/dialogs/dialog_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/variables.h"
#include "tools/dialogc/compiler.h"

namespace kest {
namespace dialogs {
namespace {

// Runs event scripts against a fake dialog and checks what they do and in which order. The fixture
// compiles source lines to bytes with Script and steps them with Run; a test then compares the
// stop code and the fake's log with what it expects. The fake answers messages and calls from
// fields set beforehand, so branches and loops are steered without a window. Variables live apart
// from it, in the table SetUp makes active. Log and variables last for a whole test, so a test
// that runs several scripts must clear or reset what the next one depends on.
class FakeDialog : public EventHost {
 public:
  std::vector<std::string> log;
  // Taken from the front, one per message. In the cases below 1 runs a message's block, 2 cancels
  // the script and 3 skips the block.
  std::vector<int> answers;  // message answers in turn (default 1)
  int32_t builtinResult = 1, dllResult = 0;
  // dllTrueCalls counts down: that many calls return 1 and later ones return dllResult, which lets
  // a While over a call come to an end.
  int dllCalls = 0, dllTrueCalls = 0;
  bool dllFails = false;
  bool cancelled = false;

  // Logs the control before the mode, the reverse of the script source: "Enable mode=0 control=1"
  // becomes "enable 1 0".
  void EnableControl(int index, uint8_t mode) override {
    log.push_back("enable " + std::to_string(index) + " " + std::to_string(mode));
  }
  void FocusControl(int index) override { log.push_back("focus " + std::to_string(index)); }
  void SetControlText(int index, const char* text) override {
    log.push_back("text " + std::to_string(index) + " " + text);
  }
  void RefreshControl(int index) override { log.push_back("refresh " + std::to_string(index)); }
  int ShowMessage(uint8_t style, const char* title, const char* text) override {
    log.push_back("message " + std::to_string(style) + " " + title + " " + text);
    if (answers.empty()) return 1;
    int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  void RequestCancel() override { cancelled = true; }
  int32_t CallBuiltin(int number, const char* parameter) override {
    // Fields arrive separated by 0x7F. The copy turns that into '|' so that expected logs are
    // readable, and the split below relies on it.
    std::string p(parameter);
    for (char& c : p)
      if (c == '\x7F') c = '|';
    log.push_back("f" + std::to_string(number) + " " + p);
    // This call has a real effect, since a loop can only end if its condition changes. For "0|N|a"
    // a is 1 and b is 3, so N is set to "a". It returns 1 whatever builtinResult holds.
    if (number == 16) {
      // flags|NAME|value
      size_t a = p.find('|'), b = p.find('|', a + 1);
      engine::SetVariable(p.substr(a + 1, b - a - 1).c_str(), p.substr(b + 1).c_str());
      return 1;
    }
    return builtinResult;
  }
  int32_t CallDll(const uint8_t*, uint32_t, bool* failed) override {
    ++dllCalls;
    log.push_back("dll");
    *failed = dllFails;
    if (dllTrueCalls > 0) {
      --dllTrueCalls;
      return 1;
    }
    return dllResult;
  }
  void SystemInfo(const uint8_t*, uint32_t) override { log.push_back("sysinfo"); }
};

class DialogEvents : public ::testing::Test {
 protected:
  // The table must exist before its raw pointer is made active. A new one for each test keeps
  // variables from leaking between tests.
  void SetUp() override {
    table_.reset(new engine::VariableTable());
    engine::UseVariableTable(table_.get());
  }
  std::vector<uint8_t> Script(const std::vector<std::string>& lines, int languages = 1) {
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value. After a compile error the test is marked failed but still goes on with
    // whatever bytes there are.
    EXPECT_TRUE(dialogc::CompileEventLines(lines, languages, &bytes, &error)) << error;
    return bytes;
  }
  // L must be the language count the script was compiled with, because texts are stored once per
  // language and operation lengths depend on it. chosen counts from 0.
  EventStop Run(const std::vector<uint8_t>& s, const char* event = "INIT", int L = 1, int chosen = 0) {
    return RunDialogEventScript(event, s.data(), static_cast<uint32_t>(s.size()), L, chosen, &fake_);
  }
  std::string Var(const char* name) {
    char v[256];
    engine::GetVariable(name, v, sizeof v);
    return v;
  }
  std::unique_ptr<engine::VariableTable> table_;
  FakeDialog fake_;
};

TEST_F(DialogEvents, EveryEventSetsItsNameEvenWithoutAScript) {
  EXPECT_EQ(kEventsDone, RunDialogEventScript("VERIFY", nullptr, 0, 1, 0, &fake_));
  EXPECT_EQ("VERIFY", Var("DLG_EVENT_TYPE"));
  EXPECT_TRUE(fake_.log.empty());
}

TEST_F(DialogEvents, ExactlyOneBranchRuns) {
  // "Named" matches no condition and so reaches Else. The Focus after End shows that stepping
  // resumes behind the whole chain, whichever branch ran.
  auto s = Script({"If DLG_EVENT_TYPE eq \"INIT\"", "Enable mode=0 control=1",
                   "ElseIf DLG_EVENT_TYPE eq \"UPDATE\"", "Enable mode=1 control=2",
                   "ElseIf DLG_EVENT_TYPE eq \"VERIFY\"", "Enable mode=2 control=3", "Else",
                   "Focus control=4", "End", "Focus control=9"});
  struct Case {
    const char* event;
    std::vector<std::string> want;
  } cases[] = {
      {"INIT", {"enable 1 0", "focus 9"}},
      {"UPDATE", {"enable 2 1", "focus 9"}},
      {"VERIFY", {"enable 3 2", "focus 9"}},
      {"Named", {"focus 4", "focus 9"}},
  };
  for (const Case& c : cases) {
    fake_.log.clear();
    EXPECT_EQ(kEventsDone, Run(s, c.event));
    EXPECT_EQ(c.want, fake_.log) << c.event;
  }
}

TEST_F(DialogEvents, WhileLoops) {
  auto counter = Script({"If N ne \"aaa\" while",
                         "SetVariable flags=0 fields=\"N\x7F%N%a\" refresh=\"0 2\"", "End",
                         "Focus control=7"});
  // N starts unset and grows to "a", "aa" and "aaa", where the condition fails: three passes,
  // hence three refreshes of control 2.
  EXPECT_EQ(kEventsDone, Run(counter));
  EXPECT_EQ("aaa", Var("N"));
  EXPECT_EQ(3, std::count(fake_.log.begin(), fake_.log.end(), "refresh 2"));
  EXPECT_EQ("focus 7", fake_.log.back());

  // False at once: nothing; with do: the body once before the first test.
  fake_.log.clear();
  // Relies on N still being "aaa" from the loop above, so the condition is false from the start.
  auto once = Script({"If N ne \"aaa\" while", "Focus control=1", "End"});
  EXPECT_EQ(kEventsDone, Run(once));
  EXPECT_TRUE(fake_.log.empty());
  auto doOnce = Script({"If N ne \"aaa\" while do", "Focus control=1", "End"});
  EXPECT_EQ(kEventsDone, Run(doOnce));
  EXPECT_EQ(std::vector<std::string>{"focus 1"}, fake_.log);
  // The bytes stay as they were: a second run does the same.
  fake_.log.clear();
  EXPECT_EQ(kEventsDone, Run(doOnce));
  EXPECT_EQ(std::vector<std::string>{"focus 1"}, fake_.log);
}

TEST_F(DialogEvents, WhileStackHolds32) {
  engine::SetVariable("X", "1");
  for (int n : {32, 33}) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back("If X eq \"1\" while");
    // The literal is split because a hex escape takes in as many hex digits as follow: "\x7F0"
    // would be read as one character. With X set to "0" in the innermost body, each enclosing
    // While fails its next test and the script can finish.
    lines.push_back("SetVariable flags=0 fields=\"X\x7F" "0\"");
    lines.push_back("Focus control=5");
    for (int i = 0; i < n; ++i) lines.push_back("End");
    fake_.log.clear();
    // The pass with 32 loops leaves X at "0", which would make the first While of the next pass
    // false.
    engine::SetVariable("X", "1");
    EventStop r = Run(Script(lines));
    if (n == 32) {
      EXPECT_EQ(kEventsDone, r);
      EXPECT_EQ("focus 5", fake_.log.back());
    } else {
      EXPECT_EQ(kEventsTooDeep, r);
      // The innermost body holds the SetVariable and the Focus, so an empty log proves that
      // neither was reached.
      EXPECT_TRUE(fake_.log.empty()) << "refused before its body";
    }
  }
}

TEST_F(DialogEvents, BlocksOfMessagesCallsAndBrowsing) {
  // builtin is the result of the numbered functions and dllTrue the number of true calls. With
  // dllTrue 2 the While form logs three calls and two bodies, the third call being the false one
  // that ends the loop. Forms that open no block, such as message style 2 or configuration code
  // 0x01, have no End in their lines.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<int> answers;
    int32_t builtin, dllTrue;
    EventStop want;
    std::vector<std::string> log;
    bool cancelled;
  } cases[] = {
      {"message No skips its block",
       {"Message style=3 title=\"T %DLG_EVENT_TYPE%\" text=\"x\"", "Focus control=1", "End",
        "Focus control=2"},
       {3}, 1, 0, kEventsDone, {"message 3 T INIT x", "focus 2"}, false},
      {"message Yes runs it",
       {"Message style=3 title=\"T\" text=\"x\"", "Focus control=1", "End"},
       {1}, 1, 0, kEventsDone, {"message 3 T x", "focus 1"}, false},
      {"message Cancel stops the script",
       {"Message style=2 title=\"T\" text=\"x\"", "Focus control=1"},
       {2}, 1, 0, kEventsCancelled, {"message 2 T x"}, true},
      {"browse with nothing chosen skips",
       {"Browse flags=3 fields=\"a\" languageFields=\"b\"", "Focus control=1", "End",
        "Focus control=2"},
       {}, 0, 0, kEventsDone, {"f35 3|a|b", "focus 2"}, false},
      {"configuration If false skips",
       {"IfConfig code=0x81 text=\"c\"", "Focus control=1", "Else", "Focus control=3", "End"},
       {}, 0, 0, kEventsDone, {"f12 129|c", "focus 3"}, false},
      {"configuration test form only tests",
       {"IfConfig code=0x01 text=\"c\"", "Focus control=1"},
       {}, 0, 0, kEventsDone, {"f12 1|c", "focus 1"}, false},
      {"call If form",
       {"CallDll flags=2 dll=\"x.dll\" function=\"F\" parameter=\"p\"", "Focus control=1", "End"},
       {}, 1, 0, kEventsDone, {"dll"}, false},
      {"call While form",
       {"CallDll flags=3 dll=\"x.dll\" function=\"F\" parameter=\"p\"", "Focus control=1", "End"},
       {}, 1, 2, kEventsDone, {"dll", "focus 1", "dll", "focus 1", "dll"}, false},
      {"call abort form",
       {"CallDll flags=1 dll=\"x.dll\" function=\"F\" parameter=\"p\"", "Focus control=1"},
       {}, 1, 1, kEventsCancelled, {"dll"}, true},
  };
  for (const Case& c : cases) {
    FakeDialog fresh;
    // Assigning a fresh fake clears the log, the counters and the cancelled flag, which would
    // otherwise carry over from the previous case.
    fake_ = fresh;
    fake_.answers = c.answers;
    fake_.builtinResult = c.builtin;
    fake_.dllTrueCalls = c.dllTrue;
    EXPECT_EQ(c.want, Run(Script(c.lines))) << c.what;
    EXPECT_EQ(c.log, fake_.log) << c.what;
    EXPECT_EQ(c.cancelled, fake_.cancelled) << c.what;
  }
}

// A function that cannot be called stops the script and cancels the run,
// whatever its ResultMode.
TEST_F(DialogEvents, CallThatCannotBeMadeCancels) {
  for (int mode = 0; mode < 4; ++mode) {
    FakeDialog fresh;
    fake_ = fresh;
    fake_.dllFails = true;
    std::string call = "CallDll flags=" + std::to_string(mode) +
                       " dll=\"x.dll\" function=\"F\" parameter=\"p\"";
    std::vector<std::string> lines = {call, "Focus control=1"};
    // Modes 2 and 3 open a block and need an End. The Focus behind it shows that a failed call is
    // not treated as a false result, which would only skip the block and go on to control 2.
    if (mode >= 2) lines.push_back("End");
    lines.push_back("Focus control=2");
    EXPECT_EQ(kEventsCancelled, Run(Script(lines))) << mode;
    EXPECT_EQ(std::vector<std::string>{"dll"}, fake_.log) << mode;
    EXPECT_TRUE(fake_.cancelled) << mode;
  }
}

TEST_F(DialogEvents, ChosenLanguageTexts) {
  // One text per language; chosen language 1 picks the second.
  auto s = Script({"SetText control=3 text={ \"one\" \"two\" }"}, 2);
  EXPECT_EQ(kEventsDone, Run(s, "INIT", 2, 1));
  EXPECT_EQ(std::vector<std::string>{"text 3 two"}, fake_.log);
}

TEST_F(DialogEvents, ScriptsThatCannotBeStepped) {
  // Stepping onto an unknown opcode is an error, but operations before it have already taken
  // effect. Meeting one while skipping a false block just ends the script, with kEventsDone.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    EventStop want;
    std::vector<std::string> log;
  } cases[] = {
      {"opcode 8", {"Focus control=1", "raw 08", "Focus control=2"}, kEventsBadOperation, {"focus 1"}},
      {"opcode 15", {"raw 0f"}, kEventsBadOperation, {}},
      {"opcode 200", {"raw c8"}, kEventsBadOperation, {}},
      // An If false whose block never ends: the skip runs into the end.
      {"skip to the end", {"raw 0200 4100 4200", "Focus control=1"}, kEventsDone, {}},
      {"a bad opcode while skipping", {"raw 0200 4100 4200 08", "Focus control=1"}, kEventsDone, {}},
  };
  for (const Case& c : cases) {
    fake_.log.clear();
    EXPECT_EQ(c.want, Run(Script(c.lines))) << c.what;
    EXPECT_EQ(c.log, fake_.log) << c.what;
  }
  // Cut short: no end opcode and an operation that passes the end.
  std::vector<uint8_t> cut = {kEventFocusControl, 0, 1, kEventIf, 0, 'A'};
  fake_.log.clear();
  // The Focus is complete and runs. The If lacks the end of its name and its whole value, so it is
  // refused before it is evaluated.
  EXPECT_EQ(kEventsBadOperation, Run(cut));
  EXPECT_EQ(std::vector<std::string>{"focus 1"}, fake_.log);
}

TEST(SkipEventBlock, StopsWhereTheBlockCloses) {
  std::vector<uint8_t> s;
  std::string error;
  ASSERT_TRUE(dialogc::CompileEventLines(
      {"If A eq \"1\"", "If B eq \"2\"", "Else", "End", "ElseIf C eq \"3\"", "Else", "End"}, 1, &s,
      &error));
  // The cursor goes in at the operation to skip from and comes out at the one that closes its
  // block. From the outer If, the nested If with its own Else and End is passed over as a unit, so
  // the first stop is the outer ElseIf.
  uint32_t cursor = 0;
  ASSERT_TRUE(SkipEventBlock(s.data(), static_cast<uint32_t>(s.size()), 1, &cursor));
  EXPECT_EQ(kEventElseIf, s[cursor]);
  ASSERT_TRUE(SkipEventBlock(s.data(), static_cast<uint32_t>(s.size()), 1, &cursor));
  EXPECT_EQ(kEventElse, s[cursor]);
  ASSERT_TRUE(SkipEventBlock(s.data(), static_cast<uint32_t>(s.size()), 1, &cursor));
  EXPECT_EQ(kEventEnd, s[cursor]);
  // Starting from the last End, no further operation closes a block, so the skip reports failure.
  EXPECT_FALSE(SkipEventBlock(s.data(), static_cast<uint32_t>(s.size()), 1, &cursor));
}

}  // namespace
}  // namespace dialogs
}  // namespace kest
