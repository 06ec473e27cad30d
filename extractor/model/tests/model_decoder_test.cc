// The model decoder on a small image made here: round trip, refused headers,
// and damaged channels (truncated, extended, flipped, zero lengths).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "model_decoder.h"
#include "modelenc.h"
#include "reloc_rebuild.h"
#include "tiny_pe.h"

namespace qm::model {
namespace {

using Portions = std::vector<uint8_t>[kSubStreamCount];

// The result only points into p, so p must outlive it and must not be resized while it is in use.
// An empty portion has count 0, and its pointer may be null.
ModelFileInput InputOf(const Portions& p) {
  ModelFileInput in;
  for (unsigned k = 0; k < kSubStreamCount; ++k) {
    in.data[k] = p[k].data();
    in.count[k] = static_cast<uint32_t>(p[k].size());
  }
  return in;
}

// Collects reported lines. The hooks are plain function pointers, so Add is static and gets its
// object back through the context pointer.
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
    // Shows that code really went through the instruction model; an equal image alone would not
    // prove that.
    EXPECT_GT(r.instructions, 10u);
    int calls[2] = {0, 0};  // ticks, polls
    DecodeHooks hooks;
    // Both callbacks get this one context, so it points to an array with a counter for each of
    // them.
    hooks.context = calls;
    hooks.progressTick = [](void* c) { ++static_cast<int*>(c)[0]; };
    hooks.poll = [](void* c) { ++static_cast<int*>(c)[1]; };
    EXPECT_EQ(DecodeModelImage(InputOf(r.sub), &hooks), image);
    // The number of ticks is the same with and without relocations; only the polls depend on the
    // pointer pass.
    EXPECT_EQ(calls[0], 6);
    EXPECT_EQ(calls[1], relocs ? 5 : 1);  // at load, and between pointer-pass steps
    EXPECT_EQ(hooks.machineIs386, 1);
    if (!relocs) {
      EXPECT_TRUE(r.sub[kSubPointers].empty());
    }
  }
}

// With the portions of two files joined, bytes of b follow directly on those of a. Reading past
// the end of a's share would hit valid memory, so only the counts keep the files apart.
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
    // Pointers are taken once joined[k] has its final size, because insert may move a vector's
    // storage. Where b has an empty portion, such as its pointers, second points to the end with
    // count 0.
    first.data[k] = joined[k].data();
    first.count[k] = static_cast<uint32_t>(ra.sub[k].size());
    second.data[k] = joined[k].data() + ra.sub[k].size();
    second.count[k] = static_cast<uint32_t>(rb.sub[k].size());
  }
  EXPECT_EQ(DecodeModelImage(first, nullptr), a);
  EXPECT_EQ(DecodeModelImage(second, nullptr), b);
}

// The encoder refuses these images itself, as the last check of the loop shows, so the decoder can
// only meet such headers in a stream that was changed afterwards.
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
    // Overwrites the first 0x200 bytes in place. The portion keeps its length, so the refusal is
    // due to the header fields and not to a channel that is too long or too short.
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
      // A long section name reports no line; it is told by its failure kind and by the reason text
      // checked below.
      EXPECT_EQ(lines.text, c.line);
      if (c.failure == ModelFailure::kLongSectionName) {
        EXPECT_STREQ(e.reason, kLongSectionNameText);
      }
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
  // The machine value changes only this flag; the image is rebuilt as for the default machine,
  // where the first test expects 1.
  EXPECT_EQ(hooks.machineIs386, 0);
}

// Catches ModelError alone: damage has to be reported that way, and an exception of another type
// escapes and fails the calling test.
bool Refused(const Portions& p) {
  try {
    DecodeModelImage(InputOf(p), nullptr);
    return false;
  } catch (const ModelError&) {
    return true;
  }
}

