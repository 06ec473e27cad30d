// Prints InflateEntry's throughput on a 20 MB entry against zlib's own raw
// inflate of the same data into memory, alone and followed by zlib's crc32,
// and the ratios. The entry is read from memory
// through the decompressor's platform interface and written through
// fileWrite (as the engine extracts files) and through memoryTarget (as the
// stub fills its blocks).
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stub/crc32.h"
#include "stub/inflate_core.h"
#include "stub/tests/raw_deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using EntryFn = int32_t(QM_STDCALL*)(int32_t, int32_t, int32_t, uint32_t*);

constexpr size_t kEntrySize = 20u << 20;
constexpr int kRounds = 5;

Bytes g_data;
Bytes g_file;
size_t g_pos;
uint8_t* g_out;
size_t g_outPos;
StubContext g_ctx;
volatile uLong g_crcSink;

int32_t Read(int32_t, void* buf, uint32_t n) {
  size_t got = std::min<size_t>(n, g_file.size() - g_pos);
  memcpy(buf, g_file.data() + g_pos, got);
  g_pos += got;
  return int32_t(got);
}
void Seek(int32_t, int32_t off) { g_pos = size_t(off); }
void* Allocate(uint32_t n) { return malloc(n); }
void Release(void* p) { free(p); }
uint32_t Room(const void*) { return uint32_t(kEntrySize + 1); }
uint32_t QM_STDCALL Write(int32_t, const void* b, uint32_t n) {
  memcpy(g_out + g_outPos, b, n);
  g_outPos += n;
  return n;
}
const InflateHost kHost = {Read, Seek, Allocate, Release, Room};

// Setup-like content: runs of text with stretches of incompressible bytes.
Bytes MakeData() {
  Bytes d(kEntrySize);
  uint32_t seed = 12345;
  const char* words = "setup package window billboard engine stub script record ";
  for (size_t i = 0; i < d.size();) {
    seed = seed * 1103515245 + 12345;
    size_t run = 256 + (seed >> 20);
    bool noise = (seed >> 8) % 4 == 0;
    for (size_t k = 0; k < run && i < d.size(); ++k, ++i) {
      seed = seed * 1664525 + 1013904223;
      d[i] = noise ? uint8_t(seed >> 24) : uint8_t(words[(i + (seed >> 30)) % 57]);
    }
  }
  return d;
}

Bytes Deflate(const Bytes& data) { return RawDeflate(data, 6); }

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

enum class Check { kNone, kZlibCrc, kOwnCrc };
int g_blocks;

// zlib's raw inflate of the whole entry into memory, followed by zlib's
// crc32 (the work InflateEntry does) or by our Crc32. With `perBlock` it
// stops after every DEFLATE block, as InflateEntry must to call UpdateScreen
// before each: what that alone costs.
double ZlibInflate(const Bytes& deflated, uint8_t* out, Check check, bool perBlock = false) {
  auto t0 = Clock::now();
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t*>(deflated.data());
  z.avail_in = uInt(deflated.size());
  z.next_out = out;
  z.avail_out = uInt(kEntrySize);
  int r;
  g_blocks = 0;
  do {
    r = inflate(&z, perBlock ? Z_BLOCK : Z_FINISH);
    ++g_blocks;
  } while (r == Z_OK);
  inflateEnd(&z);
  if (check == Check::kZlibCrc) g_crcSink = crc32(0L, out, uInt(kEntrySize));
  if (check == Check::kOwnCrc) {
    Crc32(nullptr, 0);
    g_crcSink = Crc32(out, uInt(kEntrySize));
  }
  auto t1 = Clock::now();
  if (r != Z_STREAM_END || z.total_out != kEntrySize) {
    fprintf(stderr, "zlib inflate failed\n");
    exit(1);
  }
  return Seconds(t0, t1);
}

// The engine's screen update, called before every block once it is loaded.
void QM_STDCALL NoScreen(int32_t) {}

