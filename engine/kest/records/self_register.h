// Self-registration of the files the engine installs: the queue, the pass
// that registers it, and the built-in function f29.
#ifndef ENGINE_KEST_RECORDS_SELF_REGISTER_H_
#define ENGINE_KEST_RECORDS_SELF_REGISTER_H_

#include <stdint.h>

#include "engine/contract/dll_call_params.h"

namespace kest {

// Queues `path` in its short form when ShouldQueueForRegistration says so.
// A file that a full queue (or an over-long path) turns away is logged at
// once as "Could not Self-Register: ", as its registration would have been.
// Nothing in test mode. True when the file was queued.
bool AddToSelfRegisterQueue(const char* path);

// Registers every queued file in order, logging each, then empties the
// queue: programs with /REGSERVER, type libraries through the automation
// library, Win32 servers in the RegisterHelper's process, anything else
// through the 16-bit OLE layer. Waits keep the windows alive.
void RunSelfRegisterQueue();

// Files in the queue now.
uint32_t SelfRegisterQueueLength();

// Where the registration lines go: the install log, or a test's writer.
typedef void (*SelfRegisterLogFn)(const char* text);
extern SelfRegisterLogFn g_selfRegisterLog;

}  // namespace kest

// Mode "1": queue the file the text names; any other mode: register the
// queue now. Always 0.
extern "C" int32_t __stdcall f29(contract::CompactDllCallParams* params);

#endif  // ENGINE_KEST_RECORDS_SELF_REGISTER_H_
