#include "inflate_core.h"

#include <string.h>
#include <zlib.h>

#include "crc32.h"

namespace {

StubContext* g_ctx = nullptr;
const InflateHost* g_host = nullptr;
DiskPromptFn g_diskPrompt = nullptr;

// Lives from InitInflateBuffers to FreeInflateBuffers.
// Decoded bytes before they leave in blocks; zlib keeps its own 32 KB
// history, but reaches back into this buffer directly within one call.
uint8_t* g_window = nullptr;
uint8_t* g_input = nullptr;  // inside the window's block
z_stream g_z;
bool g_zReady = false;

// State of the entry being inflated.
int32_t g_remaining = 0;  // entry bytes not yet read from the file
int32_t g_inputFile = -1;
int32_t g_outputFile = -1;
uint32_t g_outCount = 0;    // bytes decoded into the window
uint32_t g_flushed = 0;     // of them, bytes already flushed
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

// Reads up to `count` bytes at the input's position. A failed read may ask
// DiskPrompt for the next volume (`left` entry bytes remain) and is then
// repeated there, at the same byte.
int32_t ReadOrPrompt(uint8_t* at, uint32_t count, int32_t left, bool mayPrompt) {
  int32_t got = g_host->read(g_inputFile, at, count);
  if (Failed(got) && mayPrompt && g_diskPrompt && g_diskPrompt(left, int32_t(count)) == 0) {
    g_inputFile = g_ctx->packageFile;
    g_host->seek(g_inputFile, g_ctx->readOffset - g_ctx->volumeBase);
    got = g_host->read(g_inputFile, at, count);
  }
  return got;
}

// Reads exactly `count` bytes of framing (ZIP local header, raw trailer)
// directly from the input; `after` entry bytes follow them. They count in
// readOffset like entry data, so that readOffset - volumeBase stays the file
// position and a volume change inside an entry reseeks to the right byte.
// A volume that ends inside the framing asks the disk prompt for the next.
bool ReadDirect(void* buffer, uint32_t count, int32_t after) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (count) {
    int32_t got = ReadOrPrompt(p, count, int32_t(count) + after, true);
    if (Failed(got) || got < 0 || uint32_t(got) > count) return false;
    p += got;
    count -= uint32_t(got);
    g_ctx->readOffset += got;
  }
  return true;
}

enum class Refill { kOk, kEndOfInput, kCancelled };

// Fills the input buffer with the next chunks of entry data, up to the
// buffer's size: fewer returns from zlib keep more matches inside its
// output. A failed read asks DiskPrompt for the volume only when nothing was
// read yet; otherwise it is met again at the next refill, when the decoder
// needs those bytes. Running out of entry bytes is reported, never padded:
// bytes invented past the end would decode as literals without end in a
// fixed-Huffman block.
Refill RefillInput() {
  StubContext* c = g_ctx;
  uint32_t filled = 0;
  while (filled < kInflateInputBuffer && g_remaining > 0 && !c->cancelRequested) {
    uint32_t chunk = g_remaining > int32_t(kInflateBlock) ? kInflateBlock : uint32_t(g_remaining);
    uint8_t* at = g_input + filled;
    int32_t got = ReadOrPrompt(at, chunk, g_remaining, filled == 0);
    if (Failed(got)) break;
    if (got < 0 || uint32_t(got) > chunk) return Refill::kEndOfInput;
    g_remaining -= got;
    c->readOffset += got;
    filled += uint32_t(got);
    // A short read may be the end of a volume: prompt only when needed.
    if (uint32_t(got) < kInflateBlock) break;
  }
  if (filled == 0) return c->cancelRequested ? Refill::kCancelled : Refill::kEndOfInput;
  g_z.next_in = g_input;
  g_z.avail_in = filled;
  return Refill::kOk;
}

