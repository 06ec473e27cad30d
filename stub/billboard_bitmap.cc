/*
 * Decides whether a packed bitmap can be used and works out where its pixels begin. Each header
 * field is bounded before it enters the size arithmetic, which runs in 64 bits so that it cannot
 * wrap. `out` is written only after the last check, so a refused bitmap leaves it untouched.
 */
#include "billboard_bitmap.h"

namespace {

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;
constexpr int32_t kMaxSide = 32767;

}  // namespace

bool CheckBillboardBitmap(const uint8_t* data, uint32_t size, BillboardBitmap* out) {
  if (!data || size < 40) return false;
  uint32_t headerSize = Le32(data);
  // Information headers of version 3, 4 and 5 (and the two in between).
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124)
    return false;
  if (headerSize > size) return false;
  int32_t width = int32_t(Le32(data + 4));
  int32_t height = int32_t(Le32(data + 8));
  uint16_t planes = Le16(data + 12);
  uint16_t bits = Le16(data + 14);
  uint32_t compression = Le32(data + 16);
  uint32_t colorsUsed = Le32(data + 32);
  if (planes != 1) return false;
  // A negative height marks rows stored top down. The lower bound also keeps the negation below
  // from overflowing.
  if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
    return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (compression != kRgb && !(compression == kBitFields && (bits == 16 || bits == 32)))
    return false;

  uint32_t depthColors = bits <= 8 ? (1u << bits) : 0;
  if (bits <= 8 && colorsUsed > depthColors) return false;
  if (bits > 8 && colorsUsed > 256) return false;
  // A count of zero means the full table: 256 entries at 8 bits, none above 8 bits.
  uint32_t table = colorsUsed ? colorsUsed : depthColors;
  // Bit-field masks follow a version-3 header like three table entries.
  uint32_t masks = (compression == kBitFields && headerSize == 40) ? 3 : 0;
  uint64_t pixelOffset = uint64_t(headerSize) + 4ull * (table + masks);
  uint32_t rows = uint32_t(height < 0 ? -height : height);
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, 16
  // bytes.
  uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
  if (pixelOffset + stride * rows > size) return false;

  out->width = width;
  out->height = int32_t(rows);
  out->bitCount = bits;
  out->headerSize = headerSize;
  out->tableEntries = table;
  // This may exceed tableEntries: 8 bits with 16 colours used gives 256 here but only 16 stored
  // entries.
  out->paletteEntries = depthColors;
  out->pixelOffset = uint32_t(pixelOffset);
  return true;
}
