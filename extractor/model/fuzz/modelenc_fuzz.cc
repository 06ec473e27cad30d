// Fuzz target for the model encoder: any bytes as a client file. The
// encoder must either refuse them (plain storage) or write channels that its
// own check decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "modelenc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qm::modelenc::EncodeResult r = qm::modelenc::EncodeExecutable(data, size);
  if (r.modelled) {
    std::vector<uint8_t> back;
    std::string why;
    if (!qm::modelenc::DecodePortions(r.sub, &back, &why) || back.size() != size ||
        std::memcmp(back.data(), data, size) != 0)
      std::abort();
  }
  return 0;
}
