// The SpaceTable reader over arbitrary text.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "engine/kest/builtins/disk_space.h"

namespace {
bool Get(const char* name, char* out, uint32_t size, void*) {
  snprintf(out, size, "%s", name[0] == 'S' ? "D:\\x" : "abc");
  return true;
}
// The remainder keeps plain ASCII letters within 0 to 8; 'D' (68) gives 5.
uint8_t Class(char drive, void*) { return uint8_t(drive % 9); }
// Stays on the NUL, so stepping at the end of the text cannot run past it.
const char* Next(const char* p) { return *p ? p + 1 : p; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The copy adds the NUL that the raw input lacks; a NUL within the data ends the text early.
  std::string text(reinterpret_cast<const char*>(data), size);
  kest::builtins::SpaceTableHost host = {Get, Class, Next, nullptr};
  kest::builtins::ClusterCache cache = {};
  kest::builtins::SpaceCount count;
  kest::builtins::ReadSpaceTable(text.c_str(), &cache, host, &count);
  return 0;
}
