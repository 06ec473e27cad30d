// The model encoder: splits a 32-bit PE image into the channels, label
// tables and fix-ups from which the extractor's model decoder rebuilds it
// (ActionKind 0 of the delta stream), or tells that the file has to be
// stored as plain bytes (ActionKind 1).
//
// Use from a delta writer:
//
//   qm::modelenc::EncodeResult r = qm::modelenc::EncodeExecutable(bytes, size);
//   if (r.modelled) {
//     // FileAction kind 0; for k in 0..47 append r.sub[k] to sub-stream k of
//     // stream group 0 and write r.sub[k].size() as the file's k-th length.
//   } else {
//     // FileAction kind 1: store the bytes; r.reason tells why.
//   }
//
// Files are independent: each file's portions are complete in themselves,
// and concatenating the portions of several files in file order gives the
// group's sub-streams.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model_format.h"

namespace qm::modelenc {

struct EncodeOptions {
  // Decode what was written and keep it only when it gives the file back.
  bool verify = true;
  // Label-coded values per file; the decoder addresses at most 65,536.
  uint32_t maxLabels = 65536;
};

struct EncodeResult {
  bool modelled = false;
  std::string reason;                               // why not, when not modelled
  std::vector<uint8_t> sub[model::kSubStreamCount];  // the file's portions
  // Figures of the encoding, for reports.
  uint32_t labels = 0, escapes = 0, instructions = 0;
};

EncodeResult EncodeExecutable(const uint8_t* image, size_t size,
                              const EncodeOptions& options = EncodeOptions());

// Rebuilds a file from portions made by EncodeExecutable (or read back from a
// delta); false with a reason when they are damaged.
bool DecodePortions(const std::vector<uint8_t> (&sub)[model::kSubStreamCount],
                    std::vector<uint8_t>* image, std::string* reason);

}  // namespace qm::modelenc
