// The opcode map of processors with MMX and conditional moves, without SSE,
// as the executable model cuts instructions: 0xF0 and 0xF3 are instructions of
// their own, 0xF1, 0xF2 and 0xD6 start none (0xF1 and 0xD6 are the escapes of
// data inside code), 0xD4 only before 0x0A, 0xD5 without its byte. The tables
// are computed at compile time, so nothing runs at start-up.
#include "x86_tables.h"

#include <initializer_list>

namespace qm::model::x86::detail {
namespace {

// These two flags are ORed into OpcodeDescriptor::info, so they must stay on the bits that
// hasModRM() and twoByte() test, clear of the nine id bits and of the operand count from bit 12
// up.
constexpr uint16_t kM = 0x800;   // a ModRM byte follows
constexpr uint16_t k2 = 0x200;   // two-byte opcode
constexpr uint16_t kId = 1;      // any instruction but MOV

// ORs one bit per operand kind that has a field of its own after the ModRM part, so operand order
// does not matter and register or memory kinds add nothing. kOpIw with kOpIb gives 2 | 1 = 3. Two
// operands of the same kind would collapse into one bit.
constexpr uint8_t FormClass(uint16_t a, uint16_t b, uint16_t c) {
  uint8_t f = 0;
  const uint16_t k[3] = {a, b, c};
  for (uint16_t x : k) {
    switch (x) {
      case kOpIb: f |= 1; break;
      case kOpIw: f |= 2; break;
      case kOpIz: f |= 4; break;
      case kOpJz: f |= 8; break;
      case kOpJb: f |= 16; break;
      case kOpAp: f |= 32; break;
      case kOpOb: case kOpOv: f |= 64; break;
      default: break;
    }
  }
  return f;
}

// Collects the map during constant evaluation. Descriptors and groups are handed out in call
// order, and the tables hold links to them: an index shifted left by two, with a Tag in the low
// bits.
struct Builder {
  OpcodeMap t{};

