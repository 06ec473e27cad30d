// The system side of the end of a run: the restart or log-off that the
// engine asked for, and the program to run after exit.
#ifndef STUB_SHUTDOWN_H_
#define STUB_SHUTDOWN_H_

#include <stdint.h>

#include "shutdown_decision.h"

// True on the Windows NT family.
bool IsNtFamily();

// Carries out `action` (not kNone): the shutdown privilege, then the system
// call. The shipped stub restarts for real; the test build records the
// action in a file instead, so that no test can restart anything.
void PerformShutdown(ShutdownAction action);

// Starts "runProgram runArguments" without waiting; nothing when the
// program is empty.
void StartRunAfterProgram(const char* runProgram, const char* runArguments);

#endif  // STUB_SHUTDOWN_H_
