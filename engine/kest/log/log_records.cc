/*
 * Runs two script records against the install log: one adds text, the other pauses, resumes or
 * replaces the log. RegisterLogRecordExecutors hands both functions to the interpreter. Each reads
 * its operands behind the opcode byte at engine::g_ip and returns kContinue on every path, so a
 * log that cannot be written or opened does not stop the script.
 */
#include "engine/kest/log/log_records.h"

#include <windows.h>

#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/log/install_log.h"
#include "engine/kest/system/file_primitives.h"

namespace kest {
namespace {

enum LogControlMode : uint8_t { kResume = 0, kPause = 1 };

}  // namespace

int AddLogTextRecord() {
  const char* text = reinterpret_cast<const char*>(engine::g_ip + 1);
  if (g.runMode == kRunTest || !InstallLogWritable()) return engine::kContinue;
  char expanded[256];
  engine::ExpandVariables(expanded, text, sizeof expanded);
  // The script carries its own line ends.
  WriteLogText(expanded);
  return engine::kContinue;
}

// Runs in test mode too: a log opened here in test mode is written but
// never appended.
int LogControlRecord() {
  uint8_t mode = engine::g_ip[1];
  const char* path = reinterpret_cast<const char*>(engine::g_ip + 2);
  if (mode == kResume) {
    SetInstallLogPaused(false);
  } else if (mode == kPause) {
    SetInstallLogPaused(true);
  } else {
    // Closing comes first because it appends the old log to the final path still set.
    CloseInstallLog();
    char finalPath[256];
    engine::ExpandVariables(finalPath, path, sizeof finalPath);
    SetFinalLogPath(finalPath);
    char temp[256];
    // A temporary file that cannot be opened as a log is removed.
    if (CreateTempFile(temp, "QMI") && !OpenInstallLog(temp)) DeleteFileA(temp);
    SetInstallLogPaused(false);
  }
  return engine::kContinue;
}

void RegisterLogRecordExecutors() {
  engine::RegisterRecordExecutor(engine::kOpAddLogText, AddLogTextRecord);
  engine::RegisterRecordExecutor(engine::kOpLogControl, LogControlRecord);
}

}  // namespace kest
