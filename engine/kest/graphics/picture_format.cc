/*
 * Reads bitmap headers of several sizes into one Header and decides whether a picture's stated
 * sizes fit the bytes that hold it. HeadFromBitmapFile derives the head from a file's information;
 * CheckBitmap takes a finished block and checks head, header, colour table and pixel bits in that
 * order, each against the space left by the one before. Sums that could pass 32 bits are made in
 * 64. Nothing is copied or allocated: the view points into the caller's block and is valid as long
 * as the block is.
 */
#include "engine/kest/graphics/picture_format.h"

namespace kest {
namespace graphics {
namespace {

// Reads byte by byte, low byte first, so the pointer needs no alignment.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

bool KnownDepth(uint32_t bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// The parts of a bitmap information header, whichever form it has.
struct Header {
  uint32_t size;
  int32_t width, height;
  uint32_t bpp, compression, imageSize, used;
  uint32_t entrySize;
};

// Fills the same fields from either header family. avail limits what may be read; on false the
// contents of h are not to be used.
bool ReadHeader(const uint8_t* info, uint32_t avail, Header* h) {
  if (avail < 4) return false;
  h->size = U32(info);
  // The core header has unsigned 16-bit sizes, three-byte colour entries and no compression, and
  // is refused here at 16 and 32 bits.
  if (h->size == kCoreHeaderSize) {
    if (avail < kCoreHeaderSize) return false;
    h->width = U16(info + 4);
    h->height = U16(info + 6);
    h->bpp = U16(info + 10);
    h->compression = kBiRgb;
    h->imageSize = 0;
    h->used = 0;
    h->entrySize = 3;
    return KnownDepth(h->bpp) && h->bpp != 16 && h->bpp != 32;
  }
  // The later forms share the first 40 bytes' layout; 16 to 64 bytes for
  // the shortened variants, up to 124 for the newest.
  if (h->size < 16 || h->size > 124 || avail < h->size) return false;
  h->width = int32_t(U32(info + 4));
  h->height = int32_t(U32(info + 8));
  h->bpp = U16(info + 14);
  // A field beyond the stated header size gets a default: a 16-byte header counts as uncompressed,
  // with no image size and no colour count.
  h->compression = h->size >= 20 ? U32(info + 16) : kBiRgb;
  h->imageSize = h->size >= 24 ? U32(info + 20) : 0;
  h->used = h->size >= 36 ? U32(info + 32) : 0;
  h->entrySize = 4;
  if (!KnownDepth(h->bpp)) return false;
  switch (h->compression) {
    case kBiRgb: return true;
    // Run-length bitmaps are stored bottom-up, so a negative height, which means top-down, is
    // refused.
    case kBiRle8: return h->bpp == 8 && h->height > 0;
    case kBiRle4: return h->bpp == 4 && h->height > 0;
    case kBiBitfields: return h->bpp == 16 || h->bpp == 32;
    default: return false;
  }
}

uint32_t ColourCount(const Header& h) {
  uint32_t max = MaxColours(h.bpp);
  // A stated count is capped at the depth's maximum. Without one, depths up to 8 bits have a full
  // table and deeper ones none.
  if (h.used) return h.used < max ? h.used : max;
  return h.bpp <= 8 ? max : 0;
}

// Bytes of the colour masks that follow a 40-byte header with bit fields.
uint32_t MaskBytes(const Header& h) {
  // Longer headers hold the masks within their own size; behind a 40-byte one they take three
  // times four bytes.
  return h.compression == kBiBitfields && h.size == 40 ? 12 : 0;
}

bool Dimensions(const Header& h, uint16_t* w, uint16_t* hh) {
  // Widened before the sign change, because the lowest 32-bit value has no positive counterpart.
  int64_t height = h.height < 0 ? -int64_t(h.height) : h.height;
  if (h.width <= 0 || height <= 0 || h.width > 0xFFFF || height > 0xFFFF) return false;
  *w = uint16_t(h.width);
  *hh = uint16_t(height);
  return true;
}

}  // namespace

uint32_t MaxColours(uint32_t bpp) { return bpp <= 8 ? (1u << bpp) : 256; }

bool HeadFromBitmapFile(const uint8_t* info, uint32_t size, PictureHead* head) {
  Header h;
  if (!ReadHeader(info, size, &h)) return false;
  if (!Dimensions(h, &head->width, &head->height)) return false;
  uint32_t colours = ColourCount(h);
  // An 8-bit file with a 40-byte header and no stated count needs 40 + 256 x 4 = 1064 bytes.
  uint64_t infoSize = uint64_t(h.size) + uint64_t(colours) * h.entrySize + MaskBytes(h);
  if (infoSize > size) return false;
  head->infoSize = uint32_t(infoSize);
  head->colourCount = uint16_t(colours);
  return true;
}

bool CheckBitmap(const uint8_t* block, uint32_t size, BitmapView* v) {
  if (size < kPictureHeadSize) return false;
  PictureHead& head = v->head;
  head.width = U16(block);
  head.height = U16(block + 2);
  head.infoSize = U32(block + 4);
  head.colourCount = U16(block + 8);
  uint32_t rest = size - kPictureHeadSize;
  const uint8_t* info = block + kPictureHeadSize;
  if (head.width == 0 || head.height == 0 || head.infoSize > rest) return false;
  Header h;
  // Bounded by infoSize rather than the whole block, so the header cannot reach into the pixel
  // bits.
  if (!ReadHeader(info, head.infoSize, &h)) return false;
  uint16_t w, hh;
  if (!Dimensions(h, &w, &hh)) return false;
  if (head.colourCount > MaxColours(h.bpp)) return false;
  uint64_t table = uint64_t(h.size) + uint64_t(head.colourCount) * h.entrySize + MaskBytes(h);
  if (table > head.infoSize) return false;
  // Without a stated count the system reads a full table for 8 bits or
  // fewer: it must be there too.
  if (h.bpp <= 8 && h.used == 0 &&
      uint64_t(h.size) + uint64_t(MaxColours(h.bpp)) * h.entrySize > head.infoSize)
    return false;
  if (h.used > MaxColours(h.bpp) && h.bpp <= 8) return false;
  // A stated count is checked at depths above 8 bits too, where the table is optional.
  if (h.used && uint64_t(h.size) + uint64_t(h.used) * h.entrySize + MaskBytes(h) > head.infoSize)
    return false;
  uint32_t bitsSize = rest - head.infoSize;
  if (h.compression == kBiRle8 || h.compression == kBiRle4) {
    // The length of compressed rows cannot be computed from the width, so the header has to state
    // the total.
    if (h.imageSize == 0 || h.imageSize > bitsSize) return false;
  } else {
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
    // 16 bytes.
    uint64_t stride = ((uint64_t(w) * h.bpp + 31) / 32) * 4;
    if (stride * hh > bitsSize) return false;
  }
  v->info = info;
  v->bits = info + head.infoSize;
  v->bitsSize = bitsSize;
  v->infoWidth = h.width;
  v->infoHeight = h.height;
  v->bitsPerPixel = uint16_t(h.bpp);
  v->headerSize = h.size;
  v->entrySize = h.entrySize;
  return true;
}

bool CheckMetafile(const uint8_t* block, uint32_t size, uint16_t* width, uint16_t* height) {
  constexpr uint32_t kMetaHeaderSize = 18;
  // The last four bytes are the size words, so the smallest block accepted is 18 + 4 = 22 bytes.
  if (size < kMetaHeaderSize + 4) return false;
  *width = U16(block + size - 4);
  *height = U16(block + size - 2);
  return *width != 0 && *height != 0;
}

}  // namespace graphics
}  // namespace kest
