/*
 * Codes the label table as edits to the predicted labels: runs of keep, delete and insert, plus a
 * delta for each inserted label. WriteLabelEdits merges the two lists into runs, and WriteRuns
 * then spreads these over four streams, with a nibble for type and size class and the length
 * stored apart unless it is 1.
 */
#include "label_writer.h"

#include <cstddef>

namespace qm::modelenc {

using model::LabelRun;

namespace {
// Fills the high half of a byte first: put(3) and put(5) give 0x35. Nothing else may append to the
// vector between the two halves.
class NibbleWriter {
 public:
  explicit NibbleWriter(std::vector<uint8_t>& out) : out_(out) {}
  void put(unsigned v) {
    if (high_) {
      out_.push_back(static_cast<uint8_t>(v << 4));
    } else {
      out_.back() |= static_cast<uint8_t>(v & 0xF);
    }
    high_ = !high_;
    ++count_;
  }
  size_t count() const { return count_; }

 private:
  std::vector<uint8_t>& out_;
  bool high_ = true;
  size_t count_ = 0;
};

void PutDelta(std::vector<uint8_t>& out, uint32_t d) {
  if (d < 0x80) {
    out.push_back(static_cast<uint8_t>(d));
  } else if (d < 0x7F00) {
    // The first byte is at most 0xFE here, which keeps 0xFF free to mark the five-byte form.
    // 0x1234 becomes 0x92, 0x34.
    out.push_back(static_cast<uint8_t>(0x80 + (d >> 8)));
    out.push_back(static_cast<uint8_t>(d));
  } else {
    out.push_back(0xFF);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(d >> (8 * i)));
  }
}
}  // namespace

void WriteRuns(const std::vector<LabelRun>& runs, LabelStreams* out) {
  out->flags.push_back(runs.size() % 2 == 0 ? 1 : 0);
  NibbleWriter codes(out->codes), shorts(out->shortLengths);
  for (const LabelRun& r : runs) {
    const uint32_t n = r.length;
    if (n == 1) {
      codes.put(r.type);
    } else if (n <= 17) {
      codes.put(4 | r.type);
      shorts.put(n - 2);
    } else if (n <= 273) {
      codes.put(8 | r.type);
      out->lengths.push_back(static_cast<uint8_t>(n - 18));
    } else {
      codes.put(12 | r.type);
      // A run of 1000 gives v = 730 = 0x2DA, so the flag is 1 and the bytes are 0xDA, 0x02.
      const uint32_t v = n - 270;
      const unsigned m = v < 0x100 ? 0 : v < 0x10000 ? 1 : 2;
      out->flags.push_back(static_cast<uint8_t>(m));
      for (unsigned i = 0; i <= m; ++i) out->lengths.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
  }
  if (runs.size() % 2 == 1) codes.put(0);  // padding, dropped by the reader
}

LabelStreams WriteLabelEdits(const std::vector<uint32_t>& predicted,
                             const std::vector<uint32_t>& table) {
  LabelStreams s;
  std::vector<LabelRun> runs;
  auto add = [&runs](uint8_t type) {
    // The cap keeps a run's length within the three bytes WriteRuns can store.
    if (!runs.empty() && runs.back().type == type && runs.back().length < 0xFFFFFF)
      ++runs.back().length;
    else
      runs.push_back(LabelRun{type, 1});
  };
  // Predicted {10, 20, 30} against table {10, 25, 30} gives keep, delete, insert with delta 15,
  // keep. last follows kept labels too, so a delta counts from the previous table entry.
  size_t i = 0, j = 0;
  uint32_t last = 0;
  while (j < table.size()) {
    if (i < predicted.size() && predicted[i] == table[j]) {
      add(model::kRunKeep);
      last = table[j];
      ++i;
      ++j;
    } else if (i < predicted.size() && predicted[i] < table[j]) {
      add(model::kRunDelete);
      ++i;
    } else {
      add(model::kRunInsert);
      PutDelta(s.deltas, table[j] - last);
      last = table[j];
      ++j;
    }
  }
  // Predicted labels past the table are dropped; the decoder never reads
  // beyond what the runs name, so they need no run.
  WriteRuns(runs, &s);
  return s;
}

}  // namespace qm::modelenc
