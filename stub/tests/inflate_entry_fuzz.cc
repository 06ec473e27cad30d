// Fuzzes InflateEntry over arbitrary entry bytes. Byte 0 picks ZIP or raw
// framing, memory or file output, and one or two volumes; bytes 1-2 the
// memory block's size (byte 1 also where the second volume starts), byte 3
// how many bytes short of the input the stored size is; the rest is the
// entry. The decoder must end every input, never write past the memory
// block, and keep readOffset at the file position over a volume change.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "stub/inflate_core.h"

namespace {

const uint8_t* g_data;
size_t g_size, g_split;  // file 0 holds [0, g_split), file 1 the rest
size_t g_pos[2];
int32_t g_lastFile;
int g_prompts;
uint64_t g_written;

size_t FileSize(int32_t f) { return f == 0 ? g_split : g_size - g_split; }
const uint8_t* FileData(int32_t f) { return f == 0 ? g_data : g_data + g_split; }

int32_t Read(int32_t f, void* buf, uint32_t n) {
  if (f != 0 && f != 1) return -1;
  g_lastFile = f;
  size_t left = FileSize(f) - g_pos[f];
  size_t got = n < left ? n : left;
  memcpy(buf, FileData(f) + g_pos[f], got);
  g_pos[f] += got;
  return int32_t(got);
}
void Seek(int32_t f, int32_t off) {
  if (f != 0 && f != 1) return;
  g_pos[f] = off >= 0 && size_t(off) < FileSize(f) ? size_t(off) : FileSize(f);
}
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

// The second volume, once; a second request finds no further volume.
int32_t QM_STDCALL Prompt(int32_t, int32_t) {
  if (++g_prompts > 1) return 1;
  g_ctx.packageFile = 1;
  g_ctx.volumeBase = int32_t(g_split);
  return 0;
}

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
  bool volumes = (data[0] & 8) != 0;
  g_split = volumes ? g_size * data[1] / 256 : g_size;
  g_pos[0] = g_pos[1] = 0;
  g_lastFile = 0;
  g_prompts = 0;
  g_written = 0;
  SetInflateHost(&g_ctx, &kHost);
  SetDiskPrompt(volumes ? Prompt : nullptr);
  if (!InitInflateBuffers()) abort();
  int32_t stored = int32_t(g_size) - data[3];
  int32_t r = InflateEntry(0, 1, stored, nullptr);
  if (r != 0 && g_ctx.errorCode == 0 && g_ctx.cancelRequested == 0) abort();  // damage unreported
  if (block && g_ctx.memoryTarget > block + g_room) abort();
  // Every byte read counts, framing too: readOffset is the file position.
  size_t at = g_lastFile == 0 ? g_pos[0] : g_split + g_pos[1];
  if (size_t(g_ctx.readOffset) != at) abort();
  if (g_written > 64u * 1024 * 1024) abort();
  FreeInflateBuffers();
  free(block);
  return 0;
}