double EntryInflate(EntryFn inflateEntry, size_t entryBytes, uint8_t* out, bool memory, bool screen) {
  memset(&g_ctx, 0, sizeof g_ctx);
  g_ctx.fileWrite = Write;
  if (screen) g_ctx.updateScreen = NoScreen;
  g_ctx.headerFlags = kHeaderCountProgress;  // raw framing
  g_pos = 0;
  g_out = out;
  g_outPos = 0;
  if (memory) g_ctx.memoryTarget = out;
  auto t0 = Clock::now();
  int32_t r = inflateEntry(1, 2, int32_t(entryBytes), nullptr);
  auto t1 = Clock::now();
  if (r != 0 || g_ctx.errorCode != 0) {
    fprintf(stderr, "InflateEntry failed: %d, error %d\n", r, g_ctx.errorCode);
    exit(1);
  }
  return Seconds(t0, t1);
}

}  // namespace

namespace {

double Timed(EntryFn inflateEntry, uint8_t* out, bool memory, bool screen = false) {
  memset(out, 0, kEntrySize);
  double t = EntryInflate(inflateEntry, g_file.size(), out, memory, screen);
  if (memcmp(out, g_data.data(), kEntrySize) != 0) {
    fprintf(stderr, "InflateEntry produced other bytes\n");
    exit(1);
  }
  return t;
}

}  // namespace

int main() {
  g_data = MakeData();
  const Bytes& data = g_data;
  Bytes deflated = Deflate(data);
  uint32_t crc = crc32(0, data.data(), uInt(data.size()));
  g_file = deflated;
  for (int i = 0; i < 4; ++i) g_file.push_back(uint8_t(crc >> (8 * i)));
  SetInflateHost(&g_ctx, &kHost);
  if (!InitInflateBuffers()) return 1;
  Bytes out(kEntrySize + 1);

  enum { kFile, kMemory, kScreen, kKinds };
  double zlibBest = 1e9, zlibCrcBest = 1e9, blockCrcBest = 1e9, blockOwnBest = 1e9, best[kKinds];
  for (double& b : best) b = 1e9;
  for (int i = 0; i < kRounds; ++i) {
    zlibBest = std::min(zlibBest, ZlibInflate(deflated, out.data(), Check::kNone));
    zlibCrcBest = std::min(zlibCrcBest, ZlibInflate(deflated, out.data(), Check::kZlibCrc));
    blockCrcBest = std::min(blockCrcBest, ZlibInflate(deflated, out.data(), Check::kZlibCrc, true));
    blockOwnBest = std::min(blockOwnBest, ZlibInflate(deflated, out.data(), Check::kOwnCrc, true));
    best[kFile] = std::min(best[kFile], Timed(InflateEntry, out.data(), false));
    best[kMemory] = std::min(best[kMemory], Timed(InflateEntry, out.data(), true));
    best[kScreen] = std::min(best[kScreen], Timed(InflateEntry, out.data(), false, true));
  }
  FreeInflateBuffers();

  double mb = double(kEntrySize) / (1 << 20);
  printf("entry: %.0f MB, %zu bytes deflated; best of %d rounds\n", mb, deflated.size(), kRounds);
  printf("zlib raw inflate into memory:  %7.1f MB/s\n", mb / zlibBest);
  printf("zlib raw inflate + crc32:      %7.1f MB/s\n", mb / zlibCrcBest);
  const char* kinds[] = {"through fileWrite", "into memoryTarget", "fileWrite + screen"};
  for (int k = 0; k < kKinds; ++k) {
    printf("InflateEntry %-26s %7.1f MB/s  ratio %.2f to inflate, %.2f to inflate + crc32\n",
           kinds[k], mb / best[k], zlibBest / best[k], zlibCrcBest / best[k]);
  }
  printf("(without a screen update, the stub's own entries before the engine is loaded;\n"
         " with one, called before every block, the engine's extraction)\n");
  printf("where the rest goes, zlib into memory with the whole entry at hand:\n");
  printf("  one call per DEFLATE block (%d) + crc32: %7.1f MB/s  ratio %.2f to inflate + crc32\n",
         g_blocks, mb / blockCrcBest, zlibCrcBest / blockCrcBest);
  printf("  one call per DEFLATE block + Crc32:     %7.1f MB/s  ratio %.2f to inflate + crc32\n",
         mb / blockOwnBest, zlibCrcBest / blockOwnBest);
  return 0;
}
