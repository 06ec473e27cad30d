// The billboard's picture: a packed device-independent bitmap (information
// header, colour table, pixels; no file header) inflated from the package.
// It is checked once, before anything paints it or builds a palette from
// it; a bitmap that fails the check is never used.
#ifndef STUB_BILLBOARD_BITMAP_H_
#define STUB_BILLBOARD_BITMAP_H_

#include <stdint.h>

struct BillboardBitmap {
  int32_t width;
  int32_t height;           // rows, whichever way they are stored
  uint16_t bitCount;
  uint32_t headerSize;
  uint32_t tableEntries;    // colour-table entries behind the header
  uint32_t paletteEntries;  // entries of the logical palette: 2^bits up to 8 bits, else 0
  uint32_t pixelOffset;     // from the start of the packed bitmap
};

// Checks the `size` bytes at `data`: a known information header size,
// one plane, 1, 4, 8, 16, 24 or 32 bits per pixel (uncompressed, or bit
// fields for 16 and 32), a colour count that fits the depth, and the
// colour table and every pixel row inside the bytes. Fills `out` on success.
bool CheckBillboardBitmap(const uint8_t* data, uint32_t size, BillboardBitmap* out);

#endif  // STUB_BILLBOARD_BITMAP_H_
