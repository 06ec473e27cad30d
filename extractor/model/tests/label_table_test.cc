// LabelEditList coding and the LabelTable it builds.
#include <gtest/gtest.h>

#include "label_table.h"
#include "label_writer.h"
#include "region_parts.h"

namespace qm::model {
namespace {

// The last argument counts code bytes, each of which holds two codes, so it is not the number of
// runs. The delta stream is left for BuildLabelTable.
std::vector<LabelRun> Decode(const modelenc::LabelStreams& s) {
  ChannelReader codes(s.codes.data(), static_cast<uint32_t>(s.codes.size()));
  ChannelReader flags(s.flags.data(), static_cast<uint32_t>(s.flags.size()));
  ChannelReader lengths(s.lengths.data(), static_cast<uint32_t>(s.lengths.size()));
  ChannelReader shorts(s.shortLengths.data(), static_cast<uint32_t>(s.shortLengths.size()));
  std::vector<LabelRun> runs =
      DecodeLabelEditList(codes, flags, lengths, shorts, static_cast<uint32_t>(s.codes.size()));
  // A sum of zero means that each of the four readers is used up, so a form that reads too little
  // shows here.
  EXPECT_EQ(codes.remaining() + flags.remaining() + lengths.remaining() + shorts.remaining(), 0u);
  return runs;
}

TEST(LabelEditList, RunsOfEveryFormRoundTrip) {
  const std::vector<std::vector<LabelRun>> cases = {
      {},                                               // empty: only the flag byte
      {{kRunKeep, 1}},                                  // odd: a padding code
      {{kRunInsert, 2}, {kRunDelete, 17}},              // short forms
      {{kRunReplace, 18}, {kRunKeep, 273}, {kRunInsert, 274}},
      {{kRunKeep, 270 + 0xFFFF}, {kRunDelete, 0xFFFFFF}},
  };
  // The lengths lie on the borders of the forms: 1 needs no extra bytes, 2 to 17 fit a nibble, 18
  // to 273 a byte, and 274 needs form 3.
  for (const auto& runs : cases) {
    modelenc::LabelStreams s;
    modelenc::WriteRuns(runs, &s);
    const std::vector<LabelRun> back = Decode(s);
    // The loop below indexes back by the size of runs, so another size has to stop the test here.
    ASSERT_EQ(back.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(back[i].type, runs[i].type);
      EXPECT_EQ(back[i].length, runs[i].length);
    }
  }
}

// A code takes four bits, high half of the byte first, with the form in its two upper bits. The
// stored value is added to the base of its form: 2 + 15 = 17, 18 + 255 = 273, 270 + 0 = 270.
TEST(LabelEditList, HandWrittenForms) {
  struct Case {
    std::vector<uint8_t> codes, flags, lengths, shorts;
    uint32_t length;  // of the single run
  } cases[] = {
      {{0xC0}, {0, 0}, {0x00}, {}, 270},   // form 3, m = 0, value 0; F = 0 pads
      {{0x80}, {0}, {0xFF}, {}, 273},      // form 2 with 255
      {{0x40}, {0}, {}, {0xF0}, 17},       // form 1 with 15; its byte is used up
  };
  for (const Case& c : cases) {
    ChannelReader codes(c.codes.data(), static_cast<uint32_t>(c.codes.size()));
    ChannelReader flags(c.flags.data(), static_cast<uint32_t>(c.flags.size()));
    ChannelReader lengths(c.lengths.data(), static_cast<uint32_t>(c.lengths.size()));
    ChannelReader shorts(c.shorts.data(), static_cast<uint32_t>(c.shorts.size()));
    const auto runs = DecodeLabelEditList(codes, flags, lengths, shorts, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].length, c.length);
    EXPECT_EQ(shorts.remaining(), 0u);
  }
  // F = 1: both codes are runs.
  const uint8_t two[] = {0x01}, flag1[] = {1};
  ChannelReader codes(two, 1), flags(flag1, 1), none(nullptr, 0), none2(nullptr, 0);
  EXPECT_EQ(DecodeLabelEditList(codes, flags, none, none2, 1).size(), 2u);
  // m above 3 is damage.
  const uint8_t c3[] = {0xC0}, f4[] = {1, 4}, v[] = {1, 2, 3, 4, 5};
  // Five value bytes stand ready, so that the refusal comes from m and not from a lack of bytes.
  ChannelReader cc(c3, 1), ff(f4, 2), vv(v, 5), ss(nullptr, 0);
  EXPECT_THROW(DecodeLabelEditList(cc, ff, vv, ss, 1), ModelError);
}

TEST(LabelTable, EditsTurnPredictedIntoTheTable) {
  const std::vector<uint32_t> predicted = {0x1000, 0x1010, 0x1020, 0x5000};
  const std::vector<uint32_t> table = {0x0F00, 0x1000, 0x1020, 0x1021, 0x9000, 0x90000000};
  const modelenc::LabelStreams s = modelenc::WriteLabelEdits(predicted, table);
  std::vector<uint32_t> withEnd = predicted;
  // The writer takes the plain list, but BuildLabelTable wants the terminator behind the last
  // predicted label; it does not appear in the result.
  withEnd.push_back(kLabelTerminator);
  ChannelReader deltas(s.deltas.data(), static_cast<uint32_t>(s.deltas.size()));
  EXPECT_EQ(BuildLabelTable(Decode(s), withEnd, deltas), table);
  EXPECT_EQ(deltas.remaining(), 0u);
}

TEST(LabelTable, DeltaForms) {
  // Differences to the label before: 0x05 stands for itself, 0xFF leads a 32-bit little-endian
  // value (0x10000), and another byte with its top bit set gives seven high bits, so 0x81 0x02 is
  // 0x102. 0x80 0x00 is 0 and repeats a label.
  const uint8_t d[] = {0x05, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x80, 0x00, 0x81, 0x02};
  ChannelReader deltas(d, sizeof d);
  const std::vector<uint32_t> predicted = {kLabelTerminator};
  const auto t = BuildLabelTable({{kRunInsert, 4}}, predicted, deltas);
  EXPECT_EQ(t, (std::vector<uint32_t>{5, 5 + 0x10000, 5 + 0x10000, 5 + 0x10000 + 0x102}));
  ChannelReader empty(nullptr, 0);
  // Only the terminator is there, so keeping two entries runs past the list; the insert after it
  // finds no delta byte.
  EXPECT_THROW(BuildLabelTable({{kRunKeep, 2}}, predicted, empty), ModelError);
  EXPECT_THROW(BuildLabelTable({{kRunInsert, 1}}, predicted, empty), ModelError);
}

TEST(ItemView, CountsOutsideTheItemsAreDamage) {
  const uint8_t sizes[] = {1, 2, 3};
  // The third member is the current item, which a count of 100 means: the index is 1 + count -
  // 100, so 99 to 101 reach the three sizes and 98 and 102 fall outside.
  ItemView v{sizes, 3, 1};
  EXPECT_EQ(v.entry(100), 2u);
  EXPECT_EQ(v.entry(99), 1u);
  EXPECT_EQ(v.entry(101), 3u);
  EXPECT_THROW(v.entry(98), ModelError);
  EXPECT_THROW(v.entry(102), ModelError);
}

}  // namespace
}  // namespace qm::model
