// The answer-file line reader over arbitrary bytes.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>

#include "engine/kest/builtins/assign_variable.h"

namespace {
struct Source {
  const uint8_t* data;
  size_t size, pos;
};
uint32_t Read(void* user, char* buffer, uint32_t size) {
  Source* s = static_cast<Source*>(user);
  // Never more than is left, so pos stops at size and further reads return 0.
  size_t n = s->size - s->pos < size ? s->size - s->pos : size;
  // Empty input may come with a null pointer, which memcpy must not get.
  if (n) memcpy(buffer, s->data + s->pos, n);
  s->pos += n;
  return uint32_t(n);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Source s = {data, size, 0};
  char out[256];
  // A found line longer than the kept length breaks the reader's promise, so it stops the run.
  if (kest::builtins::FindAnswerLine(Read, &s, "BUILD", strcasecmp, out, sizeof out) &&
      strlen(out) > kest::builtins::kAnswerLineKept)
    __builtin_trap();
  return 0;
}
