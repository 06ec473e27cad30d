// The decompressor as it was before its buffers grew to several blocks, kept
// only so that the benchmark can print its figures beside today's in one run.
// Built with its exported names renamed (see stub/CMakeLists.txt).
#include "inflate_core.h"

#include <string.h>
#include <zlib.h>

#include "crc32.h"

namespace {

StubContext* g_ctx = nullptr;
const InflateHost* g_host = nullptr;
DiskPromptFn g_diskPrompt = nullptr;

// Lives from InitInflateBuffers to FreeInflateBuffers.
uint8_t* g_window = nullptr;  // output block; zlib keeps its own history
uint8_t* g_input = nullptr;
z_stream g_z;
bool g_zReady = false;

// State of the entry being inflated.
int32_t g_remaining = 0;  // entry bytes not yet read from the file
int32_t g_inputFile = -1;
int32_t g_outputFile = -1;
uint32_t g_outCount = 0;    // bytes in the window not yet flushed
uint32_t g_memoryRoom = 0;  // bytes memoryTarget may still receive

voidpf ZAlloc(voidpf, uInt items, uInt size) {
  uint64_t bytes = uint64_t(items) * size;
  if (bytes > 0x7FFFFFFF) return Z_NULL;
  return g_host->allocate(uint32_t(bytes));
}

void ZFree(voidpf, voidpf block) { g_host->release(block); }

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

bool Failed(int32_t got) { return got == 0 || got == -1; }

// Damage ends the entry; a pending cancel keeps its own meaning.
int32_t Damaged(int32_t code) {
  if (!g_ctx->cancelRequested) g_ctx->errorCode = kErrorDamaged;
  return code;
}

// Reads exactly `count` bytes directly from the input (header and trailer
// bytes that readOffset does not count).
bool ReadDirect(void* buffer, uint32_t count) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (count) {
    int32_t got = g_host->read(g_inputFile, p, count);
    if (Failed(got) || got < 0 || uint32_t(got) > count) return false;
    p += got;
    count -= uint32_t(got);
  }
  return true;
}

enum class Refill { kOk, kEndOfInput, kCancelled };

// Fills the input buffer with the next chunk of entry data. Running out of
// entry bytes is reported, never padded: bytes invented past the end would
// decode as literals without end in a fixed-Huffman block.
Refill RefillInput() {
  if (g_ctx->cancelRequested) return Refill::kCancelled;
  if (g_remaining <= 0) return Refill::kEndOfInput;
  uint32_t chunk = g_remaining > int32_t(kInflateBlock) ? kInflateBlock : uint32_t(g_remaining);
  int32_t got = g_host->read(g_inputFile, g_input, chunk);
  if (Failed(got)) {
    if (!g_diskPrompt || g_diskPrompt(g_remaining, int32_t(chunk)) != 0) {
      return g_ctx->cancelRequested ? Refill::kCancelled : Refill::kEndOfInput;
    }
    g_inputFile = g_ctx->packageFile;
    g_host->seek(g_inputFile, g_ctx->readOffset - g_ctx->volumeBase);
    got = g_host->read(g_inputFile, g_input, chunk);
    if (Failed(got)) return g_ctx->cancelRequested ? Refill::kCancelled : Refill::kEndOfInput;
  }
  if (got < 0 || uint32_t(got) > chunk) return Refill::kEndOfInput;
  g_remaining -= got;
  g_ctx->readOffset += got;
  g_z.next_in = g_input;
  g_z.avail_in = uint32_t(got);
  return Refill::kOk;
}

// Hands the window's bytes on. False when they do not fit the memory block.
bool FlushWindow() {
  uint32_t n = g_outCount;
  if (n == 0) return true;
  StubContext* c = g_ctx;
  if (!c->memoryTarget) {
    if (c->headerFlags & kHeaderCountProgress) c->progressBytes += int32_t(n);
    c->bytesWritten += int32_t(n);
    if (c->fileWrite(g_outputFile, g_window, n) != n) {
      c->cancelRequested = kCancelUser;
      c->errorCode = kErrorWrite;
    }
  }
  Crc32(g_window, n);
  if (c->memoryTarget) {
    if (n > g_memoryRoom) {
      g_outCount = 0;
      return false;
    }
    memcpy(c->memoryTarget, g_window, n);
    c->memoryTarget += n;
    g_memoryRoom -= n;
  }
  g_outCount = 0;
  return true;
}

