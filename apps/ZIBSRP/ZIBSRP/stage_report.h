// The reporter's command line: "STPARAM=<stage> <version>[ PARAM=<text>]"
// read at fixed positions, as the setup script writes it.
#ifndef ZIBSRP_STAGE_REPORT_H_
#define ZIBSRP_STAGE_REPORT_H_

#include <stdint.h>

#include "common/bounded_string.h"

namespace zibsrp {

// The command line is read from a 260-byte buffer; a longer one is cut.
constexpr uint32_t kCommandLineSize = 260;

struct StageReport {
  int32_t stage;                                    // one digit, negative after a "-"
  int32_t version;                                  // the script's internal version ("518")
  bounded::BoundedString<kCommandLineSize> param;  // after "PARAM=", blanks kept
};

// False when the keyword (exact case), the stage digit or the version digit
// is missing; nothing is sent then.
bool ParseStageReport(const char* arguments, StageReport* report);

}  // namespace zibsrp

#endif  // ZIBSRP_STAGE_REPORT_H_
