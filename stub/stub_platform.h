// The decompressor's Windows platform and the stub's initial write callback.
#ifndef STUB_STUB_PLATFORM_H_
#define STUB_STUB_PLATFORM_H_

#include <stdint.h>

#include "stub_context.h"

// Binds the decompressor to the record and to the Windows file and memory calls.
void BindDecompressor(StubContext* context);

// Bytes from `target` to the end of the global or process-heap memory block
// it points into; 0 when it points into no such block.
uint32_t MemoryTargetRoom(const void* target);

// The write callback until the engine's FileWrite replaces it: _lwrite,
// returning the count written (0 on failure). Exported.
extern "C" uint32_t QM_STDCALL StubFileWrite(int32_t handle, const void* buffer, uint32_t count);

#endif  // STUB_STUB_PLATFORM_H_
