/*
 * Decodes a list of runs from four-bit codes and replays it over the predicted labels to make the
 * final label table. DecodeLabelEditList gives each run a type and a length; BuildLabelTable then
 * keeps, inserts, deletes or replaces that many labels, moving through the predictions in step.
 */
#include "label_table.h"

namespace qm::model {

namespace {
// Four-bit values, high nibble first; a byte is consumed with its high nibble.
class NibbleReader {
 public:
  explicit NibbleReader(ChannelReader& in) : in_(in) {}
  unsigned next() {
    if (low_) {
      low_ = false;
      return byte_ & 0xF;
    }
    byte_ = in_.byte();
    low_ = true;
    return byte_ >> 4;
  }

 private:
  ChannelReader& in_;
  uint8_t byte_ = 0;
  bool low_ = false;
};
}  // namespace

std::vector<LabelRun> DecodeLabelEditList(ChannelReader& codes, ChannelReader& flags,
                                          ChannelReader& lengths, ChannelReader& shortLengths,
                                          uint32_t codeBytes) {
  const uint8_t flag = flags.byte();
  if (codeBytes > codes.remaining()) Damaged("run codes beyond their channel");
  NibbleReader code(codes), shorts(shortLengths);
  std::vector<LabelRun> runs;
  bool lastDropped = false;
  const uint64_t total = 2ull * codeBytes;
  for (uint64_t k = 0; k < total; ++k) {
    const unsigned c = code.next();
    uint32_t length;
    // The low two bits of a code are the run type, the high two choose how the length is stored.
    // Code 6 (binary 0110) with a short length of 3 is type 2 with length 5.
    switch (c >> 2) {
      case 0: length = 1; break;
      case 1: length = 2 + shorts.next(); break;
      case 2: length = 18 + lengths.byte(); break;
      default: {
        const unsigned m = flags.byte();
        if (m > 3) Damaged("long run with more than four length bytes");
        uint32_t v = 0;
        for (unsigned i = 0; i <= m; ++i) v |= static_cast<uint32_t>(lengths.byte()) << (8 * i);
        length = v + 270;
        break;
      }
    }
    length &= 0xFFFFFF;
    // A length that masks to zero adds no run. Remembering this for the last code keeps the
    // padding step below from removing a real run instead.
    lastDropped = length == 0;
    if (!lastDropped) runs.push_back(LabelRun{static_cast<uint8_t>(c & 3), length});
  }
  // With flag 0 the last code pads an odd number of runs.
  if (flag == 0 && total > 0 && !lastDropped) runs.pop_back();
  return runs;
}

std::vector<uint32_t> BuildLabelTable(const std::vector<LabelRun>& runs,
                                      const std::vector<uint32_t>& predicted,
                                      ChannelReader& deltas) {
  std::vector<uint32_t> table;
  size_t next = 0;
  uint32_t last = 0;
  auto insert = [&](uint32_t n) {
    // Each inserted label takes at least one delta byte.
    if (n > deltas.remaining()) Damaged("label deltas end early");
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t b = deltas.byte();
      uint32_t d;
      // Bytes 0x81 0x05 give 1 * 256 + 5 = 261; 0xFF announces a full 32-bit delta. The sum wraps,
      // so a delta of 0xFFFFFFFF steps back by one.
      if (b < 0x80) d = b;
      else if (b == 0xFF) d = deltas.u32();
      else d = static_cast<uint32_t>(b - 0x80) * 256 + deltas.byte();
      last += d;
      table.push_back(last);
    }
  };
  auto skip = [&](uint32_t n) {
    if (n > predicted.size() - next) Damaged("label run beyond the predicted labels");
    next += n;
  };
  for (const LabelRun& r : runs) {
    switch (r.type) {
      case kRunKeep:
        if (r.length > predicted.size() - next) Damaged("label run beyond the predicted labels");
        // last follows the kept labels, so a later insert counts from the newest table entry;
        // skipped labels leave it unchanged.
        for (uint32_t i = 0; i < r.length; ++i) table.push_back(last = predicted[next++]);
        break;
      case kRunInsert:
        insert(r.length);
        break;
      case kRunDelete:
        skip(r.length);
        break;
      default:
        skip(r.length);
        insert(r.length);
        break;
    }
  }
  return table;
}

}  // namespace qm::model