// Each portion must be used up exactly, so a single byte too many or too few in one of them is
// enough for a refusal.
TEST(ModelDecoder, EveryTruncatedOrExtendedPortionIsRefused) {
  const modelenc::EncodeResult r = Encode(test::MakeTinyPe());
  ASSERT_TRUE(r.modelled);
  for (unsigned k = 0; k < kSubStreamCount; ++k) {
    SCOPED_TRACE("sub-stream " + std::to_string(k));
    Portions p;
    for (unsigned j = 0; j < kSubStreamCount; ++j) p[j] = r.sub[j];
    p[k].push_back(0);
    EXPECT_TRUE(Refused(p)) << "one byte more";
    // An empty portion can only be extended: the two pops below would take one byte more than it
    // holds.
    if (r.sub[k].empty()) continue;
    // The first pop removes the byte added above, the second the last real one.
    p[k].pop_back();
    p[k].pop_back();
    EXPECT_TRUE(Refused(p)) << "one byte less";
  }
}

// Gives the reason as a string of its own, copied while the exception still lives. "accepted"
// equals none of the reasons that the tests expect.
std::string Refusal(const Portions& p) {
  try {
    DecodeModelImage(InputOf(p), nullptr);
    return "accepted";
  } catch (const ModelError& e) {
    return e.reason;
  }
}

