// One stage report: address, identifier, check value, dial-up guard, send.
#ifndef ZIBSRP_REPORT_STAGE_H_
#define ZIBSRP_REPORT_STAGE_H_

#include <stdint.h>

namespace zibsrp {

// Returns whether a transport reported the report as sent.
bool ReportStage(int32_t stage, int32_t version, const char* param);

}  // namespace zibsrp

#endif  // ZIBSRP_REPORT_STAGE_H_
