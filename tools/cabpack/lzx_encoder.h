// LZX compression as the cabinet format frames it. The input is cut into
// 32 KB frames, each ending on a 16-bit boundary so that it fills one cabinet
// data block; matches never run past a frame, but reach back over the whole
// window. Frames are parsed near-optimally (with the three repeated offsets)
// and grouped into verbatim or aligned-offset blocks where the statistics
// stay alike; a frame that would not shrink is stored as an uncompressed
// block, so no frame is ever larger than an uncompressed one. Where the input
// looks like x86 code, the stream's call translation is switched on: relative
// call targets become absolute ones, which repeat and so match.
#ifndef TOOLS_CABPACK_LZX_ENCODER_H_
#define TOOLS_CABPACK_LZX_ENCODER_H_

#include <stdint.h>

#include <vector>

namespace cabpack {

constexpr uint32_t kLzxFrameSize = 32768;
// Largest compressed frame a cabinet data block may carry.
constexpr uint32_t kLzxMaxFrameBytes = 38912;

enum class LzxBlocks {
  kUncompressedOnly,  // every frame an uncompressed block
  kVerbatimWherePays, // compressed blocks wherever they are smaller
};

struct LzxStats {
  uint32_t verbatimFrames = 0;
  uint32_t alignedFrames = 0;
  uint32_t uncompressedFrames = 0;
  uint32_t blocks = 0;
  bool callTranslation = false;  // E8 call offsets made absolute
};

class LzxEncoder {
 public:
  // Encodes `data` frame by frame; the window is 2^windowBits (15..21).
  LzxEncoder(const std::vector<uint8_t>& data, int windowBits, LzxBlocks blocks);
  ~LzxEncoder();

  uint32_t FrameCount() const;
  // The compressed bytes of the next frame (frames come in order).
  std::vector<uint8_t> NextFrame();
  const LzxStats& Stats() const { return stats_; }

  // A frame's tokens coded as tree symbols (public for the parser's helpers).
  struct Coded {
    uint16_t main;
    uint8_t slot;
    uint8_t lengthSym;  // 0xFF when the match has no length symbol
    uint32_t footer;
  };
  struct Frame;
  struct MatchFinder;

 private:
  void EncodeGroup();
  void ParseFrame(uint32_t start, uint32_t end, Frame* frame);
  void EmitBlock(uint32_t first, uint32_t last);
  std::vector<uint8_t> Uncompressed(uint32_t index);

  const std::vector<uint8_t>& data_;
  // What is compressed: the input, or its copy with the calls translated.
  const std::vector<uint8_t>* src_;
  std::vector<uint8_t> translated_;
  LzxBlocks blocks_;
  uint32_t windowSize_;
  uint32_t positionSlots_;
  uint32_t mainSymbols_;
  MatchFinder* finder_;
  // Frames parsed but not yet handed out; `base_` is the index of the first.
  std::vector<Frame> group_;
  uint32_t base_ = 0;
  uint32_t nextOut_ = 0;
  std::vector<std::vector<uint8_t>> out_;  // per frame of the group
  uint32_t reps_[3] = {1, 1, 1};
  // Symbol costs in bits, learnt from the frames parsed so far.
  std::vector<uint32_t> mainCost_;
  std::vector<uint32_t> lengthCost_;
  std::vector<uint32_t> mainSeen_;
  std::vector<uint32_t> lengthSeen_;
  // Tree lengths of the last compressed block: the next is coded against them.
  std::vector<uint8_t> mainLengths_;
  std::vector<uint8_t> lengthLengths_;
  LzxStats stats_;
};

}  // namespace cabpack

#endif  // TOOLS_CABPACK_LZX_ENCODER_H_
