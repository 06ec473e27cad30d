// The message dialog, the quit confirmation and the progress dialog, driven
// from a second thread as a user would.
#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/logic/message_style.h"
#include "test_context.h"

namespace {

using kest::ShowMessage;

// Drives the engine's modal and modeless dialogs for real: the test thread calls the engine and
// blocks in its message loop while a DialogDriver on a second thread finds each dialog by title
// and clicks a control id. The driver must therefore exist before the call that opens the dialog,
// and Join must come before its records are read. A TestContext gives each case its own engine
// state.
struct StyleCase {
  int32_t style;
  std::vector<std::string> buttons;  // visible, left to right
  int click;
  int32_t result;
};

// In each row the result equals the id of the clicked button. Only one step is given to the
// driver, so a confirmation that opened unexpectedly would stay unanswered.
TEST(MessageDialog, ButtonsFollowTheStyle) {
  const StyleCase cases[] = {
      {2, {"OK"}, 1, 1},
      {3, {"Yes", "No"}, 3, 3},
      {1, {"Yes", "No", "Cancel"}, 3, 3},
      {0x41, {"Abort", "Retry", "Ignore"}, 2, 2},  // Ignore: no confirmation
      {0x80, {"OK", "Cancel"}, 2, 2},              // bit 7: no confirmation
  };
  for (const StyleCase& c : cases) {
    TestContext t;
    DialogDriver driver({{"Style Test", c.click}});
    int32_t r = ShowMessage(nullptr, "Some text", "Style Test", c.style);
    const auto& seen = driver.Join();
    // Stops the test before seen[0] is read when no dialog was recorded.
    ASSERT_EQ(seen.size(), 1u) << "style " << c.style;
    EXPECT_EQ(seen[0].buttonTexts, c.buttons) << "style " << c.style;
    EXPECT_EQ(seen[0].text, "Some text");
    EXPECT_EQ(r, c.result) << "style " << c.style;
  }
}

// Button 2 of the message opens the quit box. Resume (1) brings the message back, and Exit Setup
// (3) on the second round lets ShowMessage return 2, which makes four dialogs in all.
TEST(MessageDialog, CancelAsksOnceAndResumeShowsTheMessageAgain) {
  TestContext t;
  DialogDriver driver({{"Question", 2}, {"Install", 1}, {"Question", 2}, {"Install", 3}});
  int32_t r = ShowMessage(nullptr, "Go on?", "Question", 0);
  const auto& seen = driver.Join();
  ASSERT_TRUE(driver.AllAnswered());
  EXPECT_EQ(r, 2);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].text, "Are you sure you want to quit?");
  EXPECT_EQ(seen[1].buttonTexts, (std::vector<std::string>{"&Resume", "E&xit Setup"}));
}

TEST(MessageDialog, EmptyQuitTextCancelsAtOnceAndSilentShowsNothing) {
  {
    TestContext t;
    t.SetMessage(kest::kMsgQuitConfirm, "");
    t.UseMessageTable(true);
    DialogDriver driver({{"Question", 2}});
    EXPECT_EQ(ShowMessage(nullptr, "Go on?", "Question", 0), 2);
    EXPECT_EQ(driver.Join().size(), 1u);
    // No driver step is left here, so a box shown by this call would wait for an answer that never
    // comes.
    EXPECT_TRUE(kest::ConfirmCancel(nullptr));
  }
  {
    TestContext t;
    t.ctx().silent = 1;
    DWORD start = GetTickCount();
    // The silent run has no driver either: the answer 1 must come back without a dialog, and
    // within a second.
    EXPECT_EQ(ShowMessage(nullptr, "Go on?", "Question", 0), 1);
    EXPECT_LT(GetTickCount() - start, 1000u);
  }
}

TEST(MessageDialog, ErrorBoxKeepsTheRunsErrorText) {
  TestContext t;
  std::string longText(400, 'e');
  DialogDriver driver({{"Error", 1}});
  kest::ShowErrorMessage(longText.c_str());
  driver.Join();
  // Of 400 characters the first 255 are kept; a text that is too long is cut, not dropped.
  EXPECT_EQ(std::string(kest::g.errorText.c_str()), std::string(255, 'e'));
}

TEST(ProgressDialog, OpensAdvancesAndCancelAsksFirst) {
  TestContext t;
  t.ctx().headerFlags = 1u << 16;
  kest::OpenProgressDialog();
  ASSERT_NE(kest::g.progressDialog, nullptr);
  char caption[64];
  GetWindowTextA(kest::g.progressDialog, caption, sizeof caption);
  EXPECT_STREQ(caption, "Installing");
  // The main window is disabled while the progress dialog is open, and the end of the test checks
  // that closing enables it again.
  EXPECT_FALSE(IsWindowEnabled(kest::g.hwndMain));
  kest::SetStatusText("Copying file a.dll");
  char status[64];
  GetDlgItemTextA(kest::g.progressDialog, 3829, status, sizeof status);
  EXPECT_STREQ(status, "Copying file a.dll");

  // Without a script the maximum is 0 and taken as 1: any byte is all.
  UpdateScreen(0);
  EXPECT_EQ(kest::g.lastPercent, 0u);
  t.ctx().progressBytes = 5;
  UpdateScreen(1);
  // Five bytes of a maximum of 1 would be 500 percent, so this also checks the limit of 100.
  EXPECT_EQ(kest::g.lastPercent, 100u);

  {
    // Cancel on the progress dialog asks first: Resume leaves the run going,
    // Exit Setup cancels it.
    DialogDriver driver({{"Install", 1}});
    PostMessageA(kest::g.progressDialog, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), 0);
    // The dialog belongs to this thread, so the posted Cancel is handled only when UpdateScreen
    // pumps messages. Finished also turns true when the driver gives up, which ends the loop in a
    // failing test.
    while (!driver.Finished()) {
      UpdateScreen(0);
      Sleep(10);
    }
    driver.Join();
    EXPECT_EQ(t.ctx().cancelRequested, 0);
  }
  {
    DialogDriver driver({{"Install", 3}});
    PostMessageA(kest::g.progressDialog, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), 0);
    while (!driver.Finished()) {
      UpdateScreen(0);
      Sleep(10);
    }
    driver.Join();
    EXPECT_EQ(t.ctx().cancelRequested, 1);
  }
  kest::CloseProgressDialog();
  EXPECT_EQ(kest::g.progressDialog, nullptr);
  EXPECT_TRUE(IsWindowEnabled(kest::g.hwndMain));
}

TEST(ProgressDialog, SilentRunOpensNone) {
  TestContext t;
  t.ctx().silent = 1;
  kest::OpenProgressDialog();
  EXPECT_EQ(kest::g.progressDialog, nullptr);
}

}  // namespace
