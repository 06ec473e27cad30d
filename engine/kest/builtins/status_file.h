// What the installation-status file says: "Success" only for a normal end
// that was not the start-of-run mark; else "Failed" with the reason.
#ifndef ENGINE_KEST_BUILTINS_STATUS_FILE_H_
#define ENGINE_KEST_BUILTINS_STATUS_FILE_H_

#include <stdint.h>

#include <string>

namespace kest {
namespace builtins {

struct StatusOutcome {
  std::string result;  // variable 6
  std::string reason;  // variable 7
  int32_t status;      // 1 success, 0 failure
};

// abnormalEnd: the mark written at the start of a run. result: the run's
// result (-1 a normal end). abortText: the run's error text. messages: the
// standard message of an index (1 aborted, 2 write error, 7 corrupt).
StatusOutcome DecideStatus(bool abnormalEnd, int32_t result, const std::string& abortText,
                           uint8_t errorCode, const char* (*messages)(int index));

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_STATUS_FILE_H_
