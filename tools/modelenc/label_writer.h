// Writing the LabelEditList that turns the decoder's predicted labels into
// the label table, and the deltas of the inserted labels.
#pragma once
#include <cstdint>
#include <vector>

#include "model_format.h"

namespace qm::modelenc {

struct LabelStreams {
  std::vector<uint8_t> codes, flags, lengths, shortLengths, deltas;
};

// table must be what the decoder is to build; predicted is its label-pass
// output without the terminator.
LabelStreams WriteLabelEdits(const std::vector<uint32_t>& predicted,
                             const std::vector<uint32_t>& table);

// The runs coded into the four run streams (exposed for tests).
void WriteRuns(const std::vector<model::LabelRun>& runs, LabelStreams* out);

}  // namespace qm::modelenc
