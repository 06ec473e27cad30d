// Fuzzes InflateEntry over arbitrary entry bytes. Byte 0 picks ZIP or raw
// framing and memory or file output, bytes 1-2 the memory block's size,
// byte 3 how many bytes short of the input the stored size is; the rest is
// the entry. The decoder must end every input, and never write past the
// memory block.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "stub/inflate_core.h"

namespace {

const uint8_t* g_data;
size_t g_size, g_pos;
uint64_t g_written;

int32_t Read(int32_t, void* buf, uint32_t n) {
  size_t left = g_size - g_pos;
  size_t got = n < left ? n : left;
  memcpy(buf, g_data + g_pos, got);
  g_pos += got;
  return int32_t(got);
}
void Seek(int32_t, int32_t off) { g_pos = size_t(off) < g_size ? size_t(off) : g_size; }
void* Allocate(uint32_t n) { return malloc(n); }
void Release(void* p) { free(p); }
uint32_t g_room;
uint32_t Room(const void*) { return g_room; }
uint32_t Write(int32_t, const void*, uint32_t n) {
  g_written += n;
  return n;
}

const InflateHost kHost = {Read, Seek, Allocate, Release, Room};
StubContext g_ctx;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  memset(&g_ctx, 0, sizeof g_ctx);
  g_ctx.headerFlags = (data[0] & 1) ? kHeaderZipMode : 0;
  g_ctx.headerFlags |= (data[0] & 4) ? kHeaderCountProgress : 0;
  g_ctx.fileWrite = Write;
  g_room = uint32_t(data[1]) | (uint32_t(data[2]) << 8);
  uint8_t* block = nullptr;
  if (data[0] & 2) {
    block = static_cast<uint8_t*>(malloc(g_room ? g_room : 1));
    g_ctx.memoryTarget = block;
  }
  g_data = data + 4;
  g_size = size - 4;
  g_pos = 0;
  g_written = 0;
  SetInflateHost(&g_ctx, &kHost);
  if (!InitInflateBuffers()) abort();
  int32_t stored = int32_t(g_size) - data[3];
  int32_t r = InflateEntry(0, 1, stored, nullptr);
  if (r != 0 && g_ctx.errorCode == 0 && g_ctx.cancelRequested == 0) abort();  // damage unreported
  if (block && g_ctx.memoryTarget > block + g_room) abort();
  if (g_written > 64u * 1024 * 1024) abort();
  FreeInflateBuffers();
  free(block);
  return 0;
}
