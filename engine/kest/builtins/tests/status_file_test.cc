/*
 * Runs DecideStatus over a table of run endings and compares result, reason and status number. The
 * rows fix an order of precedence: the abnormal flag beats everything, then -2 means failure, and
 * an abort text beats the error code. With -1 and no abnormal flag the run is a success, whatever
 * text or code is left over.
 */
#include "engine/kest/builtins/status_file.h"

#include <gtest/gtest.h>

namespace kest {
namespace builtins {
namespace {

// Error codes 0, 1 and 2 must ask for messages 1, 2 and 7; any other index yields "?" and fails
// the comparison.
const char* Message(int index) {
  switch (index) {
    case 1: return "Installation Aborted!";
    case 2: return "Could not write file!";
    case 7: return "Corrupt installation file!";
    default: return "?";
  }
}

TEST(StatusFile, Outcomes) {
  struct Case {
    bool abnormal;
    int32_t result;
    const char* abortText;
    uint8_t errorCode;
    const char *want, *reason;
    int32_t status;
  } cases[] = {
      {true, -1, "", 0, "Failed", "Installation terminated abnormally.", 0},  // start of run
      {false, -1, "", 0, "Success", "", 1},
      {false, -1, "ignored", 2, "Success", "", 1},
      {false, -2, "The user quit.", 0, "Failed", "The user quit.", 0},
      {false, -2, "", 0, "Failed", "Installation Aborted!", 0},
      {false, -2, "", 1, "Failed", "Could not write file!", 0},
      {false, -2, "", 2, "Failed", "Corrupt installation file!", 0},
      {true, -2, "text", 2, "Failed", "Installation terminated abnormally.", 0},
  };
  for (const Case& c : cases) {
    StatusOutcome o = DecideStatus(c.abnormal, c.result, c.abortText, c.errorCode, Message);
    EXPECT_EQ(o.result, c.want) << c.abnormal << c.result << c.abortText;
    EXPECT_EQ(o.reason, c.reason) << c.abnormal << c.result << c.abortText;
    EXPECT_EQ(o.status, c.status) << c.abnormal << c.result << c.abortText;
  }
}

}  // namespace
}  // namespace builtins
}  // namespace kest
