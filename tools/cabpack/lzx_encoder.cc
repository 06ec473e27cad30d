#include "tools/cabpack/lzx_encoder.h"

#include <stdexcept>

#include "tools/cabpack/huffman.h"

namespace cabpack {

namespace {

constexpr uint32_t kMinMatch = 3;  // two-byte matches rarely pay for themselves
constexpr uint32_t kMaxMatch = 257;
constexpr uint32_t kNumChars = 256;
constexpr uint32_t kLengthSymbols = 249;
constexpr uint32_t kPretreeSymbols = 20;
constexpr uint32_t kHashBits = 16;
constexpr uint32_t kChainLimit = 48;
constexpr int kBlockVerbatim = 1;
constexpr int kBlockUncompressed = 3;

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

// 16-bit little-endian words, bits filled from the most significant end.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    if (bits == 0) return;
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
  void RawByte(uint8_t b) { out_.push_back(b); }
  std::vector<uint8_t>& Bytes() { return out_; }

 private:
  std::vector<uint8_t> out_;
  uint64_t acc_ = 0;
  int n_ = 0;
};

uint32_t Hash3(const uint8_t* p) {
  return ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) * 2654435761u >> (32 - kHashBits);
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
    codes.push_back({(before[i] + 17u - now[i]) % 17u, 0, 0});
    ++i;
  }
  std::vector<uint32_t> freqs(kPretreeSymbols, 0);
  for (const Code& c : codes) ++freqs[c.symbol];
  std::vector<uint8_t> pl = HuffmanLengths(freqs, 15);
  std::vector<uint32_t> pc = CanonicalCodes(pl);
  for (uint32_t s = 0; s < kPretreeSymbols; ++s) bw->Put(pl[s], 4);
  for (const Code& c : codes) {
    bw->Put(pc[c.symbol], pl[c.symbol]);
    bw->Put(c.extra, c.extraBits);
  }
}

}  // namespace

LzxEncoder::LzxEncoder(const std::vector<uint8_t>& data, int windowBits, LzxBlocks blocks)
    : data_(data),
      blocks_(blocks),
      windowSize_(1u << windowBits),
      positionSlots_(0),
      next_(0),
      head_(1u << kHashBits, -1),
      prev_(data.size(), -1),
      hashed_(0) {
  if (windowBits < 15 || windowBits > 21) throw std::runtime_error("LZX window 2^15..2^21");
  static const uint32_t kSlotsPerWindow[] = {30, 32, 34, 36, 38, 42, 50};
  positionSlots_ = kSlotsPerWindow[windowBits - 15];
  mainLengths_.assign(kNumChars + positionSlots_ * 8, 0);
  lengthLengths_.assign(kLengthSymbols, 0);
}

uint32_t LzxEncoder::FrameCount() const {
  return static_cast<uint32_t>((data_.size() + kLzxFrameSize - 1) / kLzxFrameSize);
}

void LzxEncoder::Tokenize(uint32_t start, uint32_t end, std::vector<Token>* tokens) {
  const uint8_t* d = data_.data();
  uint32_t maxOffset = windowSize_ - 3;
  auto insert = [&](uint32_t p) {
    if (p + 3 > data_.size()) return;
    uint32_t h = Hash3(d + p);
    prev_[p] = head_[h];
    head_[h] = static_cast<int32_t>(p);
  };
  while (hashed_ < start) insert(hashed_++);
  for (uint32_t pos = start; pos < end;) {
    uint32_t best = 0, bestOffset = 0;
    // A match never runs past the frame: each frame decodes on its own.
    uint32_t limit = end - pos < kMaxMatch ? end - pos : kMaxMatch;
    if (limit >= kMinMatch) {
      int32_t cand = head_[Hash3(d + pos)];
      for (uint32_t chain = 0; cand >= 0 && chain < kChainLimit; ++chain) {
        uint32_t offset = pos - static_cast<uint32_t>(cand);
        if (offset > maxOffset) break;
        uint32_t len = 0;
        while (len < limit && d[cand + len] == d[pos + len]) ++len;
        if (len > best) {
          best = len;
          bestOffset = offset;
          if (len == limit) break;
        }
        cand = prev_[cand];
      }
    }
    if (best >= kMinMatch) {
      tokens->push_back({best, bestOffset});
      for (uint32_t k = 0; k < best; ++k) insert(pos + k);
      pos += best;
    } else {
      tokens->push_back({0, d[pos]});
      insert(pos);
      ++pos;
    }
    hashed_ = pos;
  }
}

