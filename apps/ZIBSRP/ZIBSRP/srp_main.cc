// ZIBSRP.EXE: sends one stage report and ends with exit code 0, whatever
// happened. It has no window and shows nothing.
#include <windows.h>

#include "apps/ZIBSRP/ZIBSRP/autodial.h"
#include "apps/ZIBSRP/ZIBSRP/report_stage.h"
#include "apps/ZIBSRP/ZIBSRP/stage_report.h"

namespace zibsrp {

int SrpMain(const char* arguments) {
  InstallFaultFilter();
  if (arguments == nullptr || *arguments == '\0') return 0;
  StageReport report;
  if (!ParseStageReport(arguments, &report)) return 0;
  ReportStage(report.stage, report.version, report.param.c_str());
  return 0;
}

}  // namespace zibsrp

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
  return zibsrp::SrpMain(arguments);
}
