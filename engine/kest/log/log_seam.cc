// The run's side of the install log: the temporary "QMG" log that start-up
// opens, and what the run's end and the extension calls read.
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/log/install_log.h"
#include "engine/kest/system/file_primitives.h"

namespace kest {
namespace seam {

bool OpenInstallLog() {
  char temp[256];
  if (!CreateTempFile(temp, "QMG")) return false;
  if (::kest::OpenInstallLog(temp)) return true;
  DeleteFileA(temp);
  return false;
}

void WriteInstallLogLine(const char* text) { WriteLogLine(text); }
void WriteInstallLogText(const char* text) { WriteLogText(text); }
int32_t InstallLogHandle() { return ::kest::InstallLogHandle(); }
bool InstallLogPaused() { return ::kest::InstallLogPaused(); }
void CloseInstallLog() { ::kest::CloseInstallLog(); }

}  // namespace seam
}  // namespace kest
