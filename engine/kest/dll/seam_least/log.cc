// Least form of the install log: no log is kept.
#include "engine/kest/dll/core_seam.h"

namespace kest {
namespace seam {
bool OpenInstallLog() { return false; }
void WriteInstallLogLine(const char*) {}
void WriteInstallLogText(const char*) {}
int32_t InstallLogHandle() { return -1; }
bool InstallLogPaused() { return false; }
void CloseInstallLog() {}

}  // namespace seam
}  // namespace kest
