// Small bitmap fixtures in the file form and the in-memory form.
#ifndef ENGINE_KEST_GRAPHICS_TESTS_PICTURE_BYTES_H_
#define ENGINE_KEST_GRAPHICS_TESTS_PICTURE_BYTES_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace kest {
namespace graphics {
namespace test {

inline void Put16(std::string* s, uint32_t v) {
  s->push_back(char(v));
  s->push_back(char(v >> 8));
}
inline void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(char(v >> (8 * i)));
}

struct BitmapSpec {
  int32_t width = 4, height = 4;
  uint16_t bpp = 8;
  uint32_t headerSize = 40;
  uint32_t compression = 0;
  uint32_t used = 0;        // biClrUsed
  uint32_t tableEntries = 256;
  std::vector<uint32_t> colours;  // 0x00RRGGBB per entry; missing ones black
  uint32_t pixel = 0;       // every pixel: an index, or the 0x00RRGGBB colour
  int64_t rightPixel = -1;  // when set, the right half's pixels
  int32_t bitsShort = 0;    // bytes left out of the pixel bits
};

// The information header, colour table and pixel bits.
inline std::string BitmapInfoAndBits(const BitmapSpec& b) {
  std::string s;
  if (b.headerSize == 12) {
    Put32(&s, 12);
    Put16(&s, uint32_t(b.width));
    Put16(&s, uint32_t(b.height));
    Put16(&s, 1);
    Put16(&s, b.bpp);
  } else {
    Put32(&s, b.headerSize);
    Put32(&s, uint32_t(b.width));
    Put32(&s, uint32_t(b.height));
    Put16(&s, 1);
    Put16(&s, b.bpp);
    Put32(&s, b.compression);
    Put32(&s, 0);
    Put32(&s, 2835);
    Put32(&s, 2835);
    Put32(&s, b.used);
    Put32(&s, 0);
    s.resize(b.headerSize, '\0');
  }
  for (uint32_t i = 0; i < b.tableEntries; ++i) {
    uint32_t c = i < b.colours.size() ? b.colours[i] : 0;
    s.push_back(char(c));
    s.push_back(char(c >> 8));
    s.push_back(char(c >> 16));
    if (b.headerSize != 12) s.push_back('\0');
  }
  int32_t h = b.height < 0 ? -b.height : b.height;
  uint32_t stride = ((uint32_t(b.width) * b.bpp + 31) / 32) * 4;
  std::string row(stride, '\0');
  for (int32_t x = 0; x < b.width; ++x) {
    uint32_t pixel = (b.rightPixel >= 0 && x >= b.width / 2) ? uint32_t(b.rightPixel) : b.pixel;
    if (b.bpp == 8) row[size_t(x)] = char(pixel);
    if (b.bpp == 24 || b.bpp == 32) {
      size_t at = size_t(x) * (b.bpp / 8);
      row[at] = char(pixel);
      row[at + 1] = char(pixel >> 8);
      row[at + 2] = char(pixel >> 16);
    }
  }
  for (int32_t y = 0; y < h; ++y) s += row;
  if (b.bitsShort) s.resize(s.size() - size_t(b.bitsShort));
  return s;
}

inline uint32_t InfoSizeOf(const BitmapSpec& b) {
  return b.headerSize + b.tableEntries * (b.headerSize == 12 ? 3 : 4);
}

// A .bmp file.
inline std::string BitmapFile(const BitmapSpec& b) {
  std::string body = BitmapInfoAndBits(b);
  std::string s = "BM";
  Put32(&s, uint32_t(14 + body.size()));
  Put32(&s, 0);
  Put32(&s, 14 + InfoSizeOf(b));
  return s + body;
}

// The in-memory picture form: head, information, bits.
inline std::string PictureBlock(const BitmapSpec& b, uint16_t colourCount) {
  std::string s;
  int32_t h = b.height < 0 ? -b.height : b.height;
  Put16(&s, uint32_t(b.width));
  Put16(&s, uint32_t(h));
  Put32(&s, InfoSizeOf(b));
  Put16(&s, colourCount);
  return s + BitmapInfoAndBits(b);
}

}  // namespace test
}  // namespace graphics
}  // namespace kest

#endif  // ENGINE_KEST_GRAPHICS_TESTS_PICTURE_BYTES_H_
