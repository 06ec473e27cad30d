// What the stub does with the engine's restart code once the engine has
// returned. Kept apart from the system call so that it can be tested.
#ifndef STUB_SHUTDOWN_DECISION_H_
#define STUB_SHUTDOWN_DECISION_H_

#include <stdint.h>

#include "engine_exports.h"

enum class ShutdownAction { kNone, kLogOff, kReboot };

// 1 asks for nothing. A restart of Windows alone cannot be had on the
// Windows NT family: a log-off comes closest. Every other code restarts
// the computer.
inline ShutdownAction DecideShutdown(int32_t restartCode, bool ntFamily) {
  if (restartCode == kRestartNone) return ShutdownAction::kNone;
  if (restartCode == kRestartWindows && ntFamily) return ShutdownAction::kLogOff;
  return ShutdownAction::kReboot;
}

#endif  // STUB_SHUTDOWN_DECISION_H_
