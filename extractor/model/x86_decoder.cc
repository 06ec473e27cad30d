/*
 * Cuts 32-bit x86 code into instructions and assigns each displacement, immediate and branch
 * target to a channel. Prefixes are scanned first, because the size mode they yield selects the
 * ModRM table and the width of later fields; the opcode lookup and the ModRM and SIB bytes follow.
 * MeasureInstruction runs that chain for a length alone, while PlanInstruction takes descriptors
 * already decoded and lays out the fields. The functions keep no state between calls.
 */
#include "x86_decoder.h"

#include "x86_tables.h"

namespace qm::model::x86 {

using detail::kEmpty;
using detail::kModRMTables;
using detail::kOpcodeMap;

// The class doubles as a bit number in the prefix mask, and 0 means no prefix. LOCK and the REP
// bytes are not listed, so they end the scan and are looked up as opcodes.
unsigned PrefixClass(uint8_t b) {
  switch (b) {
    case 0x2E: return 3;
    case 0x36: return 4;
    case 0x3E: return 5;
    case 0x26: return 6;
    case 0x64: return 7;
    case 0x65: return 8;
    case 0x66: return 9;
    case 0x67: return 10;
    default: return 0;
  }
}

static bool IsSegmentClass(unsigned c) { return c >= 3 && c <= 8; }

// Returns how many prefixes precede the opcode. The mask and size mode are written only when a
// non-prefix byte is reached, so callers must initialise them.
size_t ScanPrefixes(const uint8_t* bytes, size_t n, unsigned* mask, unsigned* sizeMode) {
  unsigned seen = 0, previous = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned c = PrefixClass(bytes[i]);
    if (c == 0) {
      *mask = seen;
      // Both sizes start at 32 bits and flip once per class seen, however often it occurs: 66 67
      // 66 gives 16-bit operands and addresses.
      unsigned mode = 3;
      if (seen & (1u << 10)) mode ^= kSize32Address;
      if (seen & (1u << 9)) mode ^= kSize32Operand;
      *sizeMode = mode;
      return i;
    }
    // Only neighbours are compared, so 66 67 66 passes while 66 66 stops. Returning i - 1 leaves
    // the earlier prefix of the pair at the opcode position: for 66 66 90 the result is 0 and the
    // lookup sees 66.
    if (previous != 0 && (c == previous || (IsSegmentClass(c) && IsSegmentClass(previous))))
      return i - 1;
    seen |= 1u << c;
    previous = c;
  }
  return n;
}

// Follows table entries until one names a descriptor; the low two bits of an entry are its tag,
// the rest an index. examined receives the number of leading bytes the answer depended on, also
// when it is null.
const OpcodeDescriptor* LookupOpcode(const uint8_t* bytes, size_t n, size_t* examined) {
  size_t read = 0;
  const OpcodeDescriptor* d = nullptr;
  if (n != 0) {
    uint32_t e = kOpcodeMap.primary[bytes[0]];
    size_t used = 1;
    read = 1;
    for (;;) {
      if (e == kEmpty) break;
      const uint32_t index = e >> 2;
      const unsigned tag = e & 3;
      if (tag == detail::kTagDescriptor) {
        d = &kOpcodeMap.desc[index];
        break;
      }
      if (used >= n) break;
      read = used + 1;
      if (tag == detail::kTagSecond) {
        e = kOpcodeMap.second[index][bytes[used++]];
      } else if (tag == detail::kTagGroup) {
        // The byte is looked at but not consumed, since it is also the ModRM byte that DecodeModRM
        // reads next.
        e = kOpcodeMap.group[index][(bytes[used] >> 3) & 7];
      } else {  // x87: register forms by the whole byte, memory forms by reg
        const uint8_t m = bytes[used];
        // Slots 0 to 7 are memory forms and 8 to 71 register forms: after D9, 00 selects slot 0
        // and E8 selects slot 48.
        e = kOpcodeMap.x87[index][m >= 0xC0 ? 8 + (m - 0xC0) : (m >> 3) & 7];
      }
    }
  }
  if (examined) *examined = read;
  return d;
}

bool DecodeModRM(const OpcodeDescriptor& d, const uint8_t* afterOpcode, size_t n,
                 unsigned sizeMode, ModRMDescriptor* out) {
  if (!d.hasModRM()) {
    *out = ModRMDescriptor{};
    return true;
  }
  if (n < 1) return false;
  const uint8_t m = afterOpcode[0];
  // 16-bit addressing has no SIB byte, so one table lookup settles it.
  if (!(sizeMode & kSize32Address)) {
    *out = kModRMTables.m16[m];
    return true;
  }
  const ModRMDescriptor& r = kModRMTables.m32[m];
  if (r.sibTable == 0) {
    *out = r;
    return true;
  }
  // False means too few bytes, and out is then untouched. The SIB table number is one-based
  // because 0 stands for no SIB.
  if (n < 2) return false;
  *out = kModRMTables.sib[r.sibTable - 1][afterOpcode[1]];
  return true;
}

static unsigned FieldBytes(uint16_t kind, unsigned sizeMode) {
  const bool op32 = sizeMode & kSize32Operand, ad32 = sizeMode & kSize32Address;
  switch (kind) {
    case kOpIb: case kOpJb: return 1;
    case kOpIw: return 2;
    case kOpIz: return op32 ? 4 : 2;
    // Near branches follow the address size, unlike other immediates: 67 E8 has a two-byte field,
    // 66 E8 still four.
    case kOpJz: return ad32 ? 4 : 2;
    case kOpAp: return op32 ? 6 : 4;
    case kOpOb: case kOpOv: return ad32 ? 4 : 2;
    default: return 0;
  }
}

