#include "skeleton.h"

#include "region_parts.h"

namespace qm::model {

bool RecogniseSkeleton(const uint8_t* bytes, uint32_t n, SkeletonInstruction* out) {
  unsigned mask = 0, mode = 3;
  const size_t p = x86::ScanPrefixes(bytes, n, &mask, &mode);
  if (p >= n) return false;
  const x86::OpcodeDescriptor* d = x86::LookupOpcode(bytes + p, n - p);
  if (!d) return false;
  const unsigned ol = d->opcodeLength();
  if (p + ol > n) return false;
  if (!x86::DecodeModRM(*d, bytes + p + ol, n - p - ol, mode, &out->modrm)) return false;
  out->prefixCount = static_cast<unsigned>(p);
  out->mask = mask;
  out->sizeMode = mode;
  out->opcodeByte = bytes[p];
  out->descriptor = d;
  x86::PlanInstruction(*d, out->modrm, mode, mask, bytes[p], &out->plan);
  out->total = static_cast<unsigned>(p) + out->plan.length;
  return out->total <= kInstructionBuffer;
}

}  // namespace qm::model
