/*
 * Compresses a buffer into LZX frames that are handed out one at a time. NextFrame has EncodeGroup
 * work on up to kGroupFrames frames at once: ParseFrame turns each into tokens with the help of
 * MatchFinder and learned costs, neighbouring frames are joined while Plan finds shared trees
 * cheaper, and EmitBlock writes the bits or falls back to Uncompressed. The repeated offsets, the
 * match finder and the last written tree lengths carry over from frame to frame, so frames must be
 * parsed and emitted strictly in order.
 */
#include "tools/cabpack/lzx_encoder.h"

#include <string.h>

#include <algorithm>
#include <stdexcept>

#include "tools/cabpack/huffman.h"

namespace cabpack {

namespace {

constexpr uint32_t kMinMatch = 2;
constexpr uint32_t kMaxMatch = 257;
constexpr uint32_t kNumChars = 256;
constexpr uint32_t kLengthSymbols = 249;
constexpr uint32_t kPretreeSymbols = 20;
constexpr uint32_t kAlignedSymbols = 8;
constexpr uint32_t kHashBits = 17;
constexpr uint32_t kChainLimit = 64;
// A match this long is taken as it is: searching inside it gains nothing.
constexpr uint32_t kNiceLength = 128;
// Frames parsed ahead, within which blocks are formed.
constexpr uint32_t kGroupFrames = 32;
constexpr int kBlockVerbatim = 1;
constexpr int kBlockAligned = 2;
constexpr int kBlockUncompressed = 3;
constexpr uint32_t kInfinite = 0xFFFFFFFFu;
// The translation size of the call translation: calls reaching inside it
// are rewritten.
constexpr int32_t kTranslationSize = 12000000;

// For each position slot, the number of footer bits and the first formatted offset it covers. The
// extra bits run 0 0 0 0 1 1 2 2 and so on up to 17, which puts the bases at 0 1 2 3 4 6 8 12;
// slot 7 covers 12 to 15 with two bits.
struct SlotTables {
  uint32_t extra[51];
  uint32_t base[51];
  SlotTables() {
    for (uint32_t i = 0, j = 0; i < 51; i += 2) {
      extra[i] = j;
      if (i + 1 < 51) extra[i + 1] = j;
      if (i != 0 && j < 17) ++j;
    }
    for (uint32_t i = 0, j = 0; i < 51; ++i) {
      base[i] = j;
      j += 1u << extra[i];
    }
  }
};
const SlotTables kSlots;

// The position slot of a formatted offset (the offset plus two).
uint32_t SlotOf(uint32_t formatted) {
  // Below 262144 there are two slots per power of two, chosen by the bit after the leading one;
  // from there on each slot spans 131072. Offset 100 is formatted as 102, binary 1100110, so the
  // slot is 2 * 6 + 1 = 13 and the footer is 102 - 96 = 6. The argument must be at least 2, which
  // any offset of 1 or more ensures.
  if (formatted >= 262144) return 36 + ((formatted - 262144) >> 17);
  int log = 31 - __builtin_clz(formatted);
  return 2 * log + ((formatted >> (log - 1)) & 1);
}

// 16-bit little-endian words, bits filled from the most significant end.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    if (bits == 0) return;
    // Fewer than 16 bits wait in acc_ between calls, so adding up to 32 more stays well within 64.
    // Putting one bit 1 and then 0xABCD in 16 bits emits the word 0xD5E6 as bytes E6 D5 and leaves
    // a single 1 waiting.
    acc_ = (acc_ << bits) | (value & ((1ull << bits) - 1));
    n_ += bits;
    while (n_ >= 16) {
      uint32_t word = static_cast<uint32_t>(acc_ >> (n_ - 16)) & 0xFFFF;
      out_.push_back(static_cast<uint8_t>(word));
      out_.push_back(static_cast<uint8_t>(word >> 8));
      n_ -= 16;
      acc_ &= (1ull << n_) - 1;
    }
  }
  void Align() {
    if (n_) Put(0, 16 - n_);
  }
  bool Aligned() const { return n_ == 0; }
  uint64_t BitCount() const { return out_.size() * 8ull + n_; }
  // Bypasses the waiting bits, so the writer has to be aligned first or the byte would land ahead
  // of them.
  void RawByte(uint8_t b) { out_.push_back(b); }
  // Hands over only finished words and keeps waiting bits, so callers align before it. The writer
  // can then go on with the next frame.
  std::vector<uint8_t> Take() {
    std::vector<uint8_t> r;
    r.swap(out_);
    return r;
  }

