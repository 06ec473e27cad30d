// LZX compression as the cabinet format frames it: one block per 32 KB frame
// (verbatim where it pays, uncompressed otherwise), every frame ending on a
// 16-bit boundary so that it fills one cabinet data block.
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
  kVerbatimWherePays, // a verbatim block when it is smaller
};

struct LzxStats {
  uint32_t verbatimFrames = 0;
  uint32_t uncompressedFrames = 0;
};

class LzxEncoder {
 public:
  // Encodes `data` frame by frame; the window is 2^windowBits (15..21).
  LzxEncoder(const std::vector<uint8_t>& data, int windowBits, LzxBlocks blocks);

  uint32_t FrameCount() const;
  // The compressed bytes of the next frame (frames are encoded in order).
  std::vector<uint8_t> NextFrame();
  const LzxStats& Stats() const { return stats_; }

 private:
  struct Token {
    uint32_t length;  // 0 for a literal
    uint32_t value;   // the literal byte, or the match offset
  };
  void Tokenize(uint32_t start, uint32_t end, std::vector<Token>* tokens);
  bool EncodeVerbatim(uint32_t start, uint32_t end, std::vector<uint8_t>* out,
                      std::vector<uint8_t>* mainLengths, std::vector<uint8_t>* lengthLengths);
  std::vector<uint8_t> EncodeUncompressed(uint32_t start, uint32_t end);

  const std::vector<uint8_t>& data_;
  LzxBlocks blocks_;
  uint32_t windowSize_;
  uint32_t positionSlots_;
  uint32_t next_;  // start of the next frame
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
  uint32_t hashed_;  // positions below this are in the hash chains
  // Tree lengths of the last verbatim block: the next one is coded against them.
  std::vector<uint8_t> mainLengths_;
  std::vector<uint8_t> lengthLengths_;
  LzxStats stats_;
};

}  // namespace cabpack

#endif  // TOOLS_CABPACK_LZX_ENCODER_H_
