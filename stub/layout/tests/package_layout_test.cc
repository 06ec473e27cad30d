/*
 * Pins the package's binary layout by building byte images and size tables by hand and checking
 * what the layout helpers make of them. The header tests write distinct values at literal offsets,
 * so a moved or swapped field shows up as a wrong number. The other tests cover the arithmetic for
 * an entry's data length and the rules that decide whether a fixed entry is present.
 */
#include "stub/layout/package_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace layout;

TEST(PackageLayout, HeaderFieldsAtTheirOffsets) {
  // The buffer ends with the fixed part although the text length below says 95, so
  // ReadHeaderFixedPart has to leave the text block alone.
  std::vector<uint8_t> b(kHeaderFixedSize, 0);
  WriteU32(&b[1], 0x0422353E);
  // Negative values show that the 16-bit fields keep their sign: -128 is stored as 0xFF80 and must
  // come back as -128.
  const int16_t gradient[6] = {128, 0, 255, -128, 0, -255};
  for (int i = 0; i < 6; ++i) WriteU16(&b[5 + 2 * i], uint16_t(gradient[i]));
  WriteU32(&b[17], 7);
  WriteU32(&b[21], 67205);
  // Each slot holds 1000 plus its index, so a value names its slot: 1011 in diskPromptStored
  // proves that it is slot 11.
  for (uint32_t i = 0; i < 16; ++i) WriteU32(&b[25 + 4 * i], 1000 + i);
  b[89] = 1;
  b[90] = 8;
  b[91] = 95;

  PackageHeader h;
  ReadHeaderFixedPart(b.data(), &h);
  EXPECT_EQ(h.headerFlags, 0x0422353Eu);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(h.gradient[i], gradient[i]) << i;
  EXPECT_EQ(h.exitEventOffset, 7u);
  EXPECT_EQ(h.cancelEventOffset, 67205u);
  EXPECT_EQ(h.entrySizes.scriptSize, 1000u);
  EXPECT_EQ(h.entrySizes.diskPromptStored, 1011u);
  EXPECT_EQ(h.entrySizes.expectedLength, 1013u);
  EXPECT_EQ(h.entrySizes.bitmapSize, 1015u);
  // Access by slot number must agree with the named members checked above.
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(SlotValue(h.entrySizes, EntrySlot(i)), 1000 + i);
  EXPECT_EQ(h.fontCharset, 1);
  EXPECT_EQ(h.fontPointSize, 8);
  EXPECT_EQ(h.textLength, 95);
}

// The cases sit on the boundaries. In ZIP mode a 12-byte name needs 30 + 12 = 42 bytes, so 41
// fails; in raw mode 4 bytes are just the CRC and leave no data, and 3 are too few.
TEST(PackageLayout, DataLengthFromStoredSize) {
  struct Case {
    bool zip;
    uint32_t stored, name;
    bool ok;
    uint32_t d;
  } cases[] = {
      {true, 30, 0, true, 0},      {true, 100, 12, true, 58}, {true, 41, 12, false, 0},
      {true, 0, 0, false, 0},      {false, 4, 0, true, 0},    {false, 3, 0, false, 0},
      {false, 4000, 9, true, 3996},  // raw mode has no name
  };
  for (const Case& c : cases) {
    // The odd start value exposes a call that reports success without writing the length. After a
    // refusal the length is not looked at.
    uint32_t d = 0xDEAD;
    EXPECT_EQ(EntryDataLength(c.zip, c.stored, c.name, &d), c.ok) << c.stored;
    if (c.ok) {
      EXPECT_EQ(d, c.d) << c.stored;
    }
  }
}

TEST(PackageLayout, FixedEntryPresence) {
  EntrySizeTable sizes;
  std::memset(&sizes, 0, sizeof sizes);
  sizes.patchHelperStored = 500;  // ignored without bit 15
  // Only the header bits say whether patch and register helpers are there.
  EXPECT_FALSE(FixedEntryPresent(kPatchHelperEntry, 0, sizes));
  EXPECT_TRUE(FixedEntryPresent(kPatchHelperEntry, HeaderFlags::kHasPatchHelper, sizes));
  EXPECT_FALSE(FixedEntryPresent(kRegisterHelperEntry, HeaderFlags::kHasPatchHelper, sizes));
  EXPECT_TRUE(FixedEntryPresent(kRegisterHelperEntry, HeaderFlags::kHasRegisterHelper, sizes));
  // Slots 6 and 7 say it themselves.
  EXPECT_FALSE(FixedEntryPresent(kProgressUiHelperEntry, 0xFFFFFFFF, sizes));
  // Even with every header bit set, a stored size of zero keeps these two helpers absent; below, a
  // nonzero size suffices with no bit set.
  EXPECT_FALSE(FixedEntryPresent(kDownloadHelperEntry, 0xFFFFFFFF, sizes));
  sizes.progressUiHelperStored = 40;
  sizes.downloadHelperStored = 40;
  EXPECT_TRUE(FixedEntryPresent(kProgressUiHelperEntry, 0, sizes));
  EXPECT_TRUE(FixedEntryPresent(kDownloadHelperEntry, 0, sizes));
  // Bitmap, script, engine and disk-prompt set are always read.
  for (FixedEntry e : {kBitmapEntry, kScriptEntry, kEngineEntry, kDiskPromptEntry})
    EXPECT_TRUE(FixedEntryPresent(e, 0, sizes)) << e;
}

}  // namespace

namespace {

// Neighbouring fields get different values, such as 111 and 222 for the two sizes, so that a swap
// is noticed.
TEST(PackageLayout, LocalHeaderFields) {
  using namespace layout;
  uint8_t b[kLocalHeaderSize] = {};
  WriteU32(b, kLocalHeaderSignature);
  WriteU16(b + 4, kZipVersion);
  WriteU16(b + 6, kLocalFlags);
  WriteU16(b + 8, kMethodDeflate);
  WriteU16(b + 10, 0x1234);
  WriteU16(b + 12, 0x5678);
  WriteU32(b + 14, 0xCAFEBABE);
  WriteU32(b + 18, 111);
  WriteU32(b + 22, 222);
  WriteU16(b + 26, 12);
  WriteU16(b + 28, 3);
  PackageEntry e;
  ReadLocalHeader(b, &e);
  // The signature and flags are compared with literals, not with the constants written above, so a
  // changed constant fails here.
  EXPECT_EQ(e.signature, 0x04034B50u);
  EXPECT_EQ(e.flags, 0x8000);
  EXPECT_EQ(e.dosTime, 0x1234);
  EXPECT_EQ(e.dosDate, 0x5678);
  EXPECT_EQ(e.crc32, 0xCAFEBABEu);
  EXPECT_EQ(e.compressedSize, 111u);
  EXPECT_EQ(e.uncompressedSize, 222u);
  EXPECT_EQ(e.nameLength, 12);
  EXPECT_EQ(e.extraLength, 3);
}

}  // namespace
