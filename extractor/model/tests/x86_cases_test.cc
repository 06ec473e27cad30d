// How the decoder cuts instructions and which channel each field goes to.
#include <gtest/gtest.h>

#include <algorithm>

#include "model_format.h"
#include "modelenc.h"
#include "skeleton.h"
#include "tiny_pe.h"

namespace qm::model {
namespace {

struct Expect {
  std::vector<uint8_t> bytes;
  unsigned total;                 // 0: starts no instruction
  std::vector<unsigned> channels;  // of the fields, in order
};

TEST(X86Cut, LengthsAndChannels) {
  const Expect cases[] = {
      {{0x66, 0xE8}, 6, {3}},            // operand size does not shorten rel32
      {{0x67, 0xE8}, 4, {2}},            // address size does
      {{0xD8, 0xBF}, 6, {13}},           // x87 memory form by reg: [edi+disp32]
      {{0xD8, 0x3D}, 6, {5}},            // disp32 without base: absolute
      {{0x64, 0x8B, 0x05}, 7, {4}},      // FS disp32
      {{0x8B, 0x05}, 6, {5}},            // [disp32]
      {{0x8B, 0x83}, 6, {13}},           // [ebx+disp32]
      {{0x8B, 0x04, 0x25}, 7, {5}},      // SIB without base and index
      {{0x8B, 0x04, 0x85}, 7, {13}},     // SIB with index
      {{0x8B, 0x45}, 3, {9}},
      {{0x89, 0x45}, 3, {15}},
      {{0xFF, 0x75}, 3, {16}},
      {{0x83, 0x45}, 4, {17, 10}},
      {{0xC6, 0x45}, 4, {18, 25}},
      {{0xC7, 0x45}, 7, {19, 14}},
      {{0x8D, 0x45}, 3, {20}},
      {{0x39, 0x45}, 3, {21}},
      {{0xF6, 0x45}, 4, {22, 25}},
      {{0x01, 0x45}, 3, {23}},
      {{0x6A}, 2, {24}},
      {{0xB8}, 5, {6}},
      {{0x66, 0xB8}, 4, {2}},
      {{0x68}, 5, {7}},
      {{0xC7, 0x05}, 10, {5, 14}},
      {{0x9A}, 7, {12, 2}},
      {{0x66, 0x9A}, 6, {12}},
      {{0xA1}, 5, {12}},
      {{0x67, 0xA1}, 4, {2}},
      {{0xC8}, 4, {2, 25}},
      {{0xEB}, 2, {1}},
      {{0x0F, 0x84}, 6, {3}},
      {{0x0F, 0xBA, 0xE0}, 4, {25}},
      {{0xF3}, 1, {}},                   // REP is an instruction of its own
      {{0xF0}, 1, {}},
      {{0xD5}, 1, {}},
      {{0xD4, 0x0A}, 1, {}},
      {{0xD4, 0x0B}, 0, {}},
      {{0xF2}, 0, {}},
      {{0xF1}, 0, {}},
      {{0xD6}, 0, {}},
      {{0x66, 0x66, 0x90}, 0, {}},       // a repeated prefix class
      {{0x2E, 0x3E, 0x90}, 0, {}},       // two segment overrides
      {{0x66, 0x67, 0x66, 0x67, 0x66, 0x67, 0x66, 0x67, 0x66, 0x67, 0x66, 0x67, 0x66, 0x67,
        0x66, 0x05}, 0, {}},             // would not fit the 16-byte buffer
      {{0x66, 0x67, 0x66, 0x67, 0x66, 0x67, 0x66, 0x67, 0x66, 0x67, 0x66, 0x67, 0x90}, 13, {}},
      {{0xC6, 0x48}, 0, {}},             // C6 only /0
      {{0xFF, 0x38}, 0, {}},             // FF /7
      {{0x0F, 0x05}, 0, {}},
      {{0xDF, 0x08}, 0, {}},             // DF /1
      {{0xD9, 0xD1}, 0, {}},
      {{0xDE, 0xD9}, 2, {}},
  };
  for (const Expect& c : cases) {
    std::vector<uint8_t> b = c.bytes;
    b.resize(b.size() + 8, 0);
    SkeletonInstruction ins;
    const bool ok = RecogniseSkeleton(b.data(), static_cast<uint32_t>(c.bytes.size()), &ins);
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(ok ? ins.total : 0u, c.total);
    if (!ok) continue;
    std::vector<unsigned> channels;
    for (unsigned i = 0; i < ins.plan.fieldCount; ++i) channels.push_back(ins.plan.field[i].channel);
    EXPECT_EQ(channels, c.channels);
  }
}

TEST(X86Cut, ShortBranchToTheNextInstructionUsesTheThreeByteForm) {
  // The small image holds "jmp +0" (EB 00) between two short branches.
  const std::vector<uint8_t> image = test::MakeTinyPe();
  const modelenc::EncodeResult r = modelenc::EncodeExecutable(image.data(), image.size());
  ASSERT_TRUE(r.modelled) << r.reason;
  const std::vector<uint8_t>& ch1 = r.sub[SubOfChannel(kChShortBranch)];
  const uint8_t form[] = {0x80, 0x02, 0x00};
  EXPECT_NE(std::search(ch1.begin(), ch1.end(), form, form + 3), ch1.end());
  EXPECT_EQ(ch1.size(), 5u);  // je +2 and jne -8 as plain counts
}

}  // namespace
}  // namespace qm::model
