// Icon files and version strings as the builder takes them.
#include <gtest/gtest.h>

#include "stub/layout/package_layout.h"
#include "tools/mkpackage/pe_resources.h"

namespace {

using namespace mkpackage;

// An .ico file holding the given images.
std::vector<uint8_t> IcoFile(const std::vector<IconImage>& images) {
  // Room for the 6-byte header and one 16-byte directory entry per image. The image data is
  // appended behind it, so with two images the first one starts at byte 38.
  std::vector<uint8_t> f(6 + 16 * images.size(), 0);
  layout::WriteU16(&f[2], 1);
  layout::WriteU16(&f[4], uint16_t(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    // Points into `f`, so it is good only until the insert at the end of this pass may move the
    // buffer.
    uint8_t* e = &f[6 + 16 * i];
    e[0] = images[i].width;
    e[1] = images[i].height;
    e[2] = images[i].colors;
    layout::WriteU16(e + 4, images[i].planes);
    layout::WriteU16(e + 6, images[i].bitCount);
    layout::WriteU32(e + 8, uint32_t(images[i].data.size()));
    // The current size is where this image's data will land, so it has to be written before the
    // insert.
    layout::WriteU32(e + 12, uint32_t(f.size()));
    f.insert(f.end(), images[i].data.begin(), images[i].data.end());
  }
  return f;
}

// The second image differs from the first in its dimensions and is one byte longer, so mixed-up
// images or lengths would show.
TEST(IconFile, ImagesComeOutAsTheyWentIn) {
  IconImage big = DefaultIcons()[0];
  big.width = big.height = 32;
  big.data.push_back(0x55);
  std::vector<IconImage> in = {DefaultIcons()[0], big};
  std::vector<IconImage> out;
  std::string error;
  ASSERT_TRUE(ParseIcoFile(IcoFile(in), &out, &error)) << error;
  ASSERT_EQ(out.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(out[i].width, in[i].width);
    EXPECT_EQ(out[i].bitCount, 4);
    EXPECT_EQ(out[i].data, in[i].data);
  }
  std::vector<uint8_t> group = BuildIconGroup(out);
  // Group entries take 14 bytes, not 16: a 2-byte icon id replaces the 4-byte file offset. The
  // second entry therefore starts at byte 20, with its size at 28 and its id at 32.
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  EXPECT_EQ(group[6 + 14], 32) << "second entry's width";
  EXPECT_EQ(layout::ReadU32(&group[6 + 14 + 8]), big.data.size());
  EXPECT_EQ(layout::ReadU16(&group[6 + 14 + 12]), 2) << "icon ids 1..n";
}

TEST(IconFile, BrokenFilesAreRefused) {
  std::vector<uint8_t> good = IcoFile(DefaultIcons());
  // The first directory entry starts at byte 6. Its bytes 11 and 15 are the high bytes of the
  // little-endian size and offset, so 0x7F there gives a value of at least 0x7F000000, far past
  // the end.
  struct Case {
    const char* name;
    size_t at;  // byte to change, or the length to cut to when value < 0
    int value;
  } cases[] = {
      {"empty", 0, -1},
      {"a cursor file", 2, 2},
      {"no images", 4, 0},
      {"directory cut", 10, -1},
      {"image offset behind the end", 6 + 15, 0x7F},
      {"image size behind the end", 6 + 11, 0x7F},
      {"image cut", 100, -1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = good;
    if (c.value < 0) f.resize(c.at);
    else f[c.at] = uint8_t(c.value);
    std::vector<IconImage> out;
    std::string error;
    EXPECT_FALSE(ParseIcoFile(f, &out, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(VersionBlock, LengthsAndStrings) {
  struct Case {
    const char* text;
    bool ok;
    uint16_t v[4];
  } cases[] = {
      {"4.3.2.1", true, {4, 3, 2, 1}}, {"7", true, {7, 0, 0, 0}},   {"1.65535", true, {1, 65535, 0, 0}},
      {"1.65536", false, {}},          {"1.2.3.4.5", false, {}},    {"1..2", false, {}},
      {"", false, {}},                 {"1.-2", false, {}},
  };
  for (const Case& c : cases) {
    // Filled with nines so that parts left out of the text, as in "7", must really be set to zero.
    uint16_t v[4] = {9, 9, 9, 9};
    EXPECT_EQ(ParseVersion(c.text, v), c.ok) << c.text;
    if (c.ok) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], c.v[i]) << c.text;
    }
  }
  VersionInfo info;
  ASSERT_TRUE(ParseVersion("4.3.2.1", info.version));
  info.productName = "Prod";
  std::vector<uint8_t> b = BuildVersionBlock(info);
  EXPECT_EQ(layout::ReadU16(&b[0]), b.size()) << "root length covers the block";
  EXPECT_EQ(layout::ReadU16(&b[2]), 52) << "fixed part";
  EXPECT_EQ(b.size() % 4, 0u);
  // Widens ASCII text to UTF-16 little-endian, the form in which the block holds its strings.
  auto wide = [](const std::string& s) {
    std::string w;
    for (char ch : s) w += ch, w += '\0';
    return w;
  };
  std::string all(b.begin(), b.end());
  EXPECT_NE(all.find(wide("ProductName") + std::string("\0\0", 2)), std::string::npos);
  EXPECT_NE(all.find(wide("4.3.2.1")), std::string::npos);
  // Fixed part: signature, then file version high and low words.
  size_t sig = all.find(std::string("\xBD\x04\xEF\xFE", 4));
  // Must stop the test here, since the reads below index from `sig`.
  ASSERT_NE(sig, std::string::npos);
  // The major number is in the high word: 4.3 gives 0x00040003 and 2.1 gives 0x00020001.
  EXPECT_EQ(layout::ReadU32(&b[sig + 8]), 0x00040003u);
  EXPECT_EQ(layout::ReadU32(&b[sig + 12]), 0x00020001u);
}

}  // namespace