  // Appends a new descriptor per call, even when an equal one exists, and returns its link.
  // Operands must be given without gaps, since the list ends at the first 0. D(kId, kM, kOpEb,
  // kOpReg) counts two operands, so info is 0x2000 | 0x800 | 1 = 0x2801.
  constexpr uint32_t D(uint16_t id, uint16_t flags, uint16_t a = 0, uint16_t b = 0,
                       uint16_t c = 0) {
    OpcodeDescriptor& d = t.desc[t.descCount];
    const unsigned n = (a ? 1 : 0) + (b ? 1 : 0) + (c ? 1 : 0);
    d.info = static_cast<uint16_t>(id | flags | (n << 12));
    d.operand[0] = a;
    d.operand[1] = b;
    d.operand[2] = c;
    d.formClass = FormClass(a, b, c);
    // The link uses the index before the increment, so the first descriptor's link is 0. That is
    // why an unused slot needs kEmpty and cannot just stay zero.
    return (t.descCount++ << 2) | kTagDescriptor;
  }
  // A group whose entries given by the bit set `regs` share one operand list.
  constexpr uint32_t NewGroup() {
    for (unsigned r = 0; r < 8; ++r) t.group[t.groupCount][r] = kEmpty;
    return t.groupCount++;
  }
  constexpr uint32_t GroupLink(uint32_t g) const { return (g << 2) | kTagGroup; }
  // Adds kM itself, because the reg field of the ModRM byte picks the entry; callers pass k2 or 0.
  // Each selected reg gets its own descriptor, so a mask of 0x3F uses up six.
  constexpr uint32_t Group(unsigned regs, uint16_t flags, uint16_t a, uint16_t b = 0,
                           uint16_t id = kId) {
    const uint32_t g = NewGroup();
    for (unsigned r = 0; r < 8; ++r)
      if (regs & (1u << r)) t.group[g][r] = D(id, flags | kM, a, b);
    return GroupLink(g);
  }
};

constexpr unsigned kAll = 0xFF;
constexpr unsigned Regs(unsigned a) { return 1u << a; }

// Fills the one-byte opcodes. Slots not assigned here stay kEmpty: the segment, operand-size and
// address-size prefixes (0x26, 0x2E, 0x36, 0x3E, 0x64 to 0x67), along with 0xD6, 0xF1 and 0xF2.
constexpr void BuildPrimary(Builder& b) {
  uint32_t* p = b.t.primary;
  // The operations sit eight opcodes apart with the same six forms: for op 5, SUB, they are 0x28
  // to 0x2D. Offsets 6 and 7 of a row are other opcodes, set below or left empty.
  for (unsigned op = 0; op < 8; ++op) {   // ADD OR ADC SBB AND SUB XOR CMP
    const unsigned x = op * 8;
    p[x + 0] = b.D(kId, kM, kOpEb, kOpReg);
    p[x + 1] = b.D(kId, kM, kOpEv, kOpReg);
    p[x + 2] = b.D(kId, kM, kOpReg, kOpEb);
    p[x + 3] = b.D(kId, kM, kOpReg, kOpEv);
    p[x + 4] = b.D(kId, 0, kOpAcc, kOpIb);
    p[x + 5] = b.D(kId, 0, kOpAcc, kOpIz);
  }
  for (unsigned x : {0x06u, 0x07u, 0x0Eu, 0x16u, 0x17u, 0x1Eu, 0x1Fu}) p[x] = b.D(kId, 0, kOpSreg);
  for (unsigned x : {0x27u, 0x2Fu, 0x37u, 0x3Fu}) p[x] = b.D(kId, 0);
  // The index beside kTagSecond picks the table: 0 is second[0], filled by BuildSecond, and 1,
  // used at 0xD4, is second[1].
  p[0x0F] = (0u << 2) | kTagSecond;
  for (unsigned x = 0x40; x < 0x60; ++x) p[x] = b.D(kId, 0, kOpRegOp);
  p[0x60] = b.D(kId, 0);
  p[0x61] = b.D(kId, 0);
  p[0x62] = b.D(kId, kM, kOpReg, kOpMa);
  p[0x63] = b.D(kId, kM, kOpEw, kOpReg);
  p[0x68] = b.D(kId, 0, kOpIz);
  p[0x69] = b.D(kId, kM, kOpReg, kOpEv, kOpIz);
  p[0x6A] = b.D(kId, 0, kOpIb);
  p[0x6B] = b.D(kId, kM, kOpReg, kOpEv, kOpIb);
  for (unsigned x = 0x6C; x < 0x70; ++x) p[x] = b.D(kId, 0, kOpStr);
  for (unsigned x = 0x70; x < 0x80; ++x) p[x] = b.D(kId, 0, kOpJb);
  p[0x80] = b.Group(kAll, 0, kOpEb, kOpIb);
  p[0x81] = b.Group(kAll, 0, kOpEv, kOpIz);
  p[0x82] = b.Group(kAll, 0, kOpEb, kOpIb);
  // A full-size operand with a byte immediate: form class 1, where 0x81 with kOpIz has 4.
  p[0x83] = b.Group(kAll, 0, kOpEv, kOpIb);
  p[0x84] = b.D(kId, kM, kOpEb, kOpReg);
  p[0x85] = b.D(kId, kM, kOpEv, kOpReg);
  p[0x86] = b.D(kId, kM, kOpEb, kOpReg);
  p[0x87] = b.D(kId, kM, kOpEv, kOpReg);
  p[0x88] = b.D(kIdMov, kM, kOpEb, kOpReg);
  p[0x89] = b.D(kIdMov, kM, kOpEv, kOpReg);
  p[0x8A] = b.D(kIdMov, kM, kOpReg, kOpEb);
  p[0x8B] = b.D(kIdMov, kM, kOpReg, kOpEv);
  p[0x8C] = b.D(kIdMov, kM, kOpEw, kOpSreg);
  p[0x8D] = b.D(kId, kM, kOpReg, kOpM);
  p[0x8E] = b.D(kIdMov, kM, kOpSreg, kOpEw);
  p[0x8F] = b.D(kId, kM, kOpEv);
  for (unsigned x = 0x90; x < 0x98; ++x) p[x] = b.D(kId, 0, kOpRegOp);
  p[0x98] = b.D(kId, 0);
  p[0x99] = b.D(kId, 0);
  p[0x9A] = b.D(kId, 0, kOpAp);
  for (unsigned x = 0x9B; x < 0xA0; ++x) p[x] = b.D(kId, 0);
  // These four MOV forms hold the memory address in the instruction itself, with no ModRM byte, so
  // kOpOb and kOpOv set form class 64.
  p[0xA0] = b.D(kIdMov, 0, kOpAcc, kOpOb);
  p[0xA1] = b.D(kIdMov, 0, kOpAcc, kOpOv);
  p[0xA2] = b.D(kIdMov, 0, kOpOb, kOpAcc);
  p[0xA3] = b.D(kIdMov, 0, kOpOv, kOpAcc);
  for (unsigned x = 0xA4; x < 0xA8; ++x) p[x] = b.D(kId, 0, kOpStr);
  p[0xA8] = b.D(kId, 0, kOpAcc, kOpIb);
  p[0xA9] = b.D(kId, 0, kOpAcc, kOpIz);
  for (unsigned x = 0xAA; x < 0xB0; ++x) p[x] = b.D(kId, 0, kOpStr);
  for (unsigned x = 0xB0; x < 0xB8; ++x) p[x] = b.D(kIdMov, 0, kOpRegOp, kOpIb);
  for (unsigned x = 0xB8; x < 0xC0; ++x) p[x] = b.D(kIdMov, 0, kOpRegOp, kOpIz);
  // Reg 6 is left out, so the mask is 0xBF and a shift opcode with that reg value finds kEmpty.
  const unsigned shifts = kAll & ~Regs(6);
  p[0xC0] = b.Group(shifts, 0, kOpEb, kOpIb);
  p[0xC1] = b.Group(shifts, 0, kOpEv, kOpIb);
  p[0xC2] = b.D(kId, 0, kOpIw);
  p[0xC3] = b.D(kId, 0);
  p[0xC4] = b.D(kId, kM, kOpReg, kOpMp);
  p[0xC5] = b.D(kId, kM, kOpReg, kOpMp);
  // Reg 0 alone is MOV here and the other seven values stay empty. The id is passed because Group
  // defaults to kId.
  p[0xC6] = b.Group(Regs(0), 0, kOpEb, kOpIb, kIdMov);
  p[0xC7] = b.Group(Regs(0), 0, kOpEv, kOpIz, kIdMov);
  p[0xC8] = b.D(kId, 0, kOpIw, kOpIb);
  p[0xC9] = b.D(kId, 0);
  p[0xCA] = b.D(kId, 0, kOpIw);
  p[0xCB] = b.D(kId, 0);
  p[0xCC] = b.D(kId, 0);
  p[0xCD] = b.D(kId, 0, kOpIb);
  p[0xCE] = b.D(kId, 0);
  p[0xCF] = b.D(kId, 0);
  // The shift count is the constant 1 here and CL in 0xD2 and 0xD3. Neither takes bytes, so the
  // form class is 0, where 0xC0 and 0xC1 have 1.
  p[0xD0] = b.Group(shifts, 0, kOpEb, kOpConst);
  p[0xD1] = b.Group(shifts, 0, kOpEv, kOpConst);
  p[0xD2] = b.Group(shifts, 0, kOpEb, kOpAcc);
  p[0xD3] = b.Group(shifts, 0, kOpEv, kOpAcc);
  p[0xD4] = (1u << 2) | kTagSecond;
  // The other 255 entries of this table stay empty, so 0xD4 before another byte has no descriptor.
  // k2 is not set, so opcodeLength() is 1 and does not count the 0x0A.
  b.t.second[1][0x0A] = b.D(kId, 0);
  p[0xD5] = b.D(kId, 0);
  p[0xD7] = b.D(kId, 0);
  // The index is the row of the x87 table: 0xDB gives row 3, stored as (3 << 2) | 3 = 15.
  for (unsigned x = 0xD8; x < 0xE0; ++x) p[x] = ((x - 0xD8) << 2) | kTagX87;
  for (unsigned x = 0xE0; x < 0xE4; ++x) p[x] = b.D(kId, 0, kOpJb);
  p[0xE4] = b.D(kId, 0, kOpAcc, kOpIb);
  p[0xE5] = b.D(kId, 0, kOpAcc, kOpIb);
  p[0xE6] = b.D(kId, 0, kOpIb, kOpAcc);
  p[0xE7] = b.D(kId, 0, kOpIb, kOpAcc);
  p[0xE8] = b.D(kId, 0, kOpJz);
  p[0xE9] = b.D(kId, 0, kOpJz);
  p[0xEA] = b.D(kId, 0, kOpAp);
  p[0xEB] = b.D(kId, 0, kOpJb);
  for (unsigned x = 0xEC; x < 0xF0; ++x) p[x] = b.D(kId, 0, kOpAcc, kOpAcc);
  p[0xF0] = b.D(kId, 0);
  p[0xF3] = b.D(kId, 0);
  p[0xF4] = b.D(kId, 0);
  p[0xF5] = b.D(kId, 0);
  {
    // Group() gives all its entries one operand list, but here reg 0 (TEST) has an immediate and 2
    // to 7 have none, so the group is filled by hand. Reg 1 stays empty.
    const uint32_t g = b.NewGroup();
    b.t.group[g][0] = b.D(kId, kM, kOpEb, kOpIb);
    for (unsigned r = 2; r < 8; ++r) b.t.group[g][r] = b.D(kId, kM, kOpEb);
    p[0xF6] = b.GroupLink(g);
  }
  {
    const uint32_t g = b.NewGroup();
    b.t.group[g][0] = b.D(kId, kM, kOpEv, kOpIz);
    for (unsigned r = 2; r < 8; ++r) b.t.group[g][r] = b.D(kId, kM, kOpEv);
    p[0xF7] = b.GroupLink(g);
  }
  for (unsigned x = 0xF8; x < 0xFE; ++x) p[x] = b.D(kId, 0);
  p[0xFE] = b.Group(Regs(0) | Regs(1), 0, kOpEb);
  {
    // Regs 3 and 5 are the far call and jump, which read a far pointer from memory and so get
    // kOpMp. Reg 7 stays empty.
    const uint32_t g = b.NewGroup();
    for (unsigned r : {0u, 1u, 2u, 4u, 6u}) b.t.group[g][r] = b.D(kId, kM, kOpEv);
    b.t.group[g][3] = b.D(kId, kM, kOpMp);
    b.t.group[g][5] = b.D(kId, kM, kOpMp);
    p[0xFF] = b.GroupLink(g);
  }
}

// Fills the opcodes after 0x0F. Each descriptor here needs k2, through m2 or passed to Group;
// without it opcodeLength() would return 1 and the instruction length would come out a byte short.
constexpr void BuildSecond(Builder& b) {
  uint32_t* s = b.t.second[0];
  const uint16_t m2 = k2 | kM;
  s[0x00] = b.Group(0x3F, k2, kOpEw);
  {
    const uint32_t g = b.NewGroup();
    for (unsigned r = 0; r < 4; ++r) b.t.group[g][r] = b.D(kId, m2, kOpMs);
    b.t.group[g][4] = b.D(kId, m2, kOpEw);
    b.t.group[g][6] = b.D(kId, m2, kOpEw);
    b.t.group[g][7] = b.D(kId, m2, kOpM);
    s[0x01] = b.GroupLink(g);
  }
  s[0x02] = b.D(kId, m2, kOpReg, kOpEw);
  s[0x03] = b.D(kId, m2, kOpReg, kOpEw);
  for (unsigned x : {0x06u, 0x08u, 0x09u, 0x0Bu}) s[x] = b.D(kId, k2);
  // A ModRM byte follows these control and debug register moves, but their rm operand is kOpRegRm,
  // which IsMemoryCapable() rejects.
  s[0x20] = b.D(kIdMov, m2, kOpRegRm, kOpCreg);
  s[0x21] = b.D(kIdMov, m2, kOpRegRm, kOpDreg);
  s[0x22] = b.D(kIdMov, m2, kOpCreg, kOpRegRm);
  s[0x23] = b.D(kIdMov, m2, kOpDreg, kOpRegRm);
  for (unsigned x = 0x30; x < 0x34; ++x) s[x] = b.D(kId, k2);
  for (unsigned x = 0x40; x < 0x50; ++x) s[x] = b.D(kId, m2, kOpReg, kOpEv);
  for (unsigned x = 0x60; x < 0x6C; ++x) s[x] = b.D(kId, m2, kOpMmx, kOpQq);
  s[0x6E] = b.D(kId, m2, kOpMmx, kOpEd);
  s[0x6F] = b.D(kId, m2, kOpMmx, kOpQq);
  s[0x71] = b.Group(Regs(2) | Regs(4) | Regs(6), k2, kOpQq, kOpIb);
  s[0x72] = b.Group(Regs(2) | Regs(4) | Regs(6), k2, kOpQq, kOpIb);
  // Reg 4, the arithmetic right shift of 0x71 and 0x72, has no quadword form in MMX, so it is
  // missing from this mask.
  s[0x73] = b.Group(Regs(2) | Regs(6), k2, kOpQq, kOpIb);
  for (unsigned x = 0x74; x < 0x77; ++x) s[x] = b.D(kId, m2, kOpMmx, kOpQq);
  s[0x77] = b.D(kId, k2);
  s[0x7E] = b.D(kId, m2, kOpEd, kOpMmx);
  s[0x7F] = b.D(kId, m2, kOpQq, kOpMmx);
  for (unsigned x = 0x80; x < 0x90; ++x) s[x] = b.D(kId, k2, kOpJz);
  for (unsigned x = 0x90; x < 0xA0; ++x) s[x] = b.D(kId, m2, kOpEb);
  s[0xA0] = b.D(kId, k2, kOpSreg);
  s[0xA1] = b.D(kId, k2, kOpSreg);
  s[0xA2] = b.D(kId, k2);
  s[0xA3] = b.D(kId, m2, kOpEv, kOpReg);
  s[0xA4] = b.D(kId, m2, kOpEv, kOpReg, kOpIb);
  s[0xA5] = b.D(kId, m2, kOpEv, kOpReg, kOpAcc);
  s[0xA8] = b.D(kId, k2, kOpSreg);
  s[0xA9] = b.D(kId, k2, kOpSreg);
  s[0xAA] = b.D(kId, k2);
  s[0xAB] = b.D(kId, m2, kOpEv, kOpReg);
  s[0xAC] = b.D(kId, m2, kOpEv, kOpReg, kOpIb);
  s[0xAD] = b.D(kId, m2, kOpEv, kOpReg, kOpAcc);
  s[0xAF] = b.D(kId, m2, kOpReg, kOpEv);
  s[0xB0] = b.D(kId, m2, kOpEb, kOpReg);
  s[0xB1] = b.D(kId, m2, kOpEv, kOpReg);
  s[0xB2] = b.D(kId, m2, kOpReg, kOpMp);
  s[0xB3] = b.D(kId, m2, kOpEv, kOpReg);
  s[0xB4] = b.D(kId, m2, kOpReg, kOpMp);
  s[0xB5] = b.D(kId, m2, kOpReg, kOpMp);
  s[0xB6] = b.D(kId, m2, kOpReg, kOpEb);
  s[0xB7] = b.D(kId, m2, kOpReg, kOpEw);
  // 0xF0 is a reg mask here, not an opcode: it selects regs 4 to 7, the bit operations with an
  // immediate bit number.
  s[0xBA] = b.Group(0xF0, k2, kOpEv, kOpIb);
  s[0xBB] = b.D(kId, m2, kOpEv, kOpReg);
  s[0xBC] = b.D(kId, m2, kOpReg, kOpEv);
  s[0xBD] = b.D(kId, m2, kOpReg, kOpEv);
  s[0xBE] = b.D(kId, m2, kOpReg, kOpEb);
  s[0xBF] = b.D(kId, m2, kOpReg, kOpEw);
  s[0xC0] = b.D(kId, m2, kOpEb, kOpReg);
  s[0xC1] = b.D(kId, m2, kOpEv, kOpReg);
  s[0xC7] = b.Group(Regs(1), k2, kOpMq);
  for (unsigned x = 0xC8; x < 0xD0; ++x) s[x] = b.D(kId, k2, kOpRegOp);
  for (unsigned x : {0xD1u, 0xD2u, 0xD3u, 0xD5u, 0xD8u, 0xD9u, 0xDBu, 0xDCu, 0xDDu, 0xDFu,
                     0xE1u, 0xE2u, 0xE5u, 0xE8u, 0xE9u, 0xEBu, 0xECu, 0xEDu, 0xEFu, 0xF1u,
                     0xF2u, 0xF3u, 0xF5u, 0xF8u, 0xF9u, 0xFAu, 0xFCu, 0xFDu, 0xFEu})
    s[x] = b.D(kId, m2, kOpMmx, kOpQq);
}


// Fills columns 0 to 7 of a row, used for ModRM bytes below 0xC0, where the reg field picks the
// instruction. op is the opcode minus 0xD8.
constexpr void X87Memory(Builder& b, unsigned op, unsigned regs, uint16_t kind) {
  for (unsigned r = 0; r < 8; ++r)
    if (regs & (1u << r)) b.t.x87[op][r] = b.D(kId, kM, kind);
}
// lo and hi are whole ModRM bytes, both included. Byte 0xE9 lands in column 8 + 0x29 = 49, and
// 0xFF in 71, the last one. kM makes that byte count as ModRM and not as opcode, so these forms
// are 1 + 1 = 2 bytes long.
constexpr void X87Register(Builder& b, unsigned op, unsigned lo, unsigned hi) {
  for (unsigned m = lo; m <= hi; ++m) b.t.x87[op][8 + (m - 0xC0)] = b.D(kId, kM, kOpSt);
}

// Slots not named stay empty, such as D9 with reg 1. Ranges within a row must not overlap: a
// second write would replace the link yet still use up a descriptor, upsetting the exact count
// asserted below.
constexpr void BuildX87(Builder& b) {
  X87Memory(b, 0, kAll, kOpMreal);                                  // D8
  X87Memory(b, 1, Regs(0) | Regs(2) | Regs(3), kOpMreal);           // D9
  X87Memory(b, 1, Regs(4) | Regs(6), kOpMenv);
  X87Memory(b, 1, Regs(5) | Regs(7), kOpMw);
  X87Memory(b, 2, kAll, kOpMint);                                   // DA
  X87Memory(b, 3, Regs(0) | Regs(2) | Regs(3), kOpMint);            // DB
  // The kind does not record the operand width: these 80-bit forms share kOpMreal with the 32-bit
  // ones of D8 and the 64-bit ones of DC.
  X87Memory(b, 3, Regs(5) | Regs(7), kOpMreal);
  X87Memory(b, 4, kAll, kOpMreal);                                  // DC
  X87Memory(b, 5, Regs(0) | Regs(2) | Regs(3), kOpMreal);           // DD
  X87Memory(b, 5, Regs(4) | Regs(6), kOpMenv);
  X87Memory(b, 5, Regs(7), kOpMw);
  X87Memory(b, 6, kAll, kOpMint);                                   // DE
  X87Memory(b, 7, Regs(0) | Regs(2) | Regs(3) | Regs(5) | Regs(7), kOpMint);  // DF
  X87Memory(b, 7, Regs(4) | Regs(6), kOpMreal);

  X87Register(b, 0, 0xC0, 0xFF);
  X87Register(b, 1, 0xC0, 0xD0);
  X87Register(b, 1, 0xE0, 0xE1);
  X87Register(b, 1, 0xE4, 0xE5);
  X87Register(b, 1, 0xE8, 0xEE);
  X87Register(b, 1, 0xF0, 0xFF);
  X87Register(b, 2, 0xC0, 0xDF);
  X87Register(b, 2, 0xE9, 0xE9);
  X87Register(b, 3, 0xC0, 0xDF);
  X87Register(b, 3, 0xE2, 0xE3);
  X87Register(b, 3, 0xE8, 0xF7);
  X87Register(b, 4, 0xC0, 0xCF);
  X87Register(b, 4, 0xE0, 0xFF);
  X87Register(b, 5, 0xC0, 0xC7);
  X87Register(b, 5, 0xD0, 0xEF);
  X87Register(b, 6, 0xC0, 0xCF);
  X87Register(b, 6, 0xD9, 0xD9);
  X87Register(b, 6, 0xE0, 0xFF);
  X87Register(b, 7, 0xE0, 0xE0);
  X87Register(b, 7, 0xE8, 0xF7);
}

constexpr OpcodeMap BuildOpcodeMap() {
  Builder b;
  // The clearing must come before the Build calls, since the builder starts zeroed and 0 is a link
  // to descriptor 0. Clearing second later would wipe the 0x0A entry that BuildPrimary puts in
  // second[1]. Groups are cleared in NewGroup.
  for (auto& e : b.t.primary) e = kEmpty;
  for (auto& t : b.t.second)
    for (auto& e : t) e = kEmpty;
  for (auto& t : b.t.x87)
    for (auto& e : t) e = kEmpty;
  BuildPrimary(b);
  BuildSecond(b);
  BuildX87(b);
  return b.t;
}

// Takes base, index, scale, while the struct has scale, index, base; swapped arguments would still
// compile. bytes must include the ModRM byte, any SIB byte and the displacement.
constexpr ModRMDescriptor Entry(uint8_t mod, uint8_t rm, uint8_t base, uint8_t index,
                                uint8_t scale, uint8_t disp, uint8_t bytes, uint8_t flags,
                                uint32_t sib = 0) {
  ModRMDescriptor d{};
  d.sibTable = sib;
  d.scale = scale;
  d.index = index;
  d.base = base;
  d.dispSize = disp;
  d.byteCount = bytes;
  d.flags = flags;
  d.mod = mod;
  d.rm = rm;
  return d;
}

// The reg bits play no part, so ModRM bytes that differ just there get equal entries: 0x45 and
// 0x4D both give base 5, a one-byte displacement and byteCount 2 in m32.
constexpr ModRMTables BuildModRM() {
  ModRMTables t{};
  constexpr uint8_t kNone = 0xFF;
  for (unsigned b = 0; b < 256; ++b) {
    const uint8_t mod = b >> 6, rm = b & 7;
    // 32-bit addressing.
    if (mod == 3) {
      t.m32[b] = Entry(mod, rm, kNone, kNone, 0, 0, 1, 0);
    } else if (rm == 4) {
      // Any displacement is described by the SIB entry, so dispSize is 0 here even for mod 1 and
      // 2. sibTable is 1 + mod because 0 means that no SIB byte follows.
      t.m32[b] = Entry(mod, rm, kNone, kNone, 0, 0, 2, kFlagSib, 1u + mod);
    } else if (mod == 0 && rm == 5) {
      // With mod 0, rm 5 means a bare 32-bit address instead of EBP as base: 1 + 4 = 5 bytes.
      t.m32[b] = Entry(mod, rm, kNone, kNone, 0, 4, 5, kFlagDisp);
    } else {
      const uint8_t disp = mod == 0 ? 0 : mod == 1 ? 1 : 4;
      t.m32[b] = Entry(mod, rm, rm, kNone, 0, disp, 1 + disp,
                       kFlagBase | (disp ? kFlagDisp : 0));
    }
    // 16-bit addressing: BX+SI, BX+DI, BP+SI, BP+DI, SI, DI, BP, BX.
    constexpr uint8_t base16[8] = {3, 3, 5, 5, 6, 7, 5, 3};
    constexpr uint8_t index16[8] = {6, 7, 6, 7, 0xFF, 0xFF, 0xFF, 0xFF};
    if (mod == 3) {
      t.m16[b] = Entry(mod, rm, kNone, kNone, 0, 0, 1, 0);
    } else if (mod == 0 && rm == 6) {
      // The 16-bit counterpart: with mod 0, rm 6 is a bare 16-bit address, so BP from base16[6] is
      // used just with mod 1 and 2.
      t.m16[b] = Entry(mod, rm, kNone, kNone, 0, 2, 3, kFlagDisp);
    } else {
      const uint8_t disp = mod == 0 ? 0 : mod == 1 ? 1 : 2;
      const uint8_t flags = kFlagBase | (index16[rm] != kNone ? kFlagIndex : 0) |
                            (disp ? kFlagDisp : 0);
      t.m16[b] = Entry(mod, rm, base16[rm], index16[rm], 0, disp, 1 + disp, flags);
    }
  }
  // The modes are the mod values 0 to 2, as mod 3 has no SIB byte. byteCount in these entries
  // already includes the ModRM byte, so it is a total and not an addition to the m32 entry's.
  for (uint8_t mode = 0; mode < 3; ++mode) {
    for (unsigned s = 0; s < 256; ++s) {
      const uint8_t scale = s >> 6, index = (s >> 3) & 7, base = s & 7;
      uint8_t flags = kFlagSib | (index != 4 ? kFlagIndex : 0);
      // Index 4 means no index register; the scale bits are stored all the same.
      const uint8_t idx = index != 4 ? index : kNone;
      uint8_t disp = mode == 1 ? 1 : mode == 2 ? 4 : 0;
      uint8_t b = base;
      // Base 5 is replaced by a 32-bit displacement in mode 0 and stays EBP in modes 1 and 2. SIB
      // byte 0x25 in mode 0 has neither base nor index, byteCount 6 and flags 16 | 4 = 20.
      if (mode == 0 && base == 5) {
        disp = 4;
        b = kNone;
      } else {
        flags |= kFlagBase;
      }
      if (disp) flags |= kFlagDisp;
      t.sib[mode][s] = Entry(mode, 4, b, idx, scale, disp, 2 + disp, flags);
    }
  }
  return t;
}

}  // namespace

// A constexpr variable has internal linkage unless declared extern before, so the header's
// declaration must be seen first for other sources to link to this table.
constexpr OpcodeMap kOpcodeMap = BuildOpcodeMap();
// Adding or removing an instruction means changing kMaxDescriptors, and kMaxGroups for a group.
// Too many already fail as an out-of-range write during constant evaluation; this also catches too
// few.
static_assert(kOpcodeMap.descCount == kMaxDescriptors && kOpcodeMap.groupCount == kMaxGroups,
              "the map fills its tables exactly");
constexpr ModRMTables kModRMTables = BuildModRM();

}  // namespace qm::model::x86::detail
