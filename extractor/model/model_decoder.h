// Rebuilding one model-decoded file (ActionKind 0) from its portions of the
// 48 sub-streams of stream group 0.
#pragma once
#include <cstdint>
#include <vector>

#include "exe_model.h"
#include "model_format.h"

namespace qm::model {

// One file's portion of every sub-stream: count[k] bytes at data[k].
struct ModelFileInput {
  const uint8_t* data[kSubStreamCount] = {};
  uint32_t count[kSubStreamCount] = {};
};

struct DecodeHooks : ModelHooks {
  // Called six times per file; it may throw to abort the extraction.
  void (*progressTick)(void* context) = nullptr;
};

// The rebuilt image. Throws ModelError when the input is damaged or the
// image is not one the model handles. Every sub-stream portion must be used
// up exactly, so one damaged file cannot shift the files after it.
std::vector<uint8_t> DecodeModelImage(const ModelFileInput& in, DecodeHooks* hooks);

}  // namespace qm::model