TEST(ModelDecoder, DamagedValuesAreRefusedWithTheirReason) {
  const modelenc::EncodeResult r = Encode(test::MakeTinyPe());
  ASSERT_TRUE(r.modelled);
  // The PE header is at 0x80; 24 bytes of signature and file header and 96 bytes of optional
  // header come before the directories. An entry takes 8 bytes, so dirs + 8 * 5 + 1 is the second
  // byte of the address of directory 5, the base relocations.
  const uint32_t dirs = 0x80 + 24 + 96;  // data directories in the header
  // A row changes one byte: at is its offset in sub-stream sub. For example, offset 61 is the
  // second byte of e_lfanew, which starts at 60, and 0x40 there turns 0x80 into 0x4080, far
  // outside the header.
  struct Case {
    const char* what;
    unsigned sub;
    size_t at;
    uint8_t value;
    const char* reason;
  } cases[] = {
      {"item length 0", SubOfChannel(kChItemSize), 0, 0, "item length 0"},
      {"item past its region", SubOfChannel(kChItemSize),
       r.sub[SubOfChannel(kChItemSize)].size() - 1, 255, "item overruns its region"},
      {"label index past the table", SubOfChannel(kChLabelHigh), 0, 0xFF,
       "label index beyond the label table"},
      {"e_lfanew past the header", SubOfChannel(kChHeader), 61, 0x40, "PE header outside the image"},
      {"skeleton byte that starts nothing", SubOfChannel(kChSkeleton), 0, 0xF2, "no instruction"},
      {"relocation directory in no section", SubOfChannel(kChHeader), dirs + 8 * 5 + 1, 0x90,
       "relocation directory in no section"},
      {"image length", kSubDescription, 28, 0x01, "channel ends early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Portions p;
    for (unsigned j = 0; j < kSubStreamCount; ++j) p[j] = r.sub[j];
    // The row's offset depends on the layout of the tiny image; without this check a changed
    // layout would make the next line write outside the vector.
    ASSERT_LT(c.at, p[c.sub].size());
    p[c.sub][c.at] = c.value;
    EXPECT_EQ(Refusal(p), c.reason);
  }
}

TEST(ModelDecoder, AnItemWrittenLongerThanMeasuredIsRefused) {
  // A fragment over the first 16 bytes of the data section whose item size
  // says 8: its body writes 16 bytes (two addresses and eight raw bytes).
  const modelenc::EncodeResult r = Encode(test::MakeTinyPe());
  ASSERT_TRUE(r.modelled);
  Portions p;
  for (unsigned j = 0; j < kSubStreamCount; ++j) p[j] = r.sub[j];
  std::vector<uint8_t>& d = p[kSubDescription];
  // Byte 32 of the description announces one range, and the eight bytes appended below give it as
  // little-endian start and end, file positions 0x400 and 0x410.
  d[32] = 1;
  const uint8_t range[8] = {0x00, 0x04, 0, 0, 0x10, 0x04, 0, 0};
  d.insert(d.end(), range, range + 8);
  std::vector<uint8_t>& sizes = p[SubOfChannel(kChItemSize)];
  // The trick rests on a first item of 16 bytes: two items of 8 cover the same stretch, so the
  // lengths still add up and the mismatch shows only when the body is written.
  ASSERT_EQ(sizes[0], 16);
  sizes[0] = 8;
  sizes.insert(sizes.begin(), 8);  // the label pass still measures 8 + 8
  EXPECT_EQ(Refusal(p), std::string("item written with another length than measured"));
}

TEST(ModelDecoder, BytesThatNoFieldCarriesAreZeros) {
  // "add ax, imm16" (66 05 34 12) becomes 0F 20 45: a disp8 that no
  // operand carries, so no channel holds it. The instruction is written in
  // place after one whose copy ran over it: the byte must still be zero.
  test::TinyPeOptions o;
  o.relocations = false;
  std::vector<uint8_t> image = test::MakeTinyPe(o);
  const modelenc::EncodeResult r = Encode(image);
  ASSERT_TRUE(r.modelled) << r.reason;
  Portions p;
  for (unsigned j = 0; j < kSubStreamCount; ++j) p[j] = r.sub[j];
  // ModRM 0x45 has mod 1, which calls for a one-byte displacement. With 0F 20 that makes four
  // bytes, as long as the old instruction, so item sizes and all later positions stay valid.
  const uint8_t before[] = {0x66, 0x05}, after[] = {0x0F, 0x20, 0x45};
  std::vector<uint8_t>& skeletons = p[SubOfChannel(kChSkeleton)];
  auto at = std::search(skeletons.begin(), skeletons.end(), before, before + 2);
  ASSERT_NE(at, skeletons.end());
  ASSERT_GE(skeletons.end() - at, 16);  // the instruction before is copied with room
  // erase and insert may invalidate iterators, so at is renewed from the result of erase and not
  // used after the insert.
  at = skeletons.erase(at, at + 2);
  skeletons.insert(at, after, after + 3);
  std::vector<uint8_t>& words = p[SubOfChannel(kChWord)];
  ASSERT_EQ(words, (std::vector<uint8_t>{0x34, 0x12}));
  // The new instruction reads no word. The two bytes of the old immediate would be left over, and
  // a portion that is not used up is refused.
  words.clear();
  const uint8_t imm[] = {0x66, 0x05, 0x34, 0x12}, rebuilt[] = {0x0F, 0x20, 0x45, 0x00};
  auto in = std::search(image.begin(), image.end(), imm, imm + 4);
  ASSERT_NE(in, image.end());
  // The expected image gets the same four bytes in place, the last one zero because no channel
  // supplies it.
  std::copy(rebuilt, rebuilt + 4, in);
  EXPECT_EQ(DecodeModelImage(InputOf(p), nullptr), image);
}

TEST(ModelDecoder, ARelocationTableOfAnotherSizeIsRefused) {
  // Two more pointers in front of the found ones: the first block grows
  // and the blocks no longer fit the directory.
  const modelenc::EncodeResult r = Encode(test::MakeTinyPe());
  ASSERT_TRUE(r.modelled);
  Portions p;
  for (unsigned j = 0; j < kSubStreamCount; ++j) p[j] = r.sub[j];
  std::vector<uint8_t>& ptr = p[kSubPointers];
  // ReadRelocFixups is called only to move the reader past the head; what it leaves unread gives
  // the offset at which the edit list starts.
  ChannelReader head(ptr.data(), static_cast<uint32_t>(ptr.size()));
  ReadRelocFixups(head);
  const size_t at = ptr.size() - head.remaining();
  // Each record is the word 0xFFFFFFFF and a position, here 0x200 and 0x201. It takes two: one
  // entry of 2 bytes could fit into a block's padding, while two make the block 4 bytes longer.
  const uint8_t edits[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0, 0,
                           0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0, 0};
  ptr.insert(ptr.begin() + static_cast<std::ptrdiff_t>(at), edits, edits + sizeof edits);
  EXPECT_EQ(Refusal(p), std::string("rebuilt relocation table has the wrong size"));
}

TEST(ModelDecoder, ShortHeaderPortionIsNoErrorByItself) {
  // The image's header bytes in channel 31 are fewer than the 1,536 that
  // the header buffer holds, as for the last file of a delta.
  const std::vector<uint8_t> image = test::MakeTinyPe();
  const modelenc::EncodeResult r = Encode(image);
  ASSERT_TRUE(r.modelled);
  // Without this the round trip below would say nothing about short header portions.
  EXPECT_LT(r.sub[SubOfChannel(kChHeader)].size(), kHeaderBufferSize);
  EXPECT_EQ(DecodeModelImage(InputOf(r.sub), nullptr), image);
}

// Damage may go unnoticed when it only alters output bytes, so single rounds may be accepted. What
// counts is that each round ends, and ends in an image or a ModelError. The fixed seed repeats the
// same sequence on every run.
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
      // Draws again until a portion with bytes is found, since the modulo below must not be by
      // zero.
      do k = rng() % kSubStreamCount; while (p[k].empty());
      // The mask is 1 to 255, not 0, so each flip really changes its byte.
      p[k][rng() % p[k].size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    }
    refused += Refused(p);
  }
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace qm::model

