// Any bytes as an Install File record: the decoder never reads past them.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "engine/kest/install/install_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks 1 to 4 languages, and the last one is asked for: byte 6 gives three
  // languages and index 2.
  int languages = 1 + data[0] % 4;
  std::vector<uint8_t> copy(data + 1, data + size);
  kest::InstallRecord rec;
  if (kest::DecodeInstallRecord(copy.data(), copy.data() + copy.size(), languages,
                                languages - 1, &rec)) {
    // Walks each string to its NUL, so a string without one inside the copy is read past its end
    // here.
    volatile size_t n = strlen(rec.destination) + strlen(rec.description) +
                        strlen(rec.patchSource) + strlen(rec.source);
    (void)n;
    if (rec.length > copy.size()) __builtin_trap();
  }
  return 0;
}
