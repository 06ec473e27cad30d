// Record 0x15, Get System Information: one fact about the machine into a
// variable. Win32 tree.
#ifndef ENGINE_KEST_SYSTEM_SYSTEM_INFO_RECORD_H_
#define ENGINE_KEST_SYSTEM_SYSTEM_INFO_RECORD_H_

#include <stdint.h>

namespace kest {

// Executes the record at record: opcode 0x15, the selector byte, the
// target variable's name and the parameter, both NUL-terminated inside the
// caller's bytes. The variable is created and emptied first; a selector
// that is not defined or a query that fails leaves it empty. Never aborts:
// returns 0. Dialog event scripts call it with their own records.
int GetSystemInfoRecord(const uint8_t* record);
// The same into out (256 bytes), without a variable; for tests and callers
// that keep the text themselves.
void QuerySystemInfo(uint8_t selector, const char* parameter, char* out);

void RegisterSystemInfoExecutor();

}  // namespace kest

#endif  // ENGINE_KEST_SYSTEM_SYSTEM_INFO_RECORD_H_
