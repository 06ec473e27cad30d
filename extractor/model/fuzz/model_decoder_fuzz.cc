// Fuzz target for the model decoder: the input is one file's portions, as
// the modelenc tool writes them (48 u32 lengths, then the portions).
#include <cstddef>
#include <cstdint>

#include "channel_reader.h"
#include "model_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qm::model;
  ModelFileInput in;
  size_t pos = 4 * kSubStreamCount;
  if (size < pos) return 0;
  for (unsigned k = 0; k < kSubStreamCount; ++k) {
    uint32_t n = LoadU32(data + 4 * k);
    if (n > size - pos) n = static_cast<uint32_t>(size - pos);
    in.data[k] = data + pos;
    in.count[k] = n;
    pos += n;
  }
  try {
    DecodeHooks hooks;
    DecodeModelImage(in, &hooks);
  } catch (const ModelError&) {
  }
  return 0;
}
