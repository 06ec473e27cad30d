// The in-memory picture form shared by the background pictures and the
// wizard picture, and the checks that make a picture safe to draw.
//
// A bitmap is a 10-byte head (u16 width, u16 height, u32 infoSize, u16
// colourCount) followed by the bitmap information (header and colour
// table, infoSize bytes) and the pixel bits. A metafile is its bits with
// u16 width and u16 height in the last four bytes. Portable.
#ifndef ENGINE_KEST_GRAPHICS_PICTURE_FORMAT_H_
#define ENGINE_KEST_GRAPHICS_PICTURE_FORMAT_H_

#include <stdint.h>

namespace kest {
namespace graphics {

constexpr uint32_t kPictureHeadSize = 10;
constexpr uint32_t kFileHeaderSize = 14;  // "BM", file size, reserved, bits offset
constexpr uint32_t kCoreHeaderSize = 12;

struct PictureHead {
  uint16_t width, height;
  uint32_t infoSize;
  uint16_t colourCount;
};

// A bitmap checked by CheckBitmap: where its parts lie inside the block.
struct BitmapView {
  PictureHead head;
  const uint8_t* info;  // the bitmap information (header first)
  const uint8_t* bits;
  uint32_t bitsSize;    // bytes from bits to the end of the block
  int32_t infoWidth, infoHeight;  // as the header states them (height may be negative)
  uint16_t bitsPerPixel;
  uint32_t headerSize;
  uint32_t entrySize;   // 3 (core header) or 4
};

// Entries a colour table of this depth can have: 2 to the depth up to 8
// bits; above that the table is only an optional hint of at most 256.
uint32_t MaxColours(uint32_t bitsPerPixel);

// The head LoadBitmapFile writes for a bitmap file: `info` is the file
// behind its 14-byte header, `size` its length. False for an unknown
// header, depth or compression, a size outside the 16-bit head, or
// information that passes the end.
bool HeadFromBitmapFile(const uint8_t* info, uint32_t size, PictureHead* head);

// Checks a bitmap in the in-memory form over its whole block: the head, a
// header of a known size, depth and compression, colourCount within the
// depth and within infoSize, and pixel bits that lie inside the block.
bool CheckBitmap(const uint8_t* block, uint32_t size, BitmapView* view);

// A metafile: at least a metafile header and the size words, both sizes
// above 0 (they divide the viewport extent).
bool CheckMetafile(const uint8_t* block, uint32_t size, uint16_t* width, uint16_t* height);

}  // namespace graphics
}  // namespace kest

#endif  // ENGINE_KEST_GRAPHICS_PICTURE_FORMAT_H_
