// The model decoder on a small image made here: round trip, refused headers,
// and damaged channels (truncated, extended, flipped, zero lengths).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "model_decoder.h"
#include "modelenc.h"
#include "tiny_pe.h"

namespace qm::model {
namespace {

using Portions = std::vector<uint8_t>[kSubStreamCount];

ModelFileInput InputOf(const Portions& p) {
  ModelFileInput in;
  for (unsigned k = 0; k < kSubStreamCount; ++k) {
    in.data[k] = p[k].data();
    in.count[k] = static_cast<uint32_t>(p[k].size());
  }
  return in;
}

struct Lines {
  std::string text;
  static void Add(void* c, const char* line) { static_cast<Lines*>(c)->text += line; }
};

modelenc::EncodeResult Encode(const std::vector<uint8_t>& image) {
  return modelenc::EncodeExecutable(image.data(), image.size());
}

TEST(ModelDecoder, TinyImageRoundTripsWithAndWithoutRelocations) {
  for (bool relocs : {true, false}) {
    test::TinyPeOptions o;
    o.relocations = relocs;
    const std::vector<uint8_t> image = test::MakeTinyPe(o);
    const modelenc::EncodeResult r = Encode(image);
    ASSERT_TRUE(r.modelled) << r.reason;
    EXPECT_GT(r.instructions, 10u);
    int ticks = 0;
    DecodeHooks hooks;
    hooks.context = &ticks;
    hooks.progressTick = [](void* c) { ++*static_cast<int*>(c); };
    EXPECT_EQ(DecodeModelImage(InputOf(r.sub), &hooks), image);
    EXPECT_EQ(ticks, 6);
    EXPECT_EQ(hooks.machineIs386, 1);
    if (!relocs) EXPECT_TRUE(r.sub[kSubPointers].empty());
  }
}

TEST(ModelDecoder, TwoFilesInARowEachReadTheirOwnPortion) {
  const std::vector<uint8_t> a = test::MakeTinyPe();
  test::TinyPeOptions o;
  o.relocations = false;
  const std::vector<uint8_t> b = test::MakeTinyPe(o);
  const modelenc::EncodeResult ra = Encode(a), rb = Encode(b);
  ASSERT_TRUE(ra.modelled && rb.modelled);
  Portions joined;
  for (unsigned k = 0; k < kSubStreamCount; ++k) {
    joined[k] = ra.sub[k];
    joined[k].insert(joined[k].end(), rb.sub[k].begin(), rb.sub[k].end());
  }
  ModelFileInput first, second;
  for (unsigned k = 0; k < kSubStreamCount; ++k) {
    first.data[k] = joined[k].data();
    first.count[k] = static_cast<uint32_t>(ra.sub[k].size());
    second.data[k] = joined[k].data() + ra.sub[k].size();
    second.count[k] = static_cast<uint32_t>(rb.sub[k].size());
  }
  EXPECT_EQ(DecodeModelImage(first, nullptr), a);
  EXPECT_EQ(DecodeModelImage(second, nullptr), b);
}

TEST(ModelDecoder, RefusedHeaders) {
  struct Case {
    const char* what;
    void (*change)(test::TinyPeOptions&);
    ModelFailure failure;
    const char* line;
  } cases[] = {
      {"another processor", [](test::TinyPeOptions& o) { o.machine = 0x8664; },
       ModelFailure::kUnsupported, "error: unsupported processor\n"},
      {"no optional header", [](test::TinyPeOptions& o) { o.optionalHeaderSize = 0; },
       ModelFailure::kUnsupported, "error: obj or lib files unsupported\n"},
      {"long section name", [](test::TinyPeOptions& o) { std::strcpy(o.firstSectionName, "/4"); },
       ModelFailure::kLongSectionName, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TinyPeOptions o;
    c.change(o);
    const std::vector<uint8_t> image = test::MakeTinyPe(o);
    // Encode the accepted image, then put the refused headers into channel 31.
    const modelenc::EncodeResult r = Encode(test::MakeTinyPe());
    ASSERT_TRUE(r.modelled);
    Portions p;
    for (unsigned k = 0; k < kSubStreamCount; ++k) p[k] = r.sub[k];
    std::copy(image.begin(), image.begin() + 0x200, p[SubOfChannel(kChHeader)].begin());
    Lines lines;
    DecodeHooks hooks;
    hooks.reportLine = Lines::Add;
    hooks.context = &lines;
    try {
      DecodeModelImage(InputOf(p), &hooks);
      ADD_FAILURE() << "accepted";
    } catch (const ModelError& e) {
      EXPECT_EQ(e.kind, c.failure);
      EXPECT_EQ(lines.text, c.line);
      if (c.failure == ModelFailure::kLongSectionName) EXPECT_STREQ(e.reason, kLongSectionNameText);
    }
    EXPECT_FALSE(Encode(image).modelled);
  }
}

TEST(ModelDecoder, R4000MachineIsAcceptedLikeI386) {
  test::TinyPeOptions o;
  o.machine = 0x166;
  const std::vector<uint8_t> image = test::MakeTinyPe(o);
  const modelenc::EncodeResult r = Encode(image);
  ASSERT_TRUE(r.modelled) << r.reason;
  DecodeHooks hooks;
  EXPECT_EQ(DecodeModelImage(InputOf(r.sub), &hooks), image);
  EXPECT_EQ(hooks.machineIs386, 0);
}

bool Refused(const Portions& p) {
  try {
    DecodeModelImage(InputOf(p), nullptr);
    return false;
  } catch (const ModelError&) {
    return true;
  }
}

TEST(ModelDecoder, EveryTruncatedOrExtendedPortionIsRefused) {
  const modelenc::EncodeResult r = Encode(test::MakeTinyPe());
  ASSERT_TRUE(r.modelled);
  for (unsigned k = 0; k < kSubStreamCount; ++k) {
    SCOPED_TRACE("sub-stream " + std::to_string(k));
    Portions p;
    for (unsigned j = 0; j < kSubStreamCount; ++j) p[j] = r.sub[j];
    p[k].push_back(0);
    EXPECT_TRUE(Refused(p)) << "one byte more";
    if (r.sub[k].empty()) continue;
    p[k].pop_back();
    p[k].pop_back();
    EXPECT_TRUE(Refused(p)) << "one byte less";
  }
}

TEST(ModelDecoder, DamagedValuesAreRefused) {
  const modelenc::EncodeResult r = Encode(test::MakeTinyPe());
  ASSERT_TRUE(r.modelled);
  struct Case {
    const char* what;
    unsigned sub;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"item length 0", SubOfChannel(kChItemSize), 0, 0},
      {"item past its region", SubOfChannel(kChItemSize), r.sub[SubOfChannel(kChItemSize)].size() - 1, 255},
      {"label index past the table", SubOfChannel(kChLabelHigh), 0, 0xFF},
      {"e_lfanew past the header", SubOfChannel(kChHeader), 61, 0x40},
      {"skeleton byte that starts nothing", SubOfChannel(kChSkeleton), 0, 0xF2},
      {"relocation table size", SubOfChannel(kChHeader), 0x80 + 24 + 100 + 40, 0x7F},
      {"image length", kSubDescription, 28, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Portions p;
    for (unsigned j = 0; j < kSubStreamCount; ++j) p[j] = r.sub[j];
    ASSERT_LT(c.at, p[c.sub].size());
    p[c.sub][c.at] = c.value;
    EXPECT_TRUE(Refused(p));
  }
}

TEST(ModelDecoder, RandomFlipsNeverCrashOrHang) {
  const modelenc::EncodeResult r = Encode(test::MakeTinyPe());
  ASSERT_TRUE(r.modelled);
  std::mt19937 rng(7);
  unsigned refused = 0;
  for (int round = 0; round < 3000; ++round) {
    Portions p;
    for (unsigned j = 0; j < kSubStreamCount; ++j) p[j] = r.sub[j];
    for (int f = 0; f < 1 + round % 3; ++f) {
      unsigned k;
      do k = rng() % kSubStreamCount; while (p[k].empty());
      p[k][rng() % p[k].size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    }
    refused += Refused(p);
  }
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace qm::model
