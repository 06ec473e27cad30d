// The billboard bitmap check: well-formed packed bitmaps of each depth pass
// with the right geometry; every damaged field is refused.
#include "stub/billboard_bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the lowest byte first, whatever the host's byte order: 257 becomes 01 01 00 00.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// Builds a packed bitmap of exactly the needed size: a 40-byte header, the colour table and zeroed
// rows. With `used` 0 the table is full at 8 bits or fewer and absent above. Rows round up to four
// bytes: 33 pixels at 1 bit take (33 + 31) / 32 = 2 words, so 8 bytes.
Bytes MakeDib(int32_t w, int32_t h, uint16_t bits, uint32_t used = 0) {
  uint32_t table = used ? used : (bits <= 8 ? 1u << bits : 0);
  uint32_t stride = ((w * bits + 31) / 32) * 4;
  // A negative height means top-down rows: the header keeps the sign, the size uses the magnitude.
  Bytes b(40 + 4 * table + stride * uint32_t(h < 0 ? -h : h), 0);
  Put32(b, 0, 40);
  Put32(b, 4, uint32_t(w));
  Put32(b, 8, uint32_t(h));
  Put16(b, 12, 1);
  Put16(b, 14, bits);
  Put32(b, 32, used);
  return b;
}

TEST(BillboardBitmapTest, WellFormedBitmapsGiveTheirGeometry) {
  struct Case {
    int32_t w, h;
    uint16_t bits;
    uint32_t used, table, palette;
  };
  // The 17 by 9 case tells the two counts apart: 20 table entries put the pixels at 40 + 80 = 120,
  // yet the palette has 256.
  const Case cases[] = {
      {201, 84, 8, 0, 256, 256}, {33, 7, 1, 0, 2, 2},   {10, 10, 4, 0, 16, 16},
      {64, 48, 24, 0, 0, 0},     {5, -3, 32, 0, 0, 0},  {17, 9, 8, 20, 20, 256},
      {3, 3, 16, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Bytes b = MakeDib(c.w, c.h, c.bits, c.used);
    BillboardBitmap info;
    ASSERT_TRUE(CheckBillboardBitmap(b.data(), b.size(), &info));
    EXPECT_EQ(info.width, c.w);
    EXPECT_EQ(info.height, c.h < 0 ? -c.h : c.h);
    EXPECT_EQ(info.tableEntries, c.table);
    EXPECT_EQ(info.paletteEntries, c.palette);
    EXPECT_EQ(info.pixelOffset, 40 + 4 * c.table);
    // One byte short of the last row is damage.
    EXPECT_FALSE(CheckBillboardBitmap(b.data(), b.size() - 1, &info));
  }
}

TEST(BillboardBitmapTest, DamagedFieldsAreRefused) {
  // Each change is made to a sound bitmap of 40 + 1024 + 200 = 1264 bytes. The huge height gives
  // 20 * 0x40000000 bytes of rows, which wraps to 0 in 32 bits, so a size computed that way would
  // seem to fit. The last case leaves 1000 bytes for a table of 1024.
  const std::pair<const char*, std::function<void(Bytes&)>> damage[] = {
      {"header size 12", [](Bytes& b) { Put32(b, 0, 12); }},
      {"header size 41", [](Bytes& b) { Put32(b, 0, 41); }},
      {"header size past the data", [](Bytes& b) { Put32(b, 0, 124); b.resize(100); }},
      {"zero width", [](Bytes& b) { Put32(b, 4, 0); }},
      {"negative width", [](Bytes& b) { Put32(b, 4, uint32_t(-4)); }},
      {"zero height", [](Bytes& b) { Put32(b, 8, 0); }},
      {"huge height", [](Bytes& b) { Put32(b, 8, 0x40000000); }},
      {"two planes", [](Bytes& b) { Put16(b, 12, 2); }},
      {"7 bits", [](Bytes& b) { Put16(b, 14, 7); }},
      {"0 bits", [](Bytes& b) { Put16(b, 14, 0); }},
      {"compressed", [](Bytes& b) { Put32(b, 16, 1); }},
      {"257 colours at 8 bits", [](Bytes& b) { Put32(b, 32, 257); }},
      {"colour table past the data", [](Bytes& b) { Put32(b, 32, 0); Put16(b, 14, 8); b.resize(40 + 1000); }},
  };
  for (const auto& d : damage) {
    SCOPED_TRACE(d.first);
    Bytes b = MakeDib(20, 10, 8);
    BillboardBitmap info;
    // Passing here first shows that the refusal below comes from the damage.
    ASSERT_TRUE(CheckBillboardBitmap(b.data(), b.size(), &info));
    d.second(b);
    EXPECT_FALSE(CheckBillboardBitmap(b.data(), b.size(), &info));
  }
  BillboardBitmap info;
  // Too little data for a header: none at all, then 39 bytes, one short of the 40 needed.
  EXPECT_FALSE(CheckBillboardBitmap(nullptr, 0, &info));
  Bytes tiny(39, 0);
  EXPECT_FALSE(CheckBillboardBitmap(tiny.data(), tiny.size(), &info));
}

}  // namespace
