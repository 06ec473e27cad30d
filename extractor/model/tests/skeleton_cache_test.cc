// The skeleton cache answers as RecogniseSkeleton does, whatever bytes came
// before: the cases share leading bytes that later bytes decide differently.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "skeleton.h"

namespace qm::model {
namespace {

// The shape RecogniseSkeleton gives, as text, or "none".
std::string Expected(const uint8_t* b, uint32_t n) {
  SkeletonInstruction ins;
  if (!RecogniseSkeleton(b, n, &ins)) return "none";
  const uint8_t op = ins.opcodeByte;
  const bool ends = op == 0xC2 || op == 0xC3 || op == 0xE9 || op == 0xEB ||
                    (op == 0xFF && ((b[ins.prefixCount + 1] >> 3) & 7) == 4);
  std::string s = std::to_string(ins.prefixCount) + "/" +
                  std::to_string(ins.prefixCount + ins.plan.skeleton) + "/" +
                  std::to_string(ins.total) + (ends ? " ends" : "") +
                  (op == 0x90 || op == 0xCC ? " filler" : "");
  for (unsigned i = 0; i < ins.plan.fieldCount; ++i) {
    const x86::Field& f = ins.plan.field[i];
    s += " " + std::to_string(f.offset) + ":" + std::to_string(f.size) + "@" +
         std::to_string(f.channel) + "." + std::to_string(static_cast<int>(f.coding));
  }
  return s;
}

std::string Got(const InstructionShape* s) {
  if (!s) return "none";
  std::string t = std::to_string(s->prefixCount) + "/" + std::to_string(s->skeletonBytes) + "/" +
                  std::to_string(s->total) + (s->endsBlock ? " ends" : "") +
                  (s->filler ? " filler" : "");
  for (unsigned i = 0; i < s->fieldCount; ++i) {
    const x86::Field& f = s->field[i];
    t += " " + std::to_string(f.offset) + ":" + std::to_string(f.size) + "@" +
         std::to_string(f.channel) + "." + std::to_string(static_cast<int>(f.coding));
  }
  return t;
}

TEST(SkeletonCache, AgreesWithRecognitionOnBytesThatShareTheirStart) {
  const std::vector<std::vector<uint8_t>> cases = {
      {0x90}, {0xC3}, {0xCC}, {0x55}, {0x6A}, {0xE8}, {0xEB},
      {0xFF, 0x20}, {0xFF, 0x25}, {0xFF, 0xE0}, {0xFF, 0x75}, {0xFF, 0x38},  // groups by reg
      {0xD9, 0xE8}, {0xD9, 0x00}, {0xD9, 0xD1}, {0xDE, 0xD9},               // x87
      {0xD4, 0x0A}, {0xD4, 0x0B},                                           // by the next byte
      {0x0F, 0x84}, {0x0F, 0xBA, 0xE0}, {0x0F, 0xBA, 0x20}, {0x0F, 0xB6, 0x04, 0x24},
      {0x0F, 0xB6, 0x04, 0x25}, {0x0F, 0x05},
      {0x8B, 0x45}, {0x8B, 0x05}, {0x8B, 0x04, 0x24}, {0x8B, 0x04, 0x25}, {0x8B, 0x44, 0x24},
      {0x8B, 0x04, 0x85}, {0x8B, 0x84, 0x24}, {0x8B, 0xC0},
      {0x66, 0x8B, 0x45}, {0x66, 0xB8}, {0x67, 0x8B, 0x46}, {0x67, 0xA1}, {0x64, 0xA1},
      {0x64, 0x8B, 0x05}, {0x66, 0x0F, 0xB6, 0x04}, {0x66, 0x66, 0x90}, {0x2E, 0x3E, 0x90},
      {0x66, 0x67, 0x66, 0x67, 0x90}, {0x66, 0x67, 0x66, 0x67, 0x66, 0x67, 0x66, 0x67, 0x66, 0x67,
                                       0x66, 0x67, 0x66, 0x67, 0x66, 0x05},
      {0xF2}, {0xF1}, {0xD6}, {0xC6, 0x48}, {0xDF, 0x08},
  };
  const std::vector<uint8_t> tails[] = {{0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF},
                                        {0x24, 0x85, 0x05, 0x90}, {0x0A, 0xE0, 0x25, 0x00}};
  SkeletonCache cache;
  for (int round = 0; round < 2; ++round) {
    for (const std::vector<uint8_t>& tail : tails) {
      for (const std::vector<uint8_t>& c : cases) {
        std::vector<uint8_t> b = c;
        b.insert(b.end(), tail.begin(), tail.end());
        b.resize(b.size() + 16, 0x90);
        SCOPED_TRACE(::testing::PrintToString(b));
        // The whole buffer, and only the case's bytes with the tail's first
        // ones (at the end of a channel fewer than four may be left).
        for (uint32_t n : {static_cast<uint32_t>(b.size()), static_cast<uint32_t>(c.size()),
                           static_cast<uint32_t>(c.size() + 1)})
          EXPECT_EQ(Got(cache.recognise(b.data(), n)), Expected(b.data(), n)) << "n " << n;
      }
    }
  }
}

TEST(SkeletonCache, AgreesWithRecognitionOnManyRandomSkeletons) {
  // Bytes biased towards prefixes, common opcodes and memory forms, so that
  // the three- and four-byte keys are many and share their table slots.
  const uint8_t pool[] = {0x66, 0x67, 0x64, 0x2E, 0x0F, 0x8B, 0x89, 0xFF, 0xD9, 0xDD, 0xD4,
                          0x04, 0x44, 0x84, 0x24, 0x25, 0x05, 0x45, 0x85, 0xC0, 0xE8, 0x0A};
  std::mt19937 rng(1234);
  SkeletonCache cache;
  int mismatches = 0;
  for (int i = 0; i < 200000 && mismatches < 5; ++i) {
    uint8_t b[12];
    for (uint8_t& x : b) x = rng() % 3 ? pool[rng() % sizeof pool] : static_cast<uint8_t>(rng());
    const uint32_t n = i % 7 == 0 ? 1 + rng() % 4 : 12;
    const std::string want = Expected(b, n), got = Got(cache.recognise(b, n));
    if (want != got) {
      ++mismatches;
      ADD_FAILURE() << ::testing::PrintToString(std::vector<uint8_t>(b, b + n)) << ": " << got
                    << " instead of " << want;
    }
  }
}

}  // namespace
}  // namespace qm::model
