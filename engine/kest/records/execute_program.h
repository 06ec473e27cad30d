// Execute Program: starts a program from a record or from a dialog button's
// built record, and waits for it when asked.
#ifndef ENGINE_KEST_RECORDS_EXECUTE_PROGRAM_H_
#define ENGINE_KEST_RECORDS_EXECUTE_PROGRAM_H_

#include <stdint.h>

namespace kest {

constexpr uint8_t kExecuteMaximized = 0x01;
constexpr uint8_t kExecuteWait = 0x02;  // exit code into INSTALL_RESULT
constexpr uint8_t kExecuteMinimized = 0x04;

// record: the flags byte, then three NUL-terminated texts (program,
// arguments, working directory), expanded here. An empty program takes the
// arguments text as the program. A non-empty working directory becomes the
// engine's current directory and stays so. The shell shows no box of its
// own. Runs in test mode too. 0 continue; -2 when the program could not be
// started (message 5 shown; 0 in test mode).
int32_t ExecuteProgram(const uint8_t* record);

// Empties INSTALL_RESULT, waits for process (pumping messages, waking
// every 100 ms) and puts its exit code there; a start that gave no process
// handle (null) returns at once.
void WaitForStartedProgram(void* process);

}  // namespace kest

#endif  // ENGINE_KEST_RECORDS_EXECUTE_PROGRAM_H_
