/*
 * Builds the executable model, then walks its stretches twice, first to measure the items and then
 * to write them, with the measured lengths binding the second walk.
 */
#include "file_model.h"

namespace qm::model {

void FileModel::load(const uint8_t* header, uint32_t headerLength,
                     const FileDescription& description, ModelHooks* hooks) {
  if (hooks) hooks->callPoll();
  model_.buildForDecoding(header, headerLength, description, hooks);
}

void FileModel::labelPass(PassContext& c, std::vector<uint8_t>& sizes,
                          std::vector<uint32_t>& labels) {
  c.labels = &labels;
  for (const Stretch& s : model_.stretches()) {
    uint32_t pos = s.start;
    while (pos < s.end) {
      const unsigned n = s.part->itemLength(c, pos);
      // A length must fit the single byte kept in sizes, and a zero would leave pos where it is
      // and loop forever.
      if (n == 0 || n > 255 || n > s.end - pos) Damaged("item overruns its region");
      sizes.push_back(static_cast<uint8_t>(n));
      pos += n;
    }
  }
  labels.push_back(kLabelTerminator);
  c.labels = nullptr;
}

void FileModel::bodyPass(PassContext& c, const std::vector<uint8_t>& sizes,
                         std::vector<uint8_t>& out) {
  ImageWriter writer(&out, model_.imageLength());
  c.out = &writer;
  c.view.sizes = sizes.data();
  c.view.count = static_cast<uint32_t>(sizes.size());
  uint32_t k = 0;
  for (const Stretch& s : model_.stretches()) {
    uint32_t pos = s.start;
    while (pos < s.end) {
      if (k >= sizes.size()) Damaged("more items than measured");
      // The view must point at this item before the part writes it. k runs on across stretches
      // because sizes is one list for the whole image.
      c.view.current = k;
      const unsigned n = s.part->writeItem(c);
      if (n != sizes[k]) Damaged("item written with another length than measured");
      pos += n;
      ++k;
    }
  }
  c.out = nullptr;
  writer.finish();
}

}  // namespace qm::model