 private:
  std::vector<uint8_t> out_;
  uint64_t acc_ = 0;
  int n_ = 0;
};

// The stream's first bits: whether calls are translated, and over what size.
void PutStreamHeader(BitWriter* bw, bool translate) {
  bw->Put(translate ? 1 : 0, 1);
  if (translate) {
    // The high half goes first: 12000000 is 0xB71B00, written as 0x00B7 and then 0x1B00.
    bw->Put(static_cast<uint32_t>(kTranslationSize) >> 16, 16);
    bw->Put(static_cast<uint32_t>(kTranslationSize) & 0xFFFF, 16);
  }
}

// Pretree coding of lengths [from, to) against the previous block's.
void WriteLengths(BitWriter* bw, const std::vector<uint8_t>& now, const std::vector<uint8_t>& before,
                  uint32_t from, uint32_t to) {
  struct Code {
    uint32_t symbol, extra, extraBits;
  };
  std::vector<Code> codes;
  for (uint32_t i = from; i < to;) {
    if (now[i] == 0) {
      // Symbol 18 covers runs of 20 to 51 zeros with five extra bits, symbol 17 runs of 4 to 19
      // with four; shorter runs go out as single lengths. A run stops at `to` because each range
      // has its own pretree.
      uint32_t run = 1;
      while (i + run < to && now[i + run] == 0 && run < 51) ++run;
      if (run >= 20) {
        codes.push_back({18, run - 20, 5});
        i += run;
        continue;
      }
      if (run >= 4) {
        codes.push_back({17, run - 4, 4});
        i += run;
        continue;
      }
    }
    // The difference is taken modulo 17, as lengths run from 0 to 16. Going from 8 to 9 gives (8 +
    // 17 - 9) % 17 = 16, and the decoder gets back (8 + 17 - 16) % 17 = 9.
    codes.push_back({(before[i] + 17u - now[i]) % 17u, 0, 0});
    ++i;
  }
  std::vector<uint32_t> freqs(kPretreeSymbols, 0);
  for (const Code& c : codes) ++freqs[c.symbol];
  std::vector<uint8_t> pl = HuffmanLengths(freqs, 15);
  std::vector<uint32_t> pc = CanonicalCodes(pl);
  // Each pretree length is written in four bits, hence the limit of 15 above.
  for (uint32_t s = 0; s < kPretreeSymbols; ++s) bw->Put(pl[s], 4);
  for (const Code& c : codes) {
    bw->Put(pc[c.symbol], pl[c.symbol]);
    bw->Put(c.extra, c.extraBits);
  }
}

// Symbol counts of one or more frames.
struct Counts {
  std::vector<uint32_t> main, length;
  uint32_t aligned[kAlignedSymbols] = {};
  uint64_t footerBits = 0;  // extra bits in a verbatim block
  uint64_t alignedBits = 0; // of those, the ones an aligned tree codes
  // An object that is still empty takes over the other's counts whole; otherwise both must come
  // from the same alphabet sizes.
  void Add(const Counts& o) {
    if (main.empty()) {
      *this = o;
      return;
    }
    for (size_t i = 0; i < main.size(); ++i) main[i] += o.main[i];
    for (size_t i = 0; i < length.size(); ++i) length[i] += o.length[i];
    for (uint32_t i = 0; i < kAlignedSymbols; ++i) aligned[i] += o.aligned[i];
    footerBits += o.footerBits;
    alignedBits += o.alignedBits;
  }
};

// The trees of a block and what it costs with them.
struct BlockPlan {
  int type = kBlockVerbatim;
  std::vector<uint8_t> mainLengths, lengthLengths, alignedLengths;
  uint64_t bits = 0;
};

uint64_t TreeBits(const std::vector<uint8_t>& now, const std::vector<uint8_t>& before,
                  uint32_t from, uint32_t to) {
  // A trial run into a scratch writer gives the exact cost, including bits that do not fill a word
  // yet.
  BitWriter bw;
  WriteLengths(&bw, now, before, from, to);
  return bw.BitCount();
}

