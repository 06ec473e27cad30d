#include "model_decoder.h"

#include "file_model.h"
#include "label_table.h"

namespace qm::model {

namespace {

void Tick(DecodeHooks* h) {
  if (h && h->progressTick) h->progressTick(h->context);
}

// Channel 26 from its four byte planes: byte 0 of every value in channel 26
// itself, bytes 1..3 in channels 32..34.
std::vector<uint8_t> MergeTableValues(ChannelReader* sub) {
  ChannelReader* planes[4] = {&sub[SubOfChannel(26)], &sub[SubOfChannel(32)],
                              &sub[SubOfChannel(33)], &sub[SubOfChannel(34)]};
  const uint32_t rounds = planes[0]->size();
  std::vector<uint8_t> merged;
  merged.reserve(4ull * rounds);
  for (uint32_t r = 0; r < rounds; ++r) {
    for (ChannelReader* p : planes) {
      if (p->remaining() == 0) break;
      merged.push_back(p->byte());
    }
  }
  return merged;
}

// Channels 3..8: a 16-bit label index per item, low byte in the channel,
// high byte in its paired channel, turned into the label's u32 value.
std::vector<uint8_t> TranslateLabels(ChannelReader& low, ChannelReader& high,
                                     const std::vector<uint32_t>& table) {
  std::vector<uint8_t> out(4ull * low.size());
  for (uint32_t i = 0; i < low.size(); ++i) {
    const uint32_t index = low.byte() | static_cast<uint32_t>(high.byte()) << 8;
    if (index >= table.size()) Damaged("label index beyond the label table");
    StoreU32(out.data() + 4ull * i, table[index]);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> DecodeModelImage(const ModelFileInput& in, DecodeHooks* hooks) {
  Tick(hooks);
  ChannelReader sub[kSubStreamCount];
  uint64_t total = 0;
  for (unsigned k = 0; k < kSubStreamCount; ++k) {
    if (in.count[k] && !in.data[k]) Damaged("sub-stream without data");
    sub[k] = ChannelReader(in.data[k], in.count[k]);
    total += in.count[k];
  }

  const std::vector<uint8_t> tableValues = MergeTableValues(sub);
  const FileDescription description = ReadFileDescription(sub[kSubDescription]);
  // No image byte but the relocation placeholders is free: it comes from at
  // least half a channel byte, and the relocation table is no larger than
  // the rest. A longer image is damage, not a reason to allocate.
  if (description.imageLength > 4 * total + 65536) Damaged("image longer than its channels allow");

  FileModel model;
  ChannelReader& header = sub[SubOfChannel(kChHeader)];
  model.load(header.peek(), header.remaining(), description, hooks);

  PassContext c;
  for (unsigned slot = 0; slot < kChannelCount; ++slot) c.ch[slot] = sub[SubOfChannel(slot)];
  c.ch[kChTableValue] = ChannelReader(tableValues.data(), static_cast<uint32_t>(tableValues.size()));
  // Label indexes are translated only after the label pass.
  for (unsigned ch = kFirstLabelChannel; ch <= kLastLabelChannel; ++ch) c.ch[ch] = ChannelReader();

  std::vector<uint8_t> sizes;
  std::vector<uint32_t> predicted;
  sizes.reserve(description.imageLength / 2);
  Tick(hooks);
  model.labelPass(c, sizes, predicted);
  Tick(hooks);
  c.ch[kChSkeleton].seek(0);
  c.ch[kChItemSize].seek(0);

  const std::vector<LabelRun> runs =
      DecodeLabelEditList(sub[kSubRunCodes], sub[kSubRunFlags], sub[kSubRunLengths],
                          sub[kSubShortLengths], in.count[kSubRunCodes]);
  const std::vector<uint32_t> table = BuildLabelTable(runs, predicted, sub[kSubLabelDeltas]);
  std::vector<uint8_t> translated[kLastLabelChannel + 1];
  for (unsigned ch = kFirstLabelChannel; ch <= kLastLabelChannel; ++ch) {
    ChannelReader& low = sub[SubOfChannel(ch)];
    ChannelReader& high = sub[SubOfChannel(kChLabelHigh + ch - kFirstLabelChannel)];
    translated[ch] = TranslateLabels(low, high, table);
    c.ch[ch] = ChannelReader(translated[ch].data(), static_cast<uint32_t>(translated[ch].size()));
  }

  std::vector<uint8_t> body;
  Tick(hooks);
  model.bodyPass(c, sizes, body);
  if (body.size() != description.imageLength) Damaged("image of another length than described");

  Tick(hooks);
  model.pointerPass(sub[kSubPointers], body, hooks);
  Tick(hooks);

  // Everything of this file's portion must have been used: the pass readers
  // of channels 0..31, and the sub-streams that were read while merging and
  // translating (and the label and pointer streams).
  for (unsigned slot = 0; slot < 32; ++slot)
    if (c.ch[slot].remaining() != 0) Damaged("channel not used up");
  for (unsigned k = 0; k < kSubStreamCount; ++k) {
    const bool own = k < kSubFirstChannel || k == SubOfChannel(kChTableValue) ||
                     (k >= SubOfChannel(kFirstLabelChannel) && k <= SubOfChannel(kLastLabelChannel)) ||
                     k >= SubOfChannel(kChTablePlane1);
    if (own && sub[k].remaining() != 0) Damaged("sub-stream not used up");
  }
  return body;
}

}  // namespace qm::model