bool SameText(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

int32_t DecoderCode(int zr) {
  if (zr == Z_MEM_ERROR) return kInflateBadBlock;
  const char* m = g_z.msg ? g_z.msg : "";
  if (SameText(m, "invalid block type")) return kInflateBadBlock;
  if (SameText(m, "invalid code lengths set") || SameText(m, "invalid literal/lengths set") ||
      SameText(m, "invalid distances set"))
    return kInflateBadCodes;
  return kInflateDamaged;
}

// Reads the entry's framing; returns false (entry damaged) when the stored
// size cannot hold it or the header cannot be read.
bool ReadFraming(int32_t stored, uint32_t* storedCrc) {
  if (!(g_ctx->headerFlags & kHeaderZipMode)) {
    g_remaining = stored - 4;
    return g_remaining >= 0;
  }
  if (stored < kZipLocalHeaderSize) return false;
  uint8_t header[kZipLocalHeaderSize];
  if (!ReadDirect(header, sizeof header)) return false;
  *storedCrc = Le32(header + 14);
  uint32_t nameLength = header[26] | (header[27] << 8);
  // The name is skipped by reading it: it is not entry data.
  uint32_t left = nameLength;
  while (left) {
    uint32_t n = left > kInflateBlock ? kInflateBlock : left;
    if (!ReadDirect(g_input, n)) return false;
    left -= n;
  }
  g_remaining = stored - kZipLocalHeaderSize - int32_t(nameLength);
  return g_remaining >= 0;
}

// Decodes the DEFLATE stream of the entry; 0 at its end, else the result.
int32_t DecodeBlocks() {
  StubContext* c = g_ctx;
  bool blockStart = true;
  int idleCalls = 0;
  for (;;) {
    if (blockStart) {
      if (c->updateScreen) c->updateScreen(1);
      blockStart = false;
    }
    if (c->cancelRequested) return kInflateDamaged;
    if (g_z.avail_in == 0) {
      Refill r = RefillInput();
      if (r == Refill::kCancelled) return kInflateDamaged;
      if (r == Refill::kEndOfInput) return Damaged(kInflateDamaged);
    }
    g_z.next_out = g_window + g_outCount;
    g_z.avail_out = kInflateBlock - g_outCount;
    uInt inBefore = g_z.avail_in;
    int zr = inflate(&g_z, Z_BLOCK);
    uint32_t produced = (kInflateBlock - g_z.avail_out) - g_outCount;
    g_outCount = kInflateBlock - g_z.avail_out;
    if (zr == Z_STREAM_END) return 0;
    if (zr != Z_OK && zr != Z_BUF_ERROR) return Damaged(DecoderCode(zr));
    // zlib always moves with input and room at hand; guard against a loop.
    idleCalls = (produced == 0 && g_z.avail_in == inBefore) ? idleCalls + 1 : 0;
    if (idleCalls > 2) return Damaged(kInflateDamaged);
    if (g_outCount == kInflateBlock) {
      if (!FlushWindow()) return Damaged(kInflateDamaged);
    }
    if (g_z.data_type & 128) {
      // A block has ended; when it was the last one, so has the stream.
      if (g_z.data_type & 64) return 0;
      if (c->cancelRequested) return kInflateDamaged;
      if (c->errorCode) return kInflateDamaged;
      blockStart = true;
    }
  }
}

}  // namespace

void SetInflateHost(StubContext* context, const InflateHost* host) {
  g_ctx = context;
  g_host = host;
}

void SetDiskPrompt(DiskPromptFn diskPrompt) { g_diskPrompt = diskPrompt; }

extern "C" bool QM_STDCALL InitInflateBuffers() {
  BuildCrcTable();
  if (g_zReady) return true;
  g_window = static_cast<uint8_t*>(g_host->allocate(kInflateBlock));
  g_input = static_cast<uint8_t*>(g_host->allocate(kInflateBlock));
  if (!g_window || !g_input) {
    FreeInflateBuffers();
    return false;
  }
  g_z.zalloc = ZAlloc;
  g_z.zfree = ZFree;
  g_z.opaque = Z_NULL;
  g_z.next_in = Z_NULL;
  g_z.avail_in = 0;
  if (inflateInit2(&g_z, -15) != Z_OK) {
    FreeInflateBuffers();
    return false;
  }
  g_zReady = true;
  return true;
}

extern "C" void QM_STDCALL FreeInflateBuffers() {
  if (g_zReady) inflateEnd(&g_z);
  g_zReady = false;
  if (g_window) g_host->release(g_window);
  if (g_input) g_host->release(g_input);
  g_window = nullptr;
  g_input = nullptr;
}

extern "C" int32_t QM_STDCALL InflateEntry(int32_t input, int32_t output, int32_t stored,
                                           uint32_t* crcOut) {
  StubContext* c = g_ctx;
  g_remaining = stored;
  if (stored == 0) return 0;
  if ((c->headerFlags & kHeaderZipMode) && input == -1 && g_diskPrompt) {
    if (g_diskPrompt(0, 0) != 0) return 0;
    input = c->packageFile;
    g_host->seek(input, c->readOffset - c->volumeBase);
  }
  g_inputFile = input;
  g_outputFile = output;
  if (!g_zReady) return Damaged(kInflateBadBlock);

  uint32_t storedCrc = 0;
  if (!ReadFraming(stored, &storedCrc)) return Damaged(kInflateDamaged);
  if (g_remaining == 0) return 0;

  g_memoryRoom = c->memoryTarget ? g_host->memoryRoom(c->memoryTarget) : 0;
  Crc32(nullptr, 0);
  inflateReset(&g_z);
  g_z.next_in = Z_NULL;
  g_z.avail_in = 0;
  g_outCount = 0;

  int32_t result = DecodeBlocks();
  if (result != 0) {
    g_outCount = 0;
    return result;
  }
  if (!FlushWindow()) return Damaged(kInflateDamaged);
  if (!(c->headerFlags & kHeaderZipMode)) {
    uint8_t trailer[4];
    if (!ReadDirect(trailer, sizeof trailer)) return Damaged(kInflateDamaged);
    storedCrc = Le32(trailer);
  }
  uint32_t crc = Crc32(g_window, 0);
  if (storedCrc != crc && !c->cancelRequested && !c->errorCode) c->errorCode = kErrorDamaged;
  if (crcOut) *crcOut = storedCrc;
  return 0;
}
