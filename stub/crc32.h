// The running CRC-32 of the package entries: ZIP polynomial (reflected
// 0xEDB88320), register all ones after a reset, result inverted. One
// register per process, shared by InflateEntry and the engine's direct
// calls; nothing may run a second CRC while an entry is being inflated.
#ifndef STUB_CRC32_H_
#define STUB_CRC32_H_

#include <stdint.h>

#include "engine_exports.h"

// Builds the tables (sixteen bytes a step); called by InitInflateBuffers,
// repeatable, and needed before the first Crc32.
void BuildCrcTable();

// With a null buffer: resets the register and returns 0. Otherwise runs the
// register over `length` bytes and returns the CRC-32 of every byte since
// the last reset.
extern "C" uint32_t QM_STDCALL Crc32(const void* buffer, uint32_t length);

#endif  // STUB_CRC32_H_
