// The package's only decompressor: turns one package entry into its bytes,
// written through the context's fileWrite or copied to memoryTarget, checks
// its CRC-32 and reports the outcome in the context's errorCode. One
// decompressor exists per process and serves one entry at a time.
//
// Portable: the file reads, the seek and the memory come from an
// InflateHost, so the same code runs in the stub and in host tests.
#ifndef STUB_INFLATE_CORE_H_
#define STUB_INFLATE_CORE_H_

#include <stdint.h>

#include "stub_context.h"

// What the decompressor needs from the platform.
struct InflateHost {
  // Reads up to `count` bytes; returns the number read, 0 or -1 on failure.
  int32_t (*read)(int32_t file, void* buffer, uint32_t count);
  // Positions `file` at `offset` bytes from its start.
  void (*seek)(int32_t file, int32_t offset);
  void* (*allocate)(uint32_t size);  // null when there is no memory
  void (*release)(void* block);
  // Bytes that may be written from `target` to the end of the memory block
  // it points into; 0 when no such block is known.
  uint32_t (*memoryRoom)(const void* target);
};

// Entry data and output leave in blocks of this size.
constexpr uint32_t kInflateBlock = 32768;

// Output is decoded into a buffer of several blocks before it leaves: zlib
// copies matches from its separate history only across the start of a
// call, so a larger buffer keeps most of them inside the output itself.
constexpr uint32_t kInflateDecodeBuffer = 8 * kInflateBlock;

// Entry data is read ahead, a block at a time, into a buffer of this size,
// for the same reason.
constexpr uint32_t kInflateInputBuffer = 8 * kInflateBlock;

// HeaderFlags bits the decompressor reads at every use.
constexpr uint32_t kHeaderZipMode = 1u << 8;
constexpr uint32_t kHeaderCountProgress = 1u << 16;

// Bytes of a ZIP local file header before its name.
constexpr int32_t kZipLocalHeaderSize = 30;

// Results of InflateEntry besides 0.
enum : int32_t {
  kInflateDamaged = -1,   // damaged data, end of input, cancel, or a full memory block
  kInflateBadBlock = -2,  // reserved block type, or no memory for the decoder
  kInflateBadCodes = -3,  // invalid code lengths
};

// Binds the decompressor to the record and the platform; before any call.
void SetInflateHost(StubContext* context, const InflateHost* host);

// The engine's DiskPrompt; null until the engine is loaded.
void SetDiskPrompt(DiskPromptFn diskPrompt);

extern "C" {

// Allocates the window, the input buffer and the decoder and builds the CRC
// table; false when memory is short (every InflateEntry then fails).
bool QM_STDCALL InitInflateBuffers();
void QM_STDCALL FreeInflateBuffers();

// Inflates one entry of `stored` package bytes from `input` (an open
// package file; in ZIP mode -1 asks DiskPrompt to reopen the package
// first). Output goes to fileWrite(output, ...) in blocks of at most
// kInflateBlock bytes, counted in bytesWritten (and progressBytes with
// HeaderFlags bit 16), or, while memoryTarget is set, into the memory
// block it points into: memoryTarget advances, and an entry longer than the
// room left in that block is damage (nothing is written past it).
// UpdateScreen(1) runs before every DEFLATE block.
//
// Returns 0 when the entry was processed, also on a CRC mismatch, which
// sets errorCode 2; a nonzero result for damage (errorCode 2), a cancel
// (errorCode unchanged) or a failed write (errorCode 1, cancelRequested 1).
// End of the entry's data before the end of the DEFLATE stream is damage.
// crcOut, when not null, receives the CRC stored with the entry.
int32_t QM_STDCALL InflateEntry(int32_t input, int32_t output, int32_t stored,
                                uint32_t* crcOut);

}  // extern "C"

#endif  // STUB_INFLATE_CORE_H_
