/*
 * Checks DecodeInstallRecord on records built byte by byte. Record writes the fixed fields and
 * then the NUL-ended strings in the order the decoder reads them; the tests decode the result
 * whole, cut short, with wrong language figures and with another opcode.
 */
#include "engine/kest/install/install_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kest {
namespace {

// Lowest byte first: 0x180 becomes 80 01 00 00.
void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(char(v >> (8 * i)));
}

std::string Record(uint8_t opcode, const std::vector<std::string>& descriptions,
                   bool withSource = true) {
  std::string r(1, char(opcode));
  r += std::string("\x41\x80", 2);  // flags 0x8041
  Put32(&r, 0x100);                 // dataStart
  Put32(&r, 0x180);                 // dataEnd
  // Date, then time, each low byte first: 0x3A21 and 0x6B2D.
  r += std::string("\x21\x3A\x2D\x6B", 4);
  Put32(&r, 1234);                  // fileSize
  // The five version fields get 0x11 to 0x55, so a swapped pair would show.
  for (uint32_t v = 1; v <= 5; ++v) Put32(&r, v * 0x11);
  Put32(&r, 0xCAFEF00D);
  r += std::string("%MAINDIR%\\a.dll") + '\0';
  for (const std::string& d : descriptions) r += d + '\0';
  // The empty patch source still takes its NUL; without it the source would be read in its place.
  r += std::string("") + '\0';
  if (opcode == 0x12 && withSource) r += std::string("C:\\src\\*.*") + '\0';
  return r;
}

TEST(InstallRecordDecode, BothOpcodes) {
  for (uint8_t op : {uint8_t(0x00), uint8_t(0x12)}) {
    std::string r = Record(op, {"English", "Deutsch"});
    // One byte of the next record follows, and rec.length must stop before it.
    std::string script = r + "\x3F";
    InstallRecord rec;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(script.data());
    ASSERT_TRUE(DecodeInstallRecord(p, p + script.size(), 2, 1, &rec));
    EXPECT_EQ(rec.opcode, op);
    EXPECT_EQ(rec.flags, 0x8041);
    EXPECT_EQ(rec.dataStart, 0x100u);
    EXPECT_EQ(rec.dataEnd, 0x180u);
    EXPECT_EQ(rec.fileDate, 0x3A21);
    EXPECT_EQ(rec.fileTime, 0x6B2D);
    EXPECT_EQ(rec.fileSize, 1234u);
    EXPECT_EQ(rec.versionMS, 0x11u);
    EXPECT_EQ(rec.versionSubtype, 0x55u);
    EXPECT_EQ(rec.dataCrc, 0xCAFEF00Du);
    EXPECT_STREQ(rec.destination, "%MAINDIR%\\a.dll");
    EXPECT_STREQ(rec.description, "Deutsch");
    EXPECT_STREQ(rec.patchSource, "");
    EXPECT_STREQ(rec.source, op == 0x12 ? "C:\\src\\*.*" : "");
    EXPECT_EQ(rec.length, r.size());
  }
}

TEST(InstallRecordDecode, RefusesWhatDoesNotFrame) {
  std::string r = Record(0x12, {"One"});
  const uint8_t* p = reinterpret_cast<const uint8_t*>(r.data());
  InstallRecord rec;
  // Every cut inside the record fails, never reads past it.
  for (size_t n = 0; n < r.size(); ++n) {
    // Each cut is a copy of its own size, so the missing bytes do not lie behind it.
    std::vector<uint8_t> cut(r.begin(), r.begin() + long(n));
    EXPECT_FALSE(DecodeInstallRecord(cut.data(), cut.data() + cut.size(), 1, 0, &rec)) << n;
  }
  EXPECT_TRUE(DecodeInstallRecord(p, p + r.size(), 1, 0, &rec));
  // With two descriptions expected, the empty patch source is read as the second and the source as
  // the patch source; nothing is left for the source.
  EXPECT_FALSE(DecodeInstallRecord(p, p + r.size(), 2, 0, &rec));  // a language short
  EXPECT_FALSE(DecodeInstallRecord(p, p + r.size(), 1, 1, &rec));  // no such language
  std::string other = r;
  other[0] = 0x05;
  p = reinterpret_cast<const uint8_t*>(other.data());
  EXPECT_FALSE(DecodeInstallRecord(p, p + other.size(), 1, 0, &rec));
}

}  // namespace
}  // namespace kest