bool LzxEncoder::EncodeVerbatim(uint32_t start, uint32_t end, std::vector<uint8_t>* out,
                                std::vector<uint8_t>* mainLengths,
                                std::vector<uint8_t>* lengthLengths) {
  std::vector<Token> tokens;
  Tokenize(start, end, &tokens);
  struct Coded {
    uint32_t main, lengthSym, slot, footer;
    bool hasLength;
  };
  std::vector<Coded> coded;
  std::vector<uint32_t> mainFreq(mainLengths_.size(), 0), lenFreq(kLengthSymbols, 0);
  for (const Token& t : tokens) {
    Coded c = {t.value, 0, 0, 0, false};
    if (t.length) {
      uint32_t formatted = t.value + 2;
      uint32_t slot = 3;
      while (slot + 1 < positionSlots_ && kSlots.base[slot + 1] <= formatted) ++slot;
      uint32_t header = t.length - 2 < 7 ? t.length - 2 : 7;
      c.main = kNumChars + slot * 8 + header;
      c.slot = slot;
      c.footer = formatted - kSlots.base[slot];
      if (header == 7) {
        c.hasLength = true;
        c.lengthSym = t.length - 9;
        ++lenFreq[c.lengthSym];
      }
    }
    ++mainFreq[c.main];
    coded.push_back(c);
  }
  *mainLengths = HuffmanLengths(mainFreq, 16);
  *lengthLengths = HuffmanLengths(lenFreq, 16);
  std::vector<uint32_t> mainCodes = CanonicalCodes(*mainLengths);
  std::vector<uint32_t> lenCodes = CanonicalCodes(*lengthLengths);

  BitWriter bw;
  if (start == 0) bw.Put(0, 1);  // no E8 translation
  bw.Put(kBlockVerbatim, 3);
  uint32_t size = end - start;
  bw.Put(size >> 8, 16);
  bw.Put(size & 0xFF, 8);
  WriteLengths(&bw, *mainLengths, mainLengths_, 0, kNumChars);
  WriteLengths(&bw, *mainLengths, mainLengths_, kNumChars, static_cast<uint32_t>(mainLengths_.size()));
  WriteLengths(&bw, *lengthLengths, lengthLengths_, 0, kLengthSymbols);
  for (const Coded& c : coded) {
    bw.Put(mainCodes[c.main], (*mainLengths)[c.main]);
    if (c.main < kNumChars) continue;
    if (c.hasLength) bw.Put(lenCodes[c.lengthSym], (*lengthLengths)[c.lengthSym]);
    bw.Put(c.footer, static_cast<int>(kSlots.extra[c.slot]));
  }
  bw.Align();
  *out = std::move(bw.Bytes());
  return true;
}

std::vector<uint8_t> LzxEncoder::EncodeUncompressed(uint32_t start, uint32_t end) {
  BitWriter bw;
  if (start == 0) bw.Put(0, 1);
  bw.Put(kBlockUncompressed, 3);
  uint32_t size = end - start;
  bw.Put(size >> 8, 16);
  bw.Put(size & 0xFF, 8);
  // One to sixteen bits of padding to the next 16-bit boundary.
  if (bw.Aligned())
    bw.Put(0, 16);
  else
    bw.Align();
  for (int r = 0; r < 3; ++r) {  // R0, R1, R2
    bw.RawByte(1);
    bw.RawByte(0);
    bw.RawByte(0);
    bw.RawByte(0);
  }
  std::vector<uint8_t>& out = bw.Bytes();
  out.insert(out.end(), data_.begin() + start, data_.begin() + end);
  if (size & 1) out.push_back(0);
  return std::move(out);
}

std::vector<uint8_t> LzxEncoder::NextFrame() {
  uint32_t start = next_;
  uint32_t end = start + kLzxFrameSize;
  if (end > data_.size()) end = static_cast<uint32_t>(data_.size());
  if (start >= end) throw std::runtime_error("no frame left");
  next_ = end;
  std::vector<uint8_t> plain = EncodeUncompressed(start, end);
  if (blocks_ == LzxBlocks::kVerbatimWherePays) {
    std::vector<uint8_t> verbatim, mainLengths, lengthLengths;
    EncodeVerbatim(start, end, &verbatim, &mainLengths, &lengthLengths);
    if (verbatim.size() < plain.size() && verbatim.size() <= kLzxMaxFrameBytes) {
      mainLengths_ = std::move(mainLengths);
      lengthLengths_ = std::move(lengthLengths);
      ++stats_.verbatimFrames;
      return verbatim;
    }
  }
  ++stats_.uncompressedFrames;
  return plain;
}

}  // namespace cabpack