// Hands the decoded bytes on in blocks of kInflateBlock as soon as they are
// whole, and with `all` the rest too; a full window starts again at its
// beginning. A failed write drops the rest, so nothing more goes to a file
// that refused bytes. False when a block does not fit the memory block.
bool FlushWindow(bool all) {
  StubContext* c = g_ctx;
  uint32_t size;
  while ((size = g_outCount - g_flushed) >= kInflateBlock || (all && size)) {
    if (size > kInflateBlock) size = kInflateBlock;
    const uint8_t* block = g_window + g_flushed;
    g_flushed += size;
    Crc32(block, size);
    if (c->memoryTarget) {
      if (size > g_memoryRoom) return false;
      memcpy(c->memoryTarget, block, size);
      c->memoryTarget += size;
      g_memoryRoom -= size;
    } else {
      if (c->headerFlags & kHeaderCountProgress) c->progressBytes += int32_t(size);
      c->bytesWritten += int32_t(size);
      if (c->fileWrite(g_outputFile, block, size) != size) {
        c->cancelRequested = kCancelUser;
        c->errorCode = kErrorWrite;
        g_flushed = g_outCount;  // the rest is dropped
      }
    }
  }
  if (g_flushed == kInflateDecodeBuffer) g_outCount = g_flushed = 0;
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
  // zlib's three refusals of a code set ("invalid code lengths set",
  // "invalid literal/lengths set", "invalid distances set") are its only
  // messages that end so.
  const char* end = m;
  while (*end) ++end;
  if (end - m > 4 && SameText(end - 4, " set")) return kInflateBadCodes;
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
  int32_t after = stored - kZipLocalHeaderSize;
  if (!ReadDirect(header, sizeof header, after)) return false;
  *storedCrc = Le32(header + 14);
  uint32_t nameLength = header[26] | (header[27] << 8);
  if (int32_t(nameLength) > after) return false;
  // The name is skipped by reading it: it is not entry data. At most
  // 65,535 bytes, it fits the input buffer.
  static_assert(kInflateInputBuffer > 0xFFFF, "a ZIP name fits the input buffer");
  g_remaining = after - int32_t(nameLength);
  return ReadDirect(g_input, nameLength, g_remaining);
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
    g_z.avail_out = kInflateDecodeBuffer - g_outCount;
    uInt inBefore = g_z.avail_in;
    // Stops at block ends only for the screen's call before each block.
    int zr = inflate(&g_z, c->updateScreen ? Z_BLOCK : Z_NO_FLUSH);
    uint32_t produced = (kInflateDecodeBuffer - g_z.avail_out) - g_outCount;
    g_outCount = kInflateDecodeBuffer - g_z.avail_out;
    if (zr == Z_STREAM_END) return 0;
    if (zr != Z_OK && zr != Z_BUF_ERROR) return Damaged(DecoderCode(zr));
    // zlib always moves with input and room at hand; guard against a loop.
    idleCalls = (produced == 0 && g_z.avail_in == inBefore) ? idleCalls + 1 : 0;
    if (idleCalls > 2) return Damaged(kInflateDamaged);
    if (!FlushWindow(false)) return Damaged(kInflateDamaged);
    if (g_z.data_type & 128) {
      // A block has ended; when it was the last one, so has the stream.
      if (g_z.data_type & 64) return 0;
      if (c->cancelRequested || c->errorCode) return kInflateDamaged;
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
  // One block holds the window and, behind it, the input buffer.
  g_window = static_cast<uint8_t*>(g_host->allocate(kInflateDecodeBuffer + kInflateInputBuffer));
  if (!g_window) return false;
  g_input = g_window + kInflateDecodeBuffer;
  // opaque stays null; every entry sets the input before decoding.
  g_z.zalloc = ZAlloc;
  g_z.zfree = ZFree;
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
  g_outCount = g_flushed = 0;

  int32_t result = DecodeBlocks();
  if (result != 0) return result;
  if (!FlushWindow(true)) return Damaged(kInflateDamaged);
  if (!(c->headerFlags & kHeaderZipMode)) {
    uint8_t trailer[4];
    if (!ReadDirect(trailer, sizeof trailer, 0)) return Damaged(kInflateDamaged);
    storedCrc = Le32(trailer);
  }
  uint32_t crc = Crc32(g_window, 0);
  if (storedCrc != crc && !c->cancelRequested && !c->errorCode) c->errorCode = kErrorDamaged;
  if (crcOut) *crcOut = storedCrc;
  return 0;
}