// Prices a block as verbatim and as aligned and keeps the cheaper, with verbatim winning a tie.
// The tree cost depends on the previous lengths passed in, so the same counts can cost differently
// after another block.
BlockPlan Plan(const Counts& c, const std::vector<uint8_t>& prevMain,
               const std::vector<uint8_t>& prevLength) {
  BlockPlan p;
  p.mainLengths = HuffmanLengths(c.main, 16);
  p.lengthLengths = HuffmanLengths(c.length, 16);
  uint64_t bits = 32;
  bits += TreeBits(p.mainLengths, prevMain, 0, kNumChars);
  bits += TreeBits(p.mainLengths, prevMain, kNumChars, static_cast<uint32_t>(prevMain.size()));
  bits += TreeBits(p.lengthLengths, prevLength, 0, kLengthSymbols);
  for (size_t i = 0; i < c.main.size(); ++i) bits += uint64_t(c.main[i]) * p.mainLengths[i];
  for (size_t i = 0; i < c.length.size(); ++i) bits += uint64_t(c.length[i]) * p.lengthLengths[i];
  uint64_t verbatim = bits + c.footerBits;
  p.bits = verbatim;
  uint32_t used = 0;
  for (uint32_t a : c.aligned) used += a != 0;
  if (used > 0) {
    std::vector<uint32_t> f(c.aligned, c.aligned + kAlignedSymbols);
    std::vector<uint8_t> al = HuffmanLengths(f, 7);
    // The low three bits of long footers are taken out of the sum and charged by their codes, plus
    // 24 bits for eight lengths of three bits. With 100 such footers all ending in 0, that is 100
    // + 24 = 124 bits instead of 300.
    uint64_t aligned = bits + c.footerBits - c.alignedBits + 24;
    for (uint32_t i = 0; i < kAlignedSymbols; ++i) aligned += uint64_t(c.aligned[i]) * al[i];
    if (aligned < verbatim) {
      p.type = kBlockAligned;
      p.alignedLengths = std::move(al);
      p.bits = aligned;
    }
  }
  return p;
}

// Calls whose relative target lies within a megabyte, per byte, over the
// bytes the translation looks at: x86 code has many, other data almost none.
bool LooksLikeCode(const std::vector<uint8_t>& d) {
  uint64_t calls = 0, seen = 0;
  for (size_t f = 0; f < d.size(); f += kLzxFrameSize) {
    size_t n = std::min<size_t>(kLzxFrameSize, d.size() - f);
    if (n <= 10) continue;
    seen += n;
    for (size_t i = 0; i < n - 10; ++i) {
      if (d[f + i] != 0xE8) continue;
      int32_t rel = static_cast<int32_t>(d[f + i + 1] | (d[f + i + 2] << 8) | (d[f + i + 3] << 16) |
                                         (static_cast<uint32_t>(d[f + i + 4]) << 24));
      if (rel > -(1 << 20) && rel < (1 << 20)) ++calls;
      i += 4;
    }
  }
  // More than one near call per 4000 bytes counts as code: a full megabyte needs at least 263.
  // Data with no frame longer than ten bytes gives false.
  return seen && calls * 4000 > seen;
}

// The call translation as the decoder undoes it, frame by frame: after each
// E8 byte the next four hold the target, absolute where the decoder maps it.
void TranslateCalls(std::vector<uint8_t>* data) {
  std::vector<uint8_t>& d = *data;
  // The frame limit, the skipped short frames and the last ten bytes of each frame must match what
  // the decoder does, or it would alter bytes that were not translated.
  for (size_t f = 0; f < d.size() && f / kLzxFrameSize < 32768; f += kLzxFrameSize) {
    size_t n = std::min<size_t>(kLzxFrameSize, d.size() - f);
    if (n <= 10) continue;
    for (size_t i = 0; i < n - 10; ++i) {
      if (d[f + i] != 0xE8) continue;
      uint8_t* p = &d[f + i + 1];
      int32_t rel = static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                         (static_cast<uint32_t>(p[3]) << 24));
      int64_t pos = static_cast<int64_t>(f + i);
      // The mapping is one to one, so it can be undone. At position 1000 a relative 500 becomes
      // 1500, while 11999500 would pass the translation size and becomes -500, which the decoder
      // turns back by adding 12000000. Values outside the range stay as they are.
      if (rel >= -pos && rel < kTranslationSize) {
        int64_t abs = rel < kTranslationSize - pos ? rel + pos : int64_t(rel) - kTranslationSize;
        uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(abs));
        for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
      }
      // The four operand bytes are stepped over even when unchanged, so an E8 inside them does not
      // start another call.
      i += 4;
    }
  }
}

// Costs in bits of the symbols of a tree, from their counts so far.
void LearnCosts(const std::vector<uint32_t>& seen, std::vector<uint32_t>* cost) {
  std::vector<uint32_t> f(seen.size());
  // The added 1 gives unseen symbols a long code instead of none. Otherwise their cost would be 0
  // and the parser would prefer them.
  for (size_t i = 0; i < f.size(); ++i) f[i] = seen[i] * 4 + 1;
  std::vector<uint8_t> len = HuffmanLengths(f, 16);
  for (size_t i = 0; i < f.size(); ++i) (*cost)[i] = len[i];
}

}  // namespace