namespace qm::model {
namespace {

TEST(ExecutableModel, RegionsConversionsAndUninitialisedExtent) {
  std::vector<uint8_t> image = test::MakeTinyPe();
  // .data gets 0x1200 bytes more in memory than in the file.
  const uint32_t dataHeader = 0x80 + 24 + 224 + 40;
  test::Put32(image, dataHeader + 8, 0x1400);
  FileDescription d;
  ExecutableModel m;
  m.buildFromImage(image.data(), static_cast<uint32_t>(image.size()), &d, nullptr);
  uint32_t extent = 0, rawEnd = 0;
  m.uninitialisedExtent(&extent, &rawEnd);
  // rawEnd is the last raw byte of .data, 0x400 + 0x200 - 1 = 0x5FF. The extent works out as
  // 0x1400 - 0x1FF = 0x1201, one more than the added bytes.
  EXPECT_EQ(extent, 0x1201u);
  EXPECT_EQ(rawEnd, 0x5FFu);
  EXPECT_EQ(m.fileToRva(0x210), 0x1010u);
  EXPECT_EQ(m.fileToRva(0x100), 0x100u);  // headers are their own address
  uint32_t pos = 0;
  EXPECT_TRUE(m.rvaToFile(0x2010, &pos));
  EXPECT_EQ(pos, 0x410u);
  EXPECT_FALSE(m.rvaToFile(0x9000, &pos));
  EXPECT_TRUE(m.inAddressRange(test::kTinyBase + 0x1000));
  EXPECT_FALSE(m.inAddressRange(test::kTinyBase + 0x4000));
  // File order: header bytes, then code, data and the relocation table.
  std::vector<std::string> kinds;
  for (const Stretch& s : m.stretches()) kinds.push_back(s.part->regionTypeName());
  // Names are compared exactly, and a trailing tab belongs to some of them.
  EXPECT_EQ(kinds.front(), "dos heder\t");
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "instructions\t"), kinds.end());
  EXPECT_EQ(kinds.back(), "section");  // the rest of .reloc after its table
  EXPECT_STREQ(m.regionTypeName(), "Top\t");
}

// fileToRvaIn takes a section index along with the position, but has to give the same answer as
// the search in fileToRva, even if an earlier section also covers that position.
TEST(ExecutableModel, AddressInASectionIsTheSearchedOneWhenSectionsShareBytes) {
  // As made, and with .text's raw range widened over .data: a position of
  // .data then lies in both, and the first section in the table wins.
  const uint32_t textHeader = 0x80 + 24 + 224;
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "apart");
    std::vector<uint8_t> image = test::MakeTinyPe();
    if (shared) test::Put32(image, textHeader + 16, 0x400);  // raw size
    FileDescription d;
    ExecutableModel m;
    m.buildFromImage(image.data(), static_cast<uint32_t>(image.size()), &d, nullptr);
    for (unsigned s = 0; s < m.sections().size(); ++s) {
      const SectionHeader& h = m.sections()[s];
      for (uint32_t pos = h.rawPosition; pos < h.rawPosition + h.rawSize; pos += 0x10)
        ASSERT_EQ(m.fileToRvaIn(s, pos), m.fileToRva(pos)) << "section " << s << " at " << pos;
    }
    // With .text widened to 0x200 through 0x5FF, position 0x410 is 0x210 into it and gives 0x1000
    // + 0x210 = 0x1210, although section 1 was asked. Apart, it is 0x10 into .data: 0x2010.
    EXPECT_EQ(m.fileToRvaIn(1, 0x410), shared ? 0x1210u : 0x2010u);
  }
}

}  // namespace
}  // namespace qm::model