unsigned ImmediateLength(const OpcodeDescriptor& d, unsigned sizeMode) {
  unsigned total = 0;
  for (uint16_t k : d.operand) {
    if (k == 0) break;
    total += FieldBytes(k, sizeMode);
  }
  return total;
}

// Returns 0 when no instruction starts here or the bytes end before its opcode, ModRM and SIB are
// complete. Displacement and immediate need not be present.
unsigned MeasureInstruction(const uint8_t* bytes, size_t n) {
  unsigned mask = 0, mode = 3;
  const size_t p = ScanPrefixes(bytes, n, &mask, &mode);
  if (p >= n) return 0;
  const OpcodeDescriptor* d = LookupOpcode(bytes + p, n - p);
  if (!d) return 0;
  const unsigned ol = d->opcodeLength();
  if (p + ol > n) return 0;
  ModRMDescriptor m;
  if (!DecodeModRM(*d, bytes + p + ol, n - p - ol, mode, &m)) return 0;
  return static_cast<unsigned>(p) + InstructionLength(*d, m, mode);
}

static uint8_t Disp8Channel(uint8_t op) {
  switch (op) {
    case 0x8B: return 9;
    case 0x88: case 0x89: case 0x8A: return 15;
    case 0xFF: return 16;
    case 0x83: return 17;
    case 0xC6: return 18;
    case 0xC7: return 19;
    case 0x8D: return 20;
    case 0x39: case 0x3A: case 0x3B: return 21;
    case 0xF6: return 22;
    default: return 23;
  }
}

void PlanInstruction(const OpcodeDescriptor& d, const ModRMDescriptor& m, unsigned sizeMode,
                     unsigned mask, uint8_t opcodeByte, InstructionPlan* plan) {
  const unsigned n = d.opcodeLength();
  // Offsets count from the opcode, without prefixes. The skeleton is opcode, ModRM and SIB; a
  // displacement follows it, then the immediates. C7 05 has skeleton 2, displacement at 2,
  // immediate at 6 and length 10.
  const unsigned skeleton = n + (d.hasModRM() ? 1 : 0) + ((m.flags & kFlagSib) ? 1 : 0);
  const bool op32 = sizeMode & kSize32Operand, ad32 = sizeMode & kSize32Address;
  unsigned imm = n + m.byteCount;
  unsigned count = 0;
  bool dispDone = false;
  auto add = [&](unsigned offset, unsigned size, unsigned channel,
                 FieldCoding coding = FieldCoding::kRaw) {
    plan->field[count++] = Field{static_cast<uint8_t>(offset), static_cast<uint8_t>(size),
                                 static_cast<uint8_t>(channel), coding};
  };
  for (uint16_t k : d.operand) {
    if (k == 0) break;
    if (IsMemoryCapable(k)) {
      // An instruction has one displacement even if two operands could be memory, so only the
      // first such operand adds it.
      if (m.dispSize && !dispDone) {
        unsigned channel;
        if (m.dispSize == 1) channel = Disp8Channel(opcodeByte);
        else if (m.dispSize == 2) channel = 2;
        else if (mask & kMaskFs) channel = 4;
        else if ((m.flags & ~kFlagSib) == kFlagDisp) channel = 5;
        else channel = 13;
        add(skeleton, m.dispSize, channel);
        dispDone = true;
      }
      continue;
    }
    switch (k) {
      case kOpIb:
        add(imm, 1, opcodeByte == 0x83 ? 10 : opcodeByte == 0x6A ? 24 : 25);
        break;
      case kOpIw:
        add(imm, 2, 2);
        // Advancing matters for C8, whose two-byte operand at offset 1 is followed by a one-byte
        // operand at 3.
        imm += 2;
        break;
      case kOpIz:
        if (op32)
          add(imm, 4, opcodeByte == 0x68 ? 7 : (d.id() == kIdMov && opcodeByte != 0xC7) ? 6 : 14);
        else
          add(imm, 2, 2);
        break;
      case kOpJz:
        if (ad32) add(imm, 4, 3, FieldCoding::kRelative32);
        else add(imm, 2, 2);
        break;
      case kOpJb:
        add(imm, 1, 1, FieldCoding::kShortBranch);
        break;
      case kOpAp:
        add(imm, 4, 12);
        // A far pointer is offset then selector: 9A gives four bytes at 1 and two at 5. With 66
        // its four bytes stay one field.
        if (op32) add(imm + 4, 2, 2);
        break;
      case kOpOb: case kOpOv:
        add(imm, ad32 ? 4 : 2, ad32 ? 12 : 2);
        break;
      default:
        break;
    }
  }
  plan->skeleton = static_cast<uint8_t>(skeleton);
  plan->length = static_cast<uint8_t>(InstructionLength(d, m, sizeMode));
  plan->fieldCount = static_cast<uint8_t>(count);
  // Set when ModRM carries a displacement that no operand claimed, so none of the fields holds
  // those bytes.
  plan->dispUncovered = m.dispSize != 0 && !dispDone;
}

}  // namespace qm::model::x86
