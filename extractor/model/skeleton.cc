#include "skeleton.h"

#include "region_parts.h"

namespace qm::model {

namespace {

// RecogniseSkeleton, also telling how many bytes the recognition read.
bool Recognise(const uint8_t* bytes, uint32_t n, SkeletonInstruction* out, size_t* read) {
  unsigned mask = 0, mode = 3;
  const size_t p = x86::ScanPrefixes(bytes, n, &mask, &mode);
  // The scan read the byte at p, and one more when it stopped at a repeat.
  *read = p < n && x86::PrefixClass(bytes[p]) != 0 ? p + 2 : p + 1;
  if (p >= n) return false;
  size_t looked = 0;
  const x86::OpcodeDescriptor* d = x86::LookupOpcode(bytes + p, n - p, &looked);
  if (p + looked > *read) *read = p + looked;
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
  // ModRM and SIB are read by their own decoding.
  if (p + out->plan.skeleton > *read) *read = p + out->plan.skeleton;
  return out->total <= kInstructionBuffer;
}

constexpr unsigned kSlotBits = 12;
constexpr uint32_t kMaxShapes = 0xFFFF;  // 16-bit indexes; 0 is "not known"

unsigned SlotOf(uint32_t key, unsigned length) {
  return ((key ^ length) * 0x9E3779B1u) >> (32 - kSlotBits);
}

}  // namespace

bool RecogniseSkeleton(const uint8_t* bytes, uint32_t n, SkeletonInstruction* out) {
  size_t read = 0;
  return Recognise(bytes, n, out, &read);
}

// Shapes by their first two bytes when one or two decided them (a one-byte
// shape in all 256 entries of its byte), else in a direct-mapped table under
// three or four bytes.
struct SkeletonCache::Tables {
  struct Slot {
    uint32_t key = 0;
    uint16_t shape = 0;
    uint8_t length = 0;
  };
  uint16_t two[65536] = {};
  Slot slot[1u << kSlotBits];
  std::vector<InstructionShape> shapes;
};

SkeletonCache::SkeletonCache() = default;
SkeletonCache::~SkeletonCache() = default;

const InstructionShape* SkeletonCache::recognise(const uint8_t* b, uint32_t n) {
  if (t_ && n >= 4) {
    const Tables& t = *t_;
    if (const uint16_t i = t.two[b[0] | b[1] << 8]) return &t.shapes[i];
    const uint32_t word = LoadU32(b);
    const uint32_t three = word & 0xFFFFFF;
    const Tables::Slot& s3 = t.slot[SlotOf(three, 3)];
    if (s3.length == 3 && s3.key == three) return &t.shapes[s3.shape];
    const Tables::Slot& s4 = t.slot[SlotOf(word, 4)];
    if (s4.length == 4 && s4.key == word) return &t.shapes[s4.shape];
  }
  return fill(b, n);
}

const InstructionShape* SkeletonCache::fill(const uint8_t* b, uint32_t n) {
  SkeletonInstruction ins;
  size_t read = 0;
  if (!Recognise(b, n, &ins, &read)) return nullptr;
  InstructionShape& s = scratch_;
  s.skeletonBytes = static_cast<uint8_t>(ins.prefixCount + ins.plan.skeleton);
  s.prefixCount = static_cast<uint8_t>(ins.prefixCount);
  s.total = static_cast<uint8_t>(ins.total);
  s.fieldCount = ins.plan.fieldCount;
  const uint8_t op = ins.opcodeByte;
  s.endsBlock = op == 0xC2 || op == 0xC3 || op == 0xE9 || op == 0xEB ||
                (op == 0xFF && ((b[ins.prefixCount + 1] >> 3) & 7) == 4);
  s.filler = op == 0x90 || op == 0xCC;
  bool filled[kInstructionBuffer] = {};
  for (unsigned i = 0; i < 4; ++i) s.field[i] = ins.plan.field[i];
  for (unsigned i = 0; i < s.fieldCount; ++i)
    for (unsigned k = 0; k < s.field[i].size; ++k) {
      const unsigned at = s.prefixCount + s.field[i].offset + k;
      if (at < kInstructionBuffer) filled[at] = true;
    }
  s.gapless = true;
  for (unsigned at = s.skeletonBytes; at < s.total; ++at) s.gapless = s.gapless && filled[at];
  // With fewer than four bytes left the fast path is not taken; such a
  // result is not kept.
  if (n < 4 || read > 4) return &s;
  if (!t_) {
    t_ = std::make_unique<Tables>();
    t_->shapes.reserve(1024);
    t_->shapes.push_back(InstructionShape{});
  }
  Tables& t = *t_;
  if (read >= 3) {
    // A slot taken by other bytes gives up its shape: no other entry
    // refers to it.
    const uint32_t key = read == 3 ? LoadU32(b) & 0xFFFFFF : LoadU32(b);
    Tables::Slot& slot = t.slot[SlotOf(key, static_cast<unsigned>(read))];
    if (slot.shape == 0) {
      if (t.shapes.size() > kMaxShapes) return &s;
      slot.shape = static_cast<uint16_t>(t.shapes.size());
      t.shapes.push_back(s);
    } else {
      t.shapes[slot.shape] = s;
    }
    slot.key = key;
    slot.length = static_cast<uint8_t>(read);
    return &t.shapes[slot.shape];
  }
  if (t.shapes.size() > kMaxShapes) return &s;
  const uint16_t index = static_cast<uint16_t>(t.shapes.size());
  t.shapes.push_back(s);
  if (read == 1) {
    // Whatever follows the byte: every entry of it.
    for (unsigned next = 0; next < 256; ++next) t.two[b[0] | next << 8] = index;
  } else {
    t.two[b[0] | b[1] << 8] = index;
  }
  return &t.shapes[index];
}

}  // namespace qm::model
