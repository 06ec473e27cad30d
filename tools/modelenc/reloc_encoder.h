// The pointer stream of a file: the fix-ups and the edit list with which the
// decoder's rebuilt relocation table equals the image's own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "exe_model.h"

namespace qm::modelenc {

// Appends the pointer stream to out; false with a reason when the image's
// relocation table is not one the decoder can rebuild.
bool EncodePointers(const model::ExecutableModel& m, const uint8_t* image, uint32_t size,
                    std::vector<uint8_t>* out, std::string* why);

// The edit list that turns found (ascending) into wanted.
void WritePointerEdits(const std::vector<uint32_t>& found, const std::vector<uint32_t>& wanted,
                       std::vector<uint8_t>* out);

}  // namespace qm::modelenc
