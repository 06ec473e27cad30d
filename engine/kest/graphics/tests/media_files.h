// A tiny uncompressed video-only AVI and a silent WAV, written by the test.
#ifndef ENGINE_KEST_GRAPHICS_TESTS_MEDIA_FILES_H_
#define ENGINE_KEST_GRAPHICS_TESTS_MEDIA_FILES_H_

#include <stdint.h>

#include <string>

#include "picture_bytes.h"

namespace kest {
namespace graphics {
namespace test {

// The size field holds the body's length before padding, while an odd body gets a zero byte after
// it so that the next chunk starts at an even offset. A 3-byte body gives 4 + 4 + 3 + 1 = 12 bytes
// with a size of 3. `id` must have at least four characters, since four are copied whatever its
// length.
inline std::string Chunk(const char* id, const std::string& body) {
  std::string s(id, 4);
  Put32(&s, uint32_t(body.size()));
  s += body;
  if (body.size() & 1) s.push_back('\0');
  return s;
}
// The type word is part of the body, so the stored size is the children's length plus 4.
inline std::string List(const char* type, const std::string& body) {
  return Chunk("LIST", std::string(type, 4) + body);
}

// `frames` frames of 16 x 16 pixels, 24 bits, at `fps` frames a second.
inline std::string TinyAvi(uint32_t frames, uint32_t fps) {
  // A row is 16 * 3 = 48 bytes, already a multiple of four, so the 768-byte frame needs no row
  // padding.
  const uint32_t w = 16, h = 16, frameSize = w * h * 3;
  std::string avih;
  // `fps` must not be zero. The division drops the remainder: 30 frames a second gives 33333.
  Put32(&avih, 1000000 / fps);  // microseconds per frame
  Put32(&avih, frameSize * fps);
  Put32(&avih, 0);
  Put32(&avih, 0x10);  // has index
  Put32(&avih, frames);
  Put32(&avih, 0);
  Put32(&avih, 1);  // streams
  Put32(&avih, frameSize);
  Put32(&avih, w);
  Put32(&avih, h);
  for (int i = 0; i < 4; ++i) Put32(&avih, 0);
  std::string strh = "vidsDIB ";
  Put32(&strh, 0);
  Put16(&strh, 0);
  Put16(&strh, 0);
  Put32(&strh, 0);
  Put32(&strh, 1);    // scale
  Put32(&strh, fps);  // rate
  Put32(&strh, 0);
  Put32(&strh, frames);
  Put32(&strh, frameSize);
  Put32(&strh, 0xFFFFFFFF);
  Put32(&strh, 0);
  Put16(&strh, 0);
  Put16(&strh, 0);
  Put16(&strh, uint32_t(w));
  Put16(&strh, uint32_t(h));
  std::string strf;
  Put32(&strf, 40);
  Put32(&strf, w);
  Put32(&strf, h);
  Put16(&strf, 1);
  Put16(&strf, 24);
  Put32(&strf, 0);
  Put32(&strf, frameSize);
  for (int i = 0; i < 4; ++i) Put32(&strf, 0);
  std::string hdrl = List("hdrl", Chunk("avih", avih) +
                                      List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
  std::string movi, idx;
  // Index offsets count from the "movi" type word, so the first frame's chunk header is at 4. Each
  // frame adds 8 + 768 bytes, which puts the second at 780; the frame size is even, so no pad byte
  // enters the sum.
  uint32_t offset = 4;
  for (uint32_t i = 0; i < frames; ++i) {
    // Each frame is one flat grey, 8 levels above the last, so neighbouring frames differ. The
    // level wraps at 256 and repeats after 32 frames.
    std::string frame(frameSize, char(0x40 + i * 8));
    movi += Chunk("00db", frame);
    idx += "00db";
    Put32(&idx, 0x10);  // key frame
    Put32(&idx, offset);
    Put32(&idx, frameSize);
    offset += 8 + frameSize;
  }
  std::string body = "AVI " + hdrl + List("movi", movi) + Chunk("idx1", idx);
  return Chunk("RIFF", body);
}

// The format is PCM, mono, 8000 samples a second at one byte each, so 8000 samples last one
// second. Eight-bit PCM is unsigned with its midpoint at 0x80, hence that fill and not zero.
inline std::string SilentWav(uint32_t samples) {
  std::string fmt;
  Put16(&fmt, 1);
  Put16(&fmt, 1);
  Put32(&fmt, 8000);
  Put32(&fmt, 8000);
  Put16(&fmt, 1);
  Put16(&fmt, 8);
  return Chunk("RIFF", "WAVE" + Chunk("fmt ", fmt) + Chunk("data", std::string(samples, '\x80')));
}

}  // namespace test
}  // namespace graphics
}  // namespace kest

#endif  // ENGINE_KEST_GRAPHICS_TESTS_MEDIA_FILES_H_
