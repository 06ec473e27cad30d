/*
 * Checks how a restart request becomes a question and then an action. PlanRestart says whether the
 * user is asked and whether the silent flag is cleared; DecideRestart takes the same inputs with
 * the answer and yields a restart code or a program to run. The table drives both for each row,
 * and the tests after it cover command lengths and a missing COMSPEC.
 */
#include "engine/kest/logic/restart_decision.h"

#include <gtest/gtest.h>

#include <string>

namespace kest {
namespace {

struct RestartCase {
  const char* restart;
  bool batch;
  bool silent;
  bool bit29;
  // Has no effect in the rows with silent and bit29 both set: they carry false here and still
  // restart or run the batch.
  bool answerOk;
  // expected
  bool ask;
  bool clearSilent;
  // 0x43 and 0x42 appear only for S and W without a pending batch; with one, S also gives 1 and
  // the batch program runs instead.
  int32_t code;
  const char* program;
  const char* arguments;
  // True where a pending batch is not run: after Cancel, or with I.
  bool forgetBatch;
};

class RestartTable : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartTable, Decides) {
  const RestartCase& c = GetParam();
  RestartInputs in;
  in.restart = c.restart;
  in.pendingBatch = c.batch;
  in.silent = c.silent;
  in.silentStaysSilent = c.bit29;
  in.windowsDir = "C:\\WINDOWS";
  in.comspec = "C:\\WINDOWS\\COMMAND.COM";
  RestartQuestion q = PlanRestart(in);
  // Many rows share the same restart text, so the label spells out all five inputs.
  std::string label = std::string("R=") + c.restart + " batch=" + std::to_string(c.batch) +
                      " silent=" + std::to_string(c.silent) + " bit29=" +
                      std::to_string(c.bit29) + " ok=" + std::to_string(c.answerOk);
  EXPECT_EQ(q.ask, c.ask) << label;
  EXPECT_EQ(q.clearSilent, c.clearSilent) << label;
  RestartResult r;
  // Gets the inputs unchanged, with silent still set even where the plan clears it. DecideRestart
  // must therefore work out for itself that the answer counts in such a row.
  DecideRestart(in, c.answerOk, &r);
  EXPECT_EQ(r.restartCode, c.code) << label;
  EXPECT_STREQ(r.runProgram.c_str(), c.program) << label;
  EXPECT_STREQ(r.runArguments.c_str(), c.arguments) << label;
  EXPECT_EQ(r.forgetBatch, c.forgetBatch) << label;
  EXPECT_FALSE(r.refused) << label;
}

constexpr const char* kCom = "C:\\WINDOWS\\COMMAND.COM";
// Depends on windowsDir as set in the test body. A command after E is appended with a blank, as in
// the Eprog.exe row.
constexpr const char* kBatch = "/C C:\\WINDOWS\\_MSRSTRT.EXE";

INSTANTIATE_TEST_SUITE_P(
    Engine, RestartTable,
    ::testing::Values(
        // Nothing asked for.
        RestartCase{"", false, false, false, true, false, false, 1, "", "", false},
        RestartCase{"X", false, false, false, true, false, false, 1, "", "", false},
        // S and W: asked; OK restarts, Cancel does not.
        RestartCase{"S", false, false, false, true, true, false, 0x43, "", "", false},
        RestartCase{"S", false, false, false, false, true, false, 1, "", "", false},
        RestartCase{"W", false, false, false, true, true, false, 0x42, "", "", false},
        RestartCase{"w", false, false, false, false, true, false, 1, "", "", false},
        // Silent without bit 29: the silent flag is cleared and the user answers.
        RestartCase{"S", false, true, false, false, true, true, 1, "", "", false},
        RestartCase{"S", false, true, false, true, true, true, 0x43, "", "", false},
        // Silent with bit 29: stays silent, the silent dialog answers OK.
        RestartCase{"S", false, true, true, false, true, false, 0x43, "", "", false},
        RestartCase{"W", false, true, true, false, true, false, 0x42, "", "", false},
        // A pending batch restart: OK runs the restart program through COMSPEC.
        RestartCase{"", true, false, false, true, true, false, 1, kCom, kBatch, false},
        RestartCase{"", true, false, false, false, true, false, 1, "", "", true},
        RestartCase{"S", true, false, false, true, true, false, 1, kCom, kBatch, false},
        RestartCase{"Eprog.exe", true, false, false, true, true, false, 1, kCom,
                    "/C C:\\WINDOWS\\_MSRSTRT.EXE prog.exe", false},
        RestartCase{"", true, true, false, true, true, true, 1, kCom, kBatch, false},
        RestartCase{"", true, true, true, false, true, false, 1, kCom, kBatch, false},
        // I: no question even with a pending batch restart.
        RestartCase{"I", true, false, false, true, false, false, 1, "", "", true},
        RestartCase{"I", false, true, false, true, false, false, 1, "", "", false},
        // E without a batch restart: run the command, no question.
        RestartCase{"E  C:\\app.exe /q", false, false, false, false, false, false, 1, kCom,
                    "/C C:\\app.exe /q", false},
        RestartCase{"E", false, true, false, false, false, false, 1, kCom, "/C ", false}));

TEST(RestartDecision, OverlongCommandIsRefusedNotCut) {
  RestartInputs in;
  // "/C " and 130 characters make 133, more than the 127 that fit.
  std::string r = "E" + std::string(130, 'p');
  in.restart = r.c_str();
  in.comspec = "C:\\COMMAND.COM";
  RestartResult out;
  DecideRestart(in, true, &out);
  EXPECT_TRUE(out.refused);
  // Program and arguments are both empty after a refusal, so no half-built command is left to run.
  EXPECT_TRUE(out.runProgram.empty());
  EXPECT_TRUE(out.runArguments.empty());
  // 124 characters after "/C " fill the buffer exactly and still run.
  std::string fits = "E" + std::string(124, 'p');
  in.restart = fits.c_str();
  // A fresh result for each call keeps values of the previous one out of the checks.
  RestartResult ok;
  DecideRestart(in, true, &ok);
  EXPECT_FALSE(ok.refused);
  // 3 + 124 = 127, the longest text accepted.
  EXPECT_EQ(ok.runArguments.length(), 127u);
  // A COMSPEC that does not fit is refused too.
  std::string longCom(200, 'c');
  // The restart text still fits, so only COMSPEC causes this refusal; the arguments are emptied
  // all the same.
  in.comspec = longCom.c_str();
  RestartResult bad;
  DecideRestart(in, true, &bad);
  EXPECT_TRUE(bad.refused);
  EXPECT_TRUE(bad.runArguments.empty());
}

TEST(RestartDecision, WithoutComspecNothingRuns) {
  // With comspec left at its default, the command after E has no interpreter to run it, and
  // runProgram stays empty.
  RestartInputs in;
  in.restart = "Eapp.exe";
  RestartResult out;
  DecideRestart(in, true, &out);
  EXPECT_TRUE(out.runProgram.empty());
}

}  // namespace
}  // namespace kest
