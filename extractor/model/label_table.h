// The LabelEditList and the LabelTable it makes from the predicted labels.
#pragma once
#include <cstdint>
#include <vector>

#include "channel_reader.h"
#include "model_format.h"

namespace qm::model {

// Reads codeBytes bytes of run codes (two a byte) with their lengths.
std::vector<LabelRun> DecodeLabelEditList(ChannelReader& codes, ChannelReader& flags,
                                          ChannelReader& lengths, ChannelReader& shortLengths,
                                          uint32_t codeBytes);

// Applies the runs to the predicted labels (ended by the terminator), taking
// inserted values as deltas from the last label.
std::vector<uint32_t> BuildLabelTable(const std::vector<LabelRun>& runs,
                                      const std::vector<uint32_t>& predicted,
                                      ChannelReader& deltas);

}  // namespace qm::model
