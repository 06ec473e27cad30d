/*
 * Sorts a run's end into success or failure; an abnormal end outranks the abort text, which
 * outranks a standard message.
 */
#include "engine/kest/builtins/status_file.h"

namespace kest {
namespace builtins {

StatusOutcome DecideStatus(bool abnormalEnd, int32_t result, const std::string& abortText,
                           uint8_t errorCode, const char* (*messages)(int index)) {
  StatusOutcome o;
  if (result == -1 && !abnormalEnd) {
    o.result = "Success";
    o.status = 1;
    return o;
  }
  o.result = "Failed";
  o.status = 0;
  if (abnormalEnd) {
    o.reason = "Installation terminated abnormally.";
  } else if (!abortText.empty()) {
    o.reason = abortText;
  } else {
    // Error code 0 asks for message 1, code 1 for 2, others for 7.
    const char* m = messages ? messages(errorCode == 0 ? 1 : errorCode == 1 ? 2 : 7) : nullptr;
    o.reason = m ? m : "";
  }
  return o;
}

}  // namespace builtins
}  // namespace kest
