// The generic file model: walks an image's stretches in file order and hands
// each item to its region's part, twice (label pass, body pass), keeping the
// item lengths of the first pass for the second.
#pragma once
#include <cstdint>
#include <vector>

#include "exe_model.h"

namespace qm::model {

class FileModel {
 public:
  // Builds the executable model from the first bytes of the image.
  void load(const uint8_t* header, uint32_t headerLength, const FileDescription& description,
            ModelHooks* hooks);

  // Measures every item; its length goes to sizes, code regions append
  // their predicted labels. Ends labels with the terminator.
  void labelPass(PassContext& c, std::vector<uint8_t>& sizes, std::vector<uint32_t>& labels);
  // Writes every item; each must have the length the label pass measured.
  void bodyPass(PassContext& c, const std::vector<uint8_t>& sizes, std::vector<uint8_t>& out);
  void pointerPass(ChannelReader& pointers, std::vector<uint8_t>& image,
                   const ModelHooks* hooks) const {
    model_.pointerPass(pointers, image, hooks);
  }

  ExecutableModel& model() { return model_; }
  const ExecutableModel& model() const { return model_; }
  uint32_t imageLength() const { return model_.imageLength(); }

 private:
  ExecutableModel model_;
};

}  // namespace qm::model
