/*
 * Compresses up to n bytes of one stream into another in zlib format at level 9, through two heap
 * buffers of chunk bytes. Input is refilled once deflate has used it up, and output is written
 * when its buffer fills or the stream ends. The result counts the source bytes read, not the bytes
 * written.
 */
#include "base/deflate_pump.h"

#include <zlib.h>

#include <new>

#include "base/exception.h"
#include "base/stream.h"

namespace pel {

namespace {
struct Buffers {
  explicit Buffers(uint32_t chunk) : in(new uint8_t[chunk]), out(new uint8_t[chunk]) {}
  ~Buffers() {
    delete[] in;
    delete[] out;
  }
  uint8_t* in;
  uint8_t* out;
};
}  // namespace

uint32_t DeflatePump(Stream& source, uint32_t n, Stream& target, uint32_t chunk) {
  if (chunk == 0) chunk = 128000;
  Buffers buf(chunk);
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::bad_alloc();
  uint32_t taken = 0;
  bool sourceDone = n == 0;
  int rc = Z_OK;
  try {
    z.next_out = buf.out;
    z.avail_out = chunk;
    while (rc != Z_STREAM_END) {
      if (z.avail_in == 0 && !sourceDone) {
        // With n = 300000 and chunk = 128000, full reads take 128000, 128000 and 44000 bytes.
        uint32_t want = n - taken < chunk ? n - taken : chunk;
        uint32_t got = source.Read(buf.in, want);
        taken += got;
        z.next_in = buf.in;
        z.avail_in = got;
        // A short source ends the stream instead of waiting for bytes forever.
        if (got == 0 || taken == n) sourceDone = true;
      }
      // Z_FINISH waits until the last input is used up; n = 0 starts with it and still writes a
      // valid empty stream.
      rc = deflate(&z, sourceDone && z.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) ThrowText("compression failed\n");
      if (z.avail_out == 0 || rc == Z_STREAM_END) {
        target.Write(buf.out, chunk - z.avail_out);
        z.next_out = buf.out;
        z.avail_out = chunk;
      }
    }
  } catch (...) {
    deflateEnd(&z);
    throw;
  }
  deflateEnd(&z);
  return taken;
}

}  // namespace pel