struct LzxEncoder::Frame {
  // The frame covers bytes [start, end) of the source. Its tokens and counts are kept until the
  // blocks of the group are settled, and repsAfter serves if it is stored uncompressed.
  uint32_t start = 0, end = 0;
  std::vector<Coded> coded;
  uint32_t repsAfter[3] = {1, 1, 1};
  Counts counts;
};

// Hash chains over a ring the size of the window, and the last place of each
// byte pair for two-byte matches.
struct LzxEncoder::MatchFinder {
  struct Match {
    uint32_t length, offset;
  };
  const uint8_t* d;
  uint32_t size, mask, maxOffset;
  std::vector<int32_t> head, prev, pair;
  uint32_t inserted = 0;

  MatchFinder(const std::vector<uint8_t>& data, uint32_t window)
      : d(data.data()),
        size(static_cast<uint32_t>(data.size())),
        mask(window - 1),
        maxOffset(window - 3),
        head(1u << kHashBits, -1),
        prev(std::min<size_t>(window, data.size() + 1), -1),
        pair(65536, -1) {
    // Input shorter than the window gets a smaller `prev` that is indexed by position directly,
    // which mask 0 signals. Otherwise positions wrap around in a ring of one window.
    mask = static_cast<uint32_t>(prev.size()) >= window ? window - 1 : 0;
  }
  uint32_t Slot(uint32_t p) const { return mask ? p & mask : p; }
  static uint32_t Hash(const uint8_t* p) {
    uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  void Insert(uint32_t p) {
    // A position too close to the end for two or three bytes is left out of the respective table.
    // The pair table is indexed by the bytes themselves, so its hits need no comparison, unlike
    // the hashed ones.
    if (p + 2 <= size) pair[d[p] | (d[p + 1] << 8)] = static_cast<int32_t>(p);
    if (p + 3 > size) return;
    uint32_t h = Hash(d + p);
    prev[Slot(p)] = head[h];
    head[h] = static_cast<int32_t>(p);
  }
  // Positions jumped over inside a long match still have to enter the tables, or later data could
  // not refer to them.
  void SkipTo(uint32_t p) {
    while (inserted < p) Insert(inserted++);
  }
  // Both positions must already agree on the first `from` bytes. Eight bytes are compared at a
  // time, and the lowest set bit of the XOR marks the first difference on a little-endian machine:
  // with bit 20 lowest, 20 >> 3 = 2 more bytes are equal.
  uint32_t Extend(uint32_t a, uint32_t b, uint32_t from, uint32_t limit) const {
    uint32_t n = from;
    while (n + 8 <= limit) {
      uint64_t x, y;
      memcpy(&x, d + a + n, 8);
      memcpy(&y, d + b + n, 8);
      if (x != y) return n + (__builtin_ctzll(x ^ y) >> 3);
      n += 8;
    }
    while (n < limit && d[a + n] == d[b + n]) ++n;
    return n;
  }
  // Matches at `p` of growing length, each at the nearest offset found.
  void Find(uint32_t p, uint32_t limit, std::vector<Match>* out) {
    SkipTo(p);
    out->clear();
    if (limit >= 2 && p + 2 <= size) {
      int32_t c = pair[d[p] | (d[p + 1] << 8)];
      if (c >= 0 && p - c <= maxOffset) out->push_back({2, p - static_cast<uint32_t>(c)});
    }
    if (limit >= 3 && p + 3 <= size) {
      uint32_t best = 2;
      int32_t cand = head[Hash(d + p)];
      for (uint32_t chain = 0; cand >= 0 && chain < kChainLimit; ++chain) {
        uint32_t c = static_cast<uint32_t>(cand);
        uint32_t offset = p - c;
        // Positions along a chain only get older, so once one is out of reach the rest are too.
        if (offset > maxOffset || c >= p) break;
        // A longer match must also agree at index `best`, so this cheap test rejects most
        // candidates before Extend. The index stays inside the frame because the loop ends once a
        // match reaches `limit`.
        if (d[c + best] == d[p + best] && d[c] == d[p]) {
          uint32_t len = Extend(c, p, 0, limit);
          if (len > best) {
            best = len;
            out->push_back({len, offset});
            if (len >= limit || len >= kNiceLength) break;
          }
        }
        cand = prev[Slot(c)];
      }
    }
    // Entered after the search so that the position does not find itself. Calls must come with
    // rising positions, as entering one twice would link it to itself.
    Insert(p);
    inserted = p + 1;
  }
};

LzxEncoder::LzxEncoder(const std::vector<uint8_t>& data, int windowBits, LzxBlocks blocks)
    : data_(data),
      src_(&data),
      blocks_(blocks),
      windowSize_(0),
      positionSlots_(0),
      finder_(nullptr) {
  if (windowBits < 15 || windowBits > 21) throw std::runtime_error("LZX window 2^15..2^21");
  if (data.size() >= 0x7FFFFFFFu) throw std::runtime_error("input too large for LZX");
  windowSize_ = 1u << windowBits;
  // Position slots for windows of 2^15 to 2^21 bytes. With 2^21 there are 50, so the main tree has
  // 256 + 50 * 8 = 656 symbols.
  static const uint32_t kSlotsPerWindow[] = {30, 32, 34, 36, 38, 42, 50};
  positionSlots_ = kSlotsPerWindow[windowBits - 15];
  mainSymbols_ = kNumChars + positionSlots_ * 8;
  mainLengths_.assign(mainSymbols_, 0);
  lengthLengths_.assign(kLengthSymbols, 0);
  mainSeen_.assign(mainSymbols_, 0);
  lengthSeen_.assign(kLengthSymbols, 0);
  // Before anything is seen: literals near eight bits, matches dearer.
  mainCost_.assign(mainSymbols_, 10);
  for (uint32_t i = 0; i < kNumChars; ++i) mainCost_[i] = 8;
  lengthCost_.assign(kLengthSymbols, 7);
  if (blocks_ != LzxBlocks::kUncompressedOnly && LooksLikeCode(data)) {
    translated_ = data;
    TranslateCalls(&translated_);
    // From this point both parsing and raw storing read the translated copy, in line with the flag
    // in the stream header. Without translation the pointer stays on the caller's data, which must
    // outlive the encoder.
    src_ = &translated_;
    stats_.callTranslation = true;
  }
  if (blocks_ != LzxBlocks::kUncompressedOnly) finder_ = new MatchFinder(*src_, windowSize_);
}

LzxEncoder::~LzxEncoder() { delete finder_; }

uint32_t LzxEncoder::FrameCount() const {
  return static_cast<uint32_t>((data_.size() + kLzxFrameSize - 1) / kLzxFrameSize);
}

// Finds a cheap token sequence by a shortest path over byte positions and then codes it. Node i
// holds the cheapest known way to reach byte i and the repeated offsets left by that way. Matches
// end at the frame's end, but they may reach back into earlier frames.
void LzxEncoder::ParseFrame(uint32_t start, uint32_t end, Frame* frame) {
  struct Node {
    uint32_t cost, from, length, offset;
    uint32_t reps[3];
  };
  const uint8_t* d = src_->data();
  uint32_t n = end - start;
  std::vector<Node> nodes(n + 1, Node{kInfinite, 0, 0, 0, {1, 1, 1}});
  nodes[0].cost = 0;
  for (int r = 0; r < 3; ++r) nodes[0].reps[r] = reps_[r];
  std::vector<MatchFinder::Match> matches;
  auto matchCost = [&](uint32_t slot, uint32_t length) {
    // Lengths 2 to 8 fit into the main symbol as headers 0 to 6. Header 7 adds a length symbol:
    // length 20 gives symbol 11, and the longest, 257, gives 248.
    uint32_t header = length - 2 < 7 ? length - 2 : 7;
    uint32_t c = mainCost_[kNumChars + slot * 8 + header];
    if (header == 7) c += lengthCost_[length - 9];
    return c;
  };
  auto relax = [&](uint32_t at, uint32_t cost, uint32_t from, uint32_t length, uint32_t offset,
                   uint32_t r0, uint32_t r1, uint32_t r2) {
    Node& t = nodes[at];
    // On equal cost the earlier proposal stays, so a literal is preferred to a repeated offset and
    // that to a new one.
    if (cost >= t.cost) return;
    t.cost = cost;
    t.from = from;
    t.length = length;
    t.offset = offset;
    t.reps[0] = r0;
    t.reps[1] = r1;
    t.reps[2] = r2;
  };
  for (uint32_t i = 0; i < n;) {
    const Node cur = nodes[i];
    uint32_t pos = start + i;
    uint32_t limit = std::min(kMaxMatch, n - i);
    relax(i + 1, cur.cost + mainCost_[d[pos]], i, 0, 0, cur.reps[0], cur.reps[1], cur.reps[2]);
    // The repeated offsets first: they cost no footer.
    uint32_t longRep = 0;
    for (uint32_t r = 0; r < 3 && limit >= kMinMatch; ++r) {
      uint32_t off = cur.reps[r];
      // The offset may not reach before the start of the data or beyond the window. At position 0
      // this rules out even the initial offsets of 1.
      if (off > pos || off > windowSize_ - 3) continue;
      // An offset equal to an earlier slot's gives the same match again, so only its first slot is
      // tried.
      if (r > 0 && (off == cur.reps[0] || (r == 2 && off == cur.reps[1]))) continue;
      if (d[pos] != d[pos - off] || d[pos + 1] != d[pos + 1 - off]) continue;
      uint32_t len = finder_->Extend(pos - off, pos, 2, limit);
      uint32_t a = cur.reps[0], b = cur.reps[1], c = cur.reps[2];
      // Using slot 1 or 2 swaps that offset with the first and leaves the other in place, just as
      // the decoder does: 5 9 20 becomes 20 9 5 after slot 2.
      if (r == 1) std::swap(a, b);
      if (r == 2) std::swap(a, c);
      for (uint32_t l = kMinMatch; l <= len; ++l)
        relax(i + l, cur.cost + matchCost(r, l), i, l, off, a, b, c);
      longRep = std::max(longRep, len);
    }
    if (longRep >= kNiceLength) {
      // The positions in between are not searched but still enter the tables. The node jumped to
      // was reached by the loop above, so its cost is known.
      finder_->SkipTo(pos + longRep);
      i += longRep;
      continue;
    }
    finder_->Find(pos, limit, &matches);
    uint32_t from = kMinMatch;
    for (const MatchFinder::Match& m : matches) {
      uint32_t slot = SlotOf(m.offset + 2);
      uint32_t footer = kSlots.extra[slot];
      // Each length takes the first listed match that is long enough, and `from` goes on where
      // that match ended. A new offset pushes the others down and drops the third.
      for (uint32_t l = from; l <= m.length; ++l)
        relax(i + l, cur.cost + matchCost(slot, l) + footer, i, l, m.offset, m.offset, cur.reps[0],
              cur.reps[1]);
      from = m.length + 1;
    }
    if (!matches.empty() && matches.back().length >= kNiceLength) {
      uint32_t len = matches.back().length;
      finder_->SkipTo(pos + len);
      i += len;
      continue;
    }
    ++i;
  }
  // Back from the end; then code the tokens in order.
  std::vector<uint32_t> path;
  // Each entry is the position where a token ends, so a literal's byte is the one just before it.
  for (uint32_t at = n; at > 0; at = nodes[at].from) path.push_back(at);
  Counts& k = frame->counts;
  k.main.assign(mainSymbols_, 0);
  k.length.assign(kLengthSymbols, 0);
  frame->coded.clear();
  frame->coded.reserve(path.size());
  for (size_t p = path.size(); p-- > 0;) {
    const Node& t = nodes[path[p]];
    Coded c = {0, 0, 0xFF, 0};
    if (t.length == 0) {
      c.main = d[start + path[p] - 1];
    } else {
      uint32_t slot;
      // The slot is chosen again from the real state of reps_, since a match found as a new offset
      // may equal a repeated one. The cheaper slot then applies, and reps_ follows the decoder
      // step by step.
      if (t.offset == reps_[0]) {
        slot = 0;
      } else if (t.offset == reps_[1]) {
        slot = 1;
        std::swap(reps_[0], reps_[1]);
      } else if (t.offset == reps_[2]) {
        slot = 2;
        std::swap(reps_[0], reps_[2]);
      } else {
        uint32_t formatted = t.offset + 2;
        slot = SlotOf(formatted);
        c.footer = formatted - kSlots.base[slot];
        reps_[2] = reps_[1];
        reps_[1] = reps_[0];
        reps_[0] = t.offset;
      }
      uint32_t header = t.length - 2 < 7 ? t.length - 2 : 7;
      c.main = static_cast<uint16_t>(kNumChars + slot * 8 + header);
      c.slot = static_cast<uint8_t>(slot);
      if (header == 7) {
        c.lengthSym = static_cast<uint8_t>(t.length - 9);
        ++k.length[c.lengthSym];
      }
      uint32_t extra = kSlots.extra[slot];
      k.footerBits += extra;
      // Only footers of at least three bits have a part that the aligned tree can code, so slots
      // below 8 do not count.
      if (extra >= 3) {
        ++k.aligned[c.footer & 7];
        k.alignedBits += 3;
      }
    }
    ++k.main[c.main];
    frame->coded.push_back(c);
  }
  memcpy(frame->repsAfter, reps_, sizeof reps_);
  // What this frame used is what the next one most likely uses.
  for (uint32_t i = 0; i < mainSymbols_; ++i) mainSeen_[i] = mainSeen_[i] / 2 + k.main[i];
  for (uint32_t i = 0; i < kLengthSymbols; ++i) lengthSeen_[i] = lengthSeen_[i] / 2 + k.length[i];
  // The older counts were halved first, so the costs follow the data: a symbol used 100 times per
  // frame is counted as 100, 150, 175 and so on towards 200.
  LearnCosts(mainSeen_, &mainCost_);
  LearnCosts(lengthSeen_, &lengthCost_);
}

std::vector<uint8_t> LzxEncoder::Uncompressed(uint32_t index) {
  const Frame& f = group_[index];
  BitWriter bw;
  // Only the frame at position 0 opens the stream, so only it carries the stream header, whichever
  // way it is coded.
  if (f.start == 0) PutStreamHeader(&bw, stats_.callTranslation);
  bw.Put(kBlockUncompressed, 3);
  uint32_t size = f.end - f.start;
  bw.Put(size >> 8, 16);
  bw.Put(size & 0xFF, 8);
  // One to sixteen bits of padding to the next 16-bit boundary.
  if (bw.Aligned())
    bw.Put(0, 16);
  else
    bw.Align();
  // The repeated offsets as they stand after the frame: the block has no
  // matches, so they are what the next block starts from.
  for (uint32_t r : f.repsAfter)
    for (int i = 0; i < 4; ++i) bw.RawByte(static_cast<uint8_t>(r >> (8 * i)));
  std::vector<uint8_t> out = bw.Take();
  out.insert(out.end(), src_->begin() + f.start, src_->begin() + f.end);
  // The stream consists of 16-bit words, so an odd frame gets a padding byte that its size field
  // does not count.
  if (size & 1) out.push_back(0);
  return out;
}

// Frames [first, last) of the group as one compressed block, or each frame
// uncompressed where that is smaller.
void LzxEncoder::EmitBlock(uint32_t first, uint32_t last) {
  Counts counts;
  for (uint32_t f = first; f < last; ++f) counts.Add(group_[f].counts);
  // Priced against the lengths of the last compressed block, the same ones the decoder holds when
  // it reads the differences.
  BlockPlan plan = Plan(counts, mainLengths_, lengthLengths_);
  std::vector<uint32_t> mainCodes = CanonicalCodes(plan.mainLengths);
  std::vector<uint32_t> lenCodes = CanonicalCodes(plan.lengthLengths);
  std::vector<uint32_t> alignCodes;
  bool aligned = plan.type == kBlockAligned;
  if (aligned) alignCodes = CanonicalCodes(plan.alignedLengths);

  std::vector<std::vector<uint8_t>> chunks;
  BitWriter bw;
  if (group_[first].start == 0) PutStreamHeader(&bw, stats_.callTranslation);
  bw.Put(plan.type, 3);
  uint32_t size = group_[last - 1].end - group_[first].start;
  bw.Put(size >> 8, 16);
  bw.Put(size & 0xFF, 8);
  if (aligned)
    for (uint32_t i = 0; i < kAlignedSymbols; ++i) bw.Put(plan.alignedLengths[i], 3);
  WriteLengths(&bw, plan.mainLengths, mainLengths_, 0, kNumChars);
  WriteLengths(&bw, plan.mainLengths, mainLengths_, kNumChars, mainSymbols_);
  WriteLengths(&bw, plan.lengthLengths, lengthLengths_, 0, kLengthSymbols);
  size_t compressed = 0, plain = 0;
  bool fits = true;
  for (uint32_t f = first; f < last; ++f) {
    // The order in the stream is main symbol, length symbol, footer. A lengthSym of 0xFF means
    // none and cannot clash with a real one, as those end at 248.
    for (const Coded& c : group_[f].coded) {
      bw.Put(mainCodes[c.main], plan.mainLengths[c.main]);
      if (c.main < kNumChars) continue;
      if (c.lengthSym != 0xFF) bw.Put(lenCodes[c.lengthSym], plan.lengthLengths[c.lengthSym]);
      uint32_t extra = kSlots.extra[c.slot];
      if (aligned && extra >= 3) {
        // The upper footer bits go out plainly, then the low three by their code. A five-bit
        // footer of 6 becomes 00 followed by the code for 6.
        bw.Put(c.footer >> 3, static_cast<int>(extra - 3));
        bw.Put(alignCodes[c.footer & 7], plan.alignedLengths[c.footer & 7]);
      } else {
        bw.Put(c.footer, static_cast<int>(extra));
      }
    }
    // Every frame ends on a 16-bit boundary.
    bw.Align();
    // One chunk per frame, since each becomes a data block of its own; the block header and the
    // trees lie in the first chunk.
    chunks.push_back(bw.Take());
    compressed += chunks.back().size();
    fits = fits && chunks.back().size() <= kLzxMaxFrameBytes;
    uint32_t fs = group_[f].end - group_[f].start;
    // The estimate for raw storing: 27 header bits padded to 4 bytes, 12 bytes of repeated
    // offsets, and the frame padded to even length.
    plain += fs + (fs & 1) + 16;
  }
  // One oversized frame rules out the joined block, so each frame is tried alone. A call for a
  // single frame cannot come back to this branch, and nothing has been stored yet that the retry
  // would have to undo.
  if (!fits && last - first > 1) {
    for (uint32_t f = first; f < last; ++f) EmitBlock(f, f + 1);
    return;
  }
  if (!fits || compressed >= plain) {
    // The tree lengths stay as they were, because raw blocks carry no trees and the next
    // compressed block is still coded against the last ones written.
    for (uint32_t f = first; f < last; ++f) {
      out_[f] = Uncompressed(f);
      ++stats_.uncompressedFrames;
      ++stats_.blocks;
    }
    return;
  }
  for (uint32_t f = first; f < last; ++f) out_[f] = std::move(chunks[f - first]);
  // Kept only once the block is really used; the next block's differences start from these.
  mainLengths_ = std::move(plan.mainLengths);
  lengthLengths_ = std::move(plan.lengthLengths);
  (aligned ? stats_.alignedFrames : stats_.verbatimFrames) += last - first;
  ++stats_.blocks;
}

void LzxEncoder::EncodeGroup() {
  // NextFrame calls this only while frames remain, so the group has at least one frame.
  uint32_t total = FrameCount();
  uint32_t count = std::min(kGroupFrames, total - base_);
  group_.assign(count, Frame());
  out_.assign(count, {});
  for (uint32_t f = 0; f < count; ++f) {
    Frame& fr = group_[f];
    fr.start = (base_ + f) * kLzxFrameSize;
    fr.end = std::min<uint32_t>(fr.start + kLzxFrameSize, static_cast<uint32_t>(data_.size()));
    if (blocks_ == LzxBlocks::kUncompressedOnly)
      memcpy(fr.repsAfter, reps_, sizeof reps_);
    else
      ParseFrame(fr.start, fr.end, &fr);
  }
  if (blocks_ == LzxBlocks::kUncompressedOnly) {
    for (uint32_t f = 0; f < count; ++f) {
      out_[f] = Uncompressed(f);
      ++stats_.uncompressedFrames;
      ++stats_.blocks;
    }
    return;
  }
  // Frames join the block before them while one set of trees serves both
  // better than two; a frame that would not shrink stands alone.
  std::vector<uint8_t> noMain(mainSymbols_, 0), noLength(kLengthSymbols, 0);
  uint32_t first = 0;
  Counts run = group_[0].counts;
  // Joining is decided with all-zero previous lengths, so that every candidate is priced on equal
  // terms; EmitBlock prices the chosen block again against the real ones.
  uint64_t runBits = Plan(run, noMain, noLength).bits;
  for (uint32_t f = 1; f <= count; ++f) {
    if (f == count) {
      EmitBlock(first, f);
      break;
    }
    const Counts& next = group_[f].counts;
    uint64_t alone = Plan(next, noMain, noLength).bits;
    uint64_t plainBits = uint64_t(group_[f].end - group_[f].start + 16) * 8;
    Counts joined = run;
    joined.Add(next);
    uint64_t both = Plan(joined, noMain, noLength).bits;
    // If the run costs 200000 bits and the next frame alone 150000, a joined cost of up to 350000
    // lets the frame join; above that the run is written and the frame starts a new one.
    if (alone < plainBits && both <= runBits + alone) {
      run = std::move(joined);
      runBits = both;
      continue;
    }
    EmitBlock(first, f);
    first = f;
    run = next;
    runBits = alone;
  }
}

std::vector<uint8_t> LzxEncoder::NextFrame() {
  if (nextOut_ >= FrameCount()) throw std::runtime_error("no frame left");
  // True when the current group is used up, and also before the first one, when the group is
  // empty. base_ has to move first because EncodeGroup takes its first frame from it.
  if (nextOut_ == base_ + group_.size()) {
    base_ = nextOut_;
    EncodeGroup();
  }
  // The frame is moved out, so each can be fetched once and only in order.
  return std::move(out_[nextOut_++ - base_]);
}

}  // namespace cabpack
