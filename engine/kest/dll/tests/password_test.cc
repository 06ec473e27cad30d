// The installation-password prompt: a wrong entry brings message 34 and the
// prompt again, the right one goes on, Cancel asks before it aborts.
#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "engine/core/install_password.h"
#include "engine/core/script_format.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/logic/message_style.h"
#include "test_context.h"

namespace {

constexpr int kEdit = 1004;  // the path dialog's password edit

class PasswordPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    engine::MakePasswordForm("Secret", salt, engine::g_header.installPassword);
    t_.SetMessage(kest::kMsgPassword, "Password");
    t_.SetMessage(kest::kMsgWrongPassword, "The password is not correct.");
    t_.UseMessageTable(true);
    kest::seam::SetVariable("CMDLINE", "");  // slot 0 comes first, as in a run
    kest::seam::SetVariable("PASSWORD", "");
  }
  void TearDown() override {
    engine::g_header.installPassword[0] = 0;
    kest::seam::ReleaseRecordResources();
  }
  TestContext t_;
};

TEST_F(PasswordPrompt, WrongThenRightGoesOn) {
  DialogDriver driver({{"Password", 1, kEdit, "wrong"},
                       {"Error", 1},
                       {"Password", 1, kEdit, "SECRET"}});  // case does not count
  EXPECT_EQ(kest::seam::AskInstallPassword(0x80), 0);
  const auto& seen = driver.Join();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].text, "The password is not correct.");
  char value[64];
  kest::seam::GetVariable("PASSWORD", value, sizeof value);
  EXPECT_STREQ(value, "SECRET");
  // Known now: the next protected item asks nothing.
  EXPECT_EQ(kest::seam::AskInstallPassword(0x80), 0);
}

TEST_F(PasswordPrompt, CancelConfirmedAbortsAndUnprotectedItemsPass) {
  EXPECT_EQ(kest::seam::AskInstallPassword(0x00), 0);
  DialogDriver driver({{"Password", 2}, {"Install", 3}});
  EXPECT_EQ(kest::seam::AskInstallPassword(0x84), 1);
  driver.Join();  // the last box can close before the driver has counted it
  EXPECT_TRUE(driver.AllAnswered());
  t_.ctx().silent = 1;  // nobody to ask: refused
  EXPECT_EQ(kest::seam::AskInstallPassword(0x80), 1);
}

}  // namespace
