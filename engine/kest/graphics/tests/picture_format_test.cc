/*
 * Checks the bitmap and metafile parsers against byte strings built in memory. A BitmapSpec
 * describes a picture, the builders in picture_bytes.h turn it into bytes, and the parser's
 * verdict and the fields it fills are compared with expected values. Damaged input is made either
 * by a spec whose fields contradict each other or by patching bytes after the build. The tests
 * share no state and can run in any order.
 */
#include "engine/kest/graphics/picture_format.h"

#include <gtest/gtest.h>

#include "picture_bytes.h"

namespace kest {
namespace graphics {
namespace {

using test::BitmapSpec;

// The pointer borrows the string's storage, so the string must outlive its use and stay unchanged
// meanwhile.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(BitmapFileHead, ColourCounts) {
  struct Case {
    const char* what;
    BitmapSpec spec;
    bool ok;
    uint16_t colours;
    uint32_t infoSize;
  };
  // `used` is the count the header declares and `entries` the number of table entries really
  // written. They are separate so that a case can make them disagree. Width and height keep their
  // default of 4.
  auto spec = [](uint16_t bpp, uint32_t header, uint32_t used, uint32_t entries,
                 uint32_t compression = 0) {
    BitmapSpec b;
    b.bpp = bpp;
    b.headerSize = header;
    b.used = used;
    b.tableEntries = entries;
    b.compression = compression;
    return b;
  };
  // The expected infoSize is the header plus 4 bytes per colour, or 3 with the 12-byte header: two
  // colours there give 12 + 6 = 18. In the masks case three 4-byte entries supply the masks, so
  // infoSize is 40 + 12 = 52 though the colour count stays 0. The short-table case holds 40 + 40 +
  // 16 = 96 bytes where 256 colours would need 1064 before the pixels.
  const Case cases[] = {
      {"8 bits, no count", spec(8, 40, 0, 256), true, 256, 40 + 1024},
      {"8 bits, 16 used", spec(8, 40, 16, 16), true, 16, 40 + 64},
      {"4 bits, no count", spec(4, 40, 0, 16), true, 16, 40 + 64},
      {"1 bit core header", spec(1, 12, 0, 2), true, 2, 12 + 6},
      {"24 bits core header", spec(24, 12, 0, 0), true, 0, 12},
      {"24 bits", spec(24, 40, 0, 0), true, 0, 40},
      // 16 and 32 bits have no colour table; 2 to the 32nd would be undefined.
      {"16 bits", spec(16, 40, 0, 0), true, 0, 40},
      {"32 bits", spec(32, 40, 0, 0), true, 0, 40},
      {"32 bits with masks", spec(32, 40, 0, 3, 3), true, 0, 52},
      // A used count beyond the depth is held to it.
      {"8 bits claiming 100000 colours", spec(8, 40, 100000, 256), true, 256, 40 + 1024},
      {"4 bits claiming 300", spec(4, 40, 300, 16), true, 16, 40 + 64},
      {"header short of its table", spec(8, 40, 0, 10), false, 0, 0},
      {"unknown depth", spec(7, 40, 0, 0), false, 0, 0},
      {"unknown header", spec(8, 20000, 0, 0), false, 0, 0},
      {"jpeg compression", spec(24, 40, 0, 0, 4), false, 0, 0},
  };
  for (const Case& c : cases) {
    std::string body = test::BitmapInfoAndBits(c.spec);
    PictureHead head = {};
    bool ok = HeadFromBitmapFile(Bytes(body), uint32_t(body.size()), &head);
    EXPECT_EQ(ok, c.ok) << c.what;
    // A refused bitmap has no head values to compare, and a wrong verdict has already been
    // reported above.
    if (!ok || !c.ok) continue;
    EXPECT_EQ(head.colourCount, c.colours) << c.what;
    EXPECT_EQ(head.infoSize, c.infoSize) << c.what;
    EXPECT_EQ(head.width, 4) << c.what;
    EXPECT_EQ(head.height, 4) << c.what;
  }
}

TEST(BitmapFileHead, Dimensions) {
  BitmapSpec b;
  b.bpp = 24;
  b.tableEntries = 0;
  b.height = -3;  // top-down
  std::string body = test::BitmapInfoAndBits(b);
  PictureHead head = {};
  ASSERT_TRUE(HeadFromBitmapFile(Bytes(body), uint32_t(body.size()), &head));
  EXPECT_EQ(head.height, 3);
  for (int32_t w : {0, -5, 70000}) {
    BitmapSpec one = b;
    one.width = 1;
    one.height = 1;
    std::string s = test::BitmapInfoAndBits(one);
    // The width is at bytes 4 to 7 of the 40-byte header, low byte first. It is patched in after a
    // 1 x 1 build because the builder sizes its pixel row from the width. 70000 is 0x11170, more
    // than 16 bits can hold.
    for (int i = 0; i < 4; ++i) s[size_t(4 + i)] = char(uint32_t(w) >> (8 * i));
    EXPECT_FALSE(HeadFromBitmapFile(Bytes(s), uint32_t(s.size()), &head)) << w;
  }
}

TEST(CheckBitmap, BlocksAndBounds) {
  struct Case {
    const char* what;
    BitmapSpec spec;
    uint16_t colourCount;
    bool ok;
  };
  BitmapSpec eight;
  eight.bpp = 8;
  BitmapSpec shortBits = eight;
  shortBits.bitsShort = 1;
  BitmapSpec rgb;
  rgb.bpp = 32;
  rgb.tableEntries = 0;
  BitmapSpec fewEntries = eight;
  fewEntries.used = 4;
  fewEntries.tableEntries = 4;
  BitmapSpec bigUsed = eight;
  bigUsed.used = 1000;
  // The count in the block's head, the count in the bitmap header and the bytes present must
  // agree. An 8-bit 4 x 4 picture has 16 pixel bytes, so `shortBits` leaves 15. `bigUsed` declares
  // 1000 colours in its header over a table of 256.
  const Case cases[] = {
      {"8 bits", eight, 256, true},
      {"32 bits", rgb, 0, true},
      {"8 bits with 4 used", fewEntries, 4, true},
      {"count above the depth", eight, 257, false},
      {"32 bits with a count", rgb, 16, false},
      {"pixel bits one byte short", shortBits, 256, false},
      {"used count past the table", bigUsed, 256, false},
  };
  for (const Case& c : cases) {
    std::string block = test::PictureBlock(c.spec, c.colourCount);
    BitmapView v;
    EXPECT_EQ(CheckBitmap(Bytes(block), uint32_t(block.size()), &v), c.ok) << c.what;
  }
  // Every prefix of a good block is refused without reading past it.
  std::string good = test::PictureBlock(eight, 256);
  // The whole block is 10 + 40 + 1024 + 16 = 1090 bytes, so this tries lengths 0 to 1089, cutting
  // in turn through the head, header, table and pixels.
  for (size_t n = 0; n < good.size(); ++n) {
    std::string prefix = good.substr(0, n);
    BitmapView v;
    EXPECT_FALSE(CheckBitmap(Bytes(prefix), uint32_t(n), &v)) << n;
  }
  std::string block = test::PictureBlock(eight, 256);
  // infoSize is at bytes 4 to 7, low byte first, after the two 16-bit dimensions. 1064 is
  // 0x00000428, and these two writes make it 0x7F0004FF.
  block[4] = char(0xFF);  // infoSize beyond the block
  block[7] = char(0x7F);
  BitmapView v;
  EXPECT_FALSE(CheckBitmap(Bytes(block), uint32_t(block.size()), &v));
}

TEST(CheckMetafile, SizeWords) {
  // The width and height are the last four bytes, after 18 bytes left at zero, 22 in all.
  std::string m(18, '\0');
  test::Put16(&m, 30);
  test::Put16(&m, 20);
  uint16_t w = 0, h = 0;
  ASSERT_TRUE(CheckMetafile(Bytes(m), uint32_t(m.size()), &w, &h));
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  // Clearing the low byte is enough, as 20 fits in one byte and the high byte is already zero.
  m[m.size() - 2] = 0;  // height 0 would divide the viewport extent by zero
  EXPECT_FALSE(CheckMetafile(Bytes(m), uint32_t(m.size()), &w, &h));
  EXPECT_FALSE(CheckMetafile(Bytes(m), 10, &w, &h));
}

}  // namespace
}  // namespace graphics
}  // namespace kest
