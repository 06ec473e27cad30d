// The decoder's constant tables: the opcode map with its second-byte tables,
// groups and x87 tables, and the ModRM and SIB tables.
#pragma once
#include "x86_decoder.h"

namespace qm::model::x86::detail {

// A map entry: kEmpty, or an index tagged in its two low bits.
inline constexpr uint32_t kEmpty = 0xFFFFFFFFu;
enum Tag : uint32_t { kTagDescriptor = 0, kTagSecond = 1, kTagGroup = 2, kTagX87 = 3 };

inline constexpr unsigned kMaxDescriptors = 894;  // every descriptor of the map, once
inline constexpr unsigned kMaxGroups = 23;

struct OpcodeMap {
  OpcodeDescriptor desc[kMaxDescriptors];
  unsigned descCount;
  uint32_t primary[256];
  uint32_t second[2][256];   // 0x0F and 0xD4
  uint32_t group[kMaxGroups][8];
  unsigned groupCount;
  uint32_t x87[8][72];       // per D8..DF: 8 memory forms by reg, then 0xC0..0xFF
};

struct ModRMTables {
  ModRMDescriptor m16[256];
  ModRMDescriptor m32[256];
  ModRMDescriptor sib[3][256];
};

extern const OpcodeMap kOpcodeMap;
extern const ModRMTables kModRMTables;

}  // namespace qm::model::x86::detail
