// Recognising one instruction from its skeleton bytes (prefixes, opcode,
// ModRM, SIB), the way both passes of the code section part see it.
#pragma once
#include <cstdint>

#include "x86_decoder.h"

namespace qm::model {

struct SkeletonInstruction {
  unsigned prefixCount = 0;
  unsigned mask = 0;
  unsigned sizeMode = 3;
  uint8_t opcodeByte = 0;
  const x86::OpcodeDescriptor* descriptor = nullptr;
  x86::ModRMDescriptor modrm{};
  x86::InstructionPlan plan{};
  unsigned total = 0;  // prefixes + plan.length
};

// False when bytes[0..n) start no instruction, or one that would not fit the
// 16-byte rebuild buffer.
bool RecogniseSkeleton(const uint8_t* bytes, uint32_t n, SkeletonInstruction* out);

}  // namespace qm::model
