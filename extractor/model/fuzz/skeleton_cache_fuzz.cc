// Fuzz target for the skeleton cache: at every position of the input, and
// again in a second walk when the cache is full of the first one's shapes,
// the cache must give what RecogniseSkeleton gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "skeleton.h"

namespace {

bool Same(const qm::model::InstructionShape* s, const uint8_t* b, uint32_t n) {
  using namespace qm::model;
  SkeletonInstruction ins;
  if (!RecogniseSkeleton(b, n, &ins)) return s == nullptr;
  if (!s || s->prefixCount != ins.prefixCount || s->total != ins.total ||
      s->skeletonBytes != ins.prefixCount + ins.plan.skeleton || s->fieldCount != ins.plan.fieldCount)
    return false;
  for (unsigned i = 0; i < ins.plan.fieldCount; ++i) {
    const x86::Field &a = s->field[i], &e = ins.plan.field[i];
    if (a.offset != e.offset || a.size != e.size || a.channel != e.channel || a.coding != e.coding)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  qm::model::SkeletonCache cache;
  for (int walk = 0; walk < 2; ++walk)
    for (size_t p = 0; p < size; ++p) {
      const uint32_t n = static_cast<uint32_t>(size - p);
      if (!Same(cache.recognise(data + p, n), data + p, n)) std::abort();
    }
  return 0;
}
