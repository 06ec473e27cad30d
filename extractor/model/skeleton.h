// Recognising one instruction from its skeleton bytes (prefixes, opcode,
// ModRM, SIB), the way both passes of the code section part see it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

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

// What the two passes of the code part need of one instruction.
struct InstructionShape {
  uint8_t skeletonBytes;  // prefixes + opcode + ModRM + SIB: taken from channel 0
  uint8_t prefixCount;
  uint8_t total;          // prefixes + plan length
  uint8_t fieldCount;
  bool endsBlock;         // ret, jmp, jmp near indirect
  bool filler;            // nop or int3: no block starts with it
  bool gapless;           // the fields fill every byte after the skeleton
  x86::Field field[4];
};

// RecogniseSkeleton with a memory: real code repeats a few thousand
// skeletons, and a decode recognises every instruction twice. The result for
// some bytes depends only on the bytes that the recognition read, so it is
// kept under exactly those (one to four of them; longer ones are not kept).
// One cache serves one decode; it is not shared between threads.
class SkeletonCache {
 public:
  SkeletonCache();
  ~SkeletonCache();
  SkeletonCache(const SkeletonCache&) = delete;
  SkeletonCache& operator=(const SkeletonCache&) = delete;

  // The shape of the instruction at bytes[0..n), or null where
  // RecogniseSkeleton is false. Valid until the next call.
  const InstructionShape* recognise(const uint8_t* bytes, uint32_t n);

 private:
  struct Tables;
  const InstructionShape* fill(const uint8_t* bytes, uint32_t n);

  std::unique_ptr<Tables> t_;  // made at the first instruction
  InstructionShape scratch_{};
};

}  // namespace qm::model
