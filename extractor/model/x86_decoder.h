// Table-driven recogniser of 32-bit x86 instructions, as cut by the
// executable model: which bytes are prefixes, which opcode follows, whether a
// ModRM/SIB/displacement follows, which operand fields the instruction
// carries and how long it is. No state; the tables are constant data.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qm::model::x86 {

// Operand kinds. The ones that carry bytes, and the memory-capable ones
// (whose displacement belongs to the operand), have fixed values; the
// register and implicit kinds carry nothing and only name the operand.
enum OperandKind : uint16_t {
  kOpNone = 0x00,
  kOpReg = 0x01,     // register in the ModRM reg field
  kOpRegOp = 0x02,   // register in the low opcode bits
  kOpAcc = 0x03,     // AL / eAX / DX and other implicit registers
  kOpImpl = 0x04,    // other implicit operands
  kOpEb = 0x05, kOpEw = 0x06, kOpEv = 0x07, kOpEd = 0x08, kOpEp = 0x09,
  kOpIb = 0x0A, kOpIw = 0x0B, kOpIz = 0x0C,
  kOpSreg = 0x0D, kOpCreg = 0x0E, kOpDreg = 0x0F, kOpConst = 0x10,
  kOpJz = 0x11, kOpJb = 0x12,
  kOpStr = 0x13, kOpMmx = 0x14, kOpSt = 0x15, kOpRegRm = 0x16,
  kOpAp = 0x17,
  kOpM = 0x18, kOpMint = 0x19, kOpMreal = 0x1A, kOpMp = 0x1B, kOpMs = 0x1C,
  kOpMq = 0x1D, kOpMa = 0x1E, kOpMenv = 0x1F, kOpMw = 0x20,
  kOpOb = 0x21, kOpOv = 0x22,
  kOpQq = 0x29, kOpQd = 0x2A,
};

inline constexpr bool IsMemoryCapable(uint16_t k) {
  return (k >= 0x05 && k <= 0x09) || (k >= 0x18 && k <= 0x20) || k == 0x29 || k == 0x2A;
}

inline constexpr uint16_t kIdMov = 0x0BC;

// 16 bytes, as the decoder has always laid it out.
struct OpcodeDescriptor {
  uint16_t info;         // bits 0..8 id, bit 9 two-byte opcode, bit 11 ModRM, 12..15 operand count
  uint16_t operand[3];   // OperandKind, ended by 0
  uint8_t formClass;     // one number per combination of immediate fields
  uint8_t reserved[7];

  uint16_t id() const { return info & 0x1FF; }
  bool twoByte() const { return (info & 0x200) != 0; }
  bool hasModRM() const { return (info & 0x800) != 0; }
  unsigned opcodeLength() const { return twoByte() ? 2 : 1; }
};
static_assert(sizeof(OpcodeDescriptor) == 16, "descriptor layout");

// One per ModRM byte, and one per SIB byte for each of the modes 0, 1, 2.
struct ModRMDescriptor {
  uint32_t sibTable;   // 1 + mode when a SIB byte follows, else 0
  uint8_t scale;
  uint8_t index;       // 0xFF: none
  uint8_t base;        // 0xFF: none
  uint8_t dispSize;    // 0, 1, 2 or 4
  uint8_t byteCount;   // ModRM + SIB + displacement
  uint8_t flags;       // kFlag* below
  uint8_t mod;
  uint8_t rm;
  uint8_t reserved[4];
};
static_assert(sizeof(ModRMDescriptor) == 16, "descriptor layout");

inline constexpr uint8_t kFlagBase = 1, kFlagIndex = 2, kFlagDisp = 4, kFlagSib = 16;

// SizeMode: bit 0 32-bit operands, bit 1 32-bit addressing.
inline constexpr unsigned kSize32Operand = 1, kSize32Address = 2;
// Prefix mask bit for the FS override.
inline constexpr unsigned kMaskFs = 0x80;

// Class of a prefix byte (3..10), or 0 when the byte is no prefix.
unsigned PrefixClass(uint8_t b);

// Walks the prefixes of bytes[0..n). Returns the position of the opcode; mask
// and sizeMode are stored only when the scan ends at a byte that is no
// prefix. A repeated class, or a segment override right after another one,
// ends the scan one byte early (the previous prefix is returned as the
// opcode, which then looks up as empty). Returns n when every byte is a prefix.
size_t ScanPrefixes(const uint8_t* bytes, size_t n, unsigned* mask, unsigned* sizeMode);

// The descriptor of the instruction whose opcode starts at bytes[0], or null
// when the bytes start no instruction or more bytes would be needed than n.
// When examined is given, it receives how many bytes the lookup read (the
// byte that selects a group or x87 form counts), whatever the result.
const OpcodeDescriptor* LookupOpcode(const uint8_t* bytes, size_t n, size_t* examined = nullptr);

// The ModRM descriptor for the bytes after the opcode (the all-zero one when
// the opcode has no ModRM). False when the ModRM or SIB byte is beyond n.
bool DecodeModRM(const OpcodeDescriptor& d, const uint8_t* afterOpcode, size_t n,
                 unsigned sizeMode, ModRMDescriptor* out);

// Bytes of the operand fields after ModRM, SIB and displacement.
unsigned ImmediateLength(const OpcodeDescriptor& d, unsigned sizeMode);

// Opcode length + ModRM byte count + immediate bytes (prefixes not counted).
inline unsigned InstructionLength(const OpcodeDescriptor& d, const ModRMDescriptor& m,
                                  unsigned sizeMode) {
  return d.opcodeLength() + m.byteCount + ImmediateLength(d, sizeMode);
}

// Convenience for measuring real code: total length of the instruction at
// bytes (prefixes included), or 0 when it is none by these tables.
unsigned MeasureInstruction(const uint8_t* bytes, size_t n);

// How an instruction's bytes after its prefixes are sent to channels: the
// skeleton (opcode, ModRM, SIB) to channel 0, every other field to the
// channel that its kind, the opcode and the prefixes select.
enum class FieldCoding : uint8_t { kRaw, kRelative32, kShortBranch };
struct Field {
  uint8_t offset;   // from the byte after the prefixes
  uint8_t size;
  uint8_t channel;
  FieldCoding coding;
};
struct InstructionPlan {
  uint8_t skeleton;     // opcode + ModRM + SIB bytes, sent to channel 0
  uint8_t length;       // bytes after the prefixes
  uint8_t fieldCount;
  bool dispUncovered;   // a displacement with no memory operand to carry it
  Field field[4];
};
// opcodeByte is the first byte after the prefixes.
void PlanInstruction(const OpcodeDescriptor& d, const ModRMDescriptor& m, unsigned sizeMode,
                     unsigned mask, uint8_t opcodeByte, InstructionPlan* plan);

}  // namespace qm::model::x86
