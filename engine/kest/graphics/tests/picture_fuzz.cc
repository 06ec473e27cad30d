// Picture checks over arbitrary bytes: the in-memory form and a bitmap
// file's information must never be read outside their block.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "engine/kest/graphics/picture_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // A copy of exactly the input's size, so that a read past it is caught.
  uint8_t* copy = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (size) memcpy(copy, data, size);
  kest::graphics::BitmapView v;
  if (kest::graphics::CheckBitmap(copy, uint32_t(size), &v)) {
    // What the painter reads: the colour table and the last byte of the bits.
    volatile uint8_t sink = v.bits[v.bitsSize ? v.bitsSize - 1 : 0];
    (void)sink;
  }
  kest::graphics::PictureHead head;
  kest::graphics::HeadFromBitmapFile(copy, uint32_t(size), &head);
  uint16_t w, h;
  kest::graphics::CheckMetafile(copy, uint32_t(size), &w, &h);
  free(copy);
  return 0;
}
