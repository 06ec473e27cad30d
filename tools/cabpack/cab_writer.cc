/*
 * Builds a whole cabinet in memory: BuildCabinet appends the header, one folder entry, one file
 * entry and then a data block for each frame that LzxEncoder returns. Fields that depend on later
 * positions go out as zero and are filled in by Set32 once the position is known. Numbers are
 * little-endian throughout, and input over a size limit ends in std::runtime_error instead of a
 * cabinet.
 */
#include "tools/cabpack/cab_writer.h"

#include <stdexcept>

namespace cabpack {

namespace {

// Drops the bits above the low 16 without an error, so a wider value needs a range check before
// the call, as the reserve size and the frame count get in BuildCabinet.
void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void Set32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The seed lets one call carry on the sum of another. Whole words are little-endian, but a tail of
// 01 02 03 counts as 0x010203, its first byte highest.
uint32_t Checksum(const uint8_t* p, uint32_t n, uint32_t seed) {
  uint32_t csum = seed;
  for (uint32_t i = 0; i + 4 <= n; i += 4)
    csum ^= p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (static_cast<uint32_t>(p[i + 3]) << 24);
  // The bytes that do not fill a word go in from the top down.
  uint32_t tail = 0;
  const uint8_t* t = p + (n & ~3u);
  switch (n & 3) {
    case 3:
      tail |= static_cast<uint32_t>(*t++) << 16;
      [[fallthrough]];
    case 2:
      tail |= static_cast<uint32_t>(*t++) << 8;
      [[fallthrough]];
    case 1:
      tail |= *t;
      break;
    default:
      break;
  }
  return csum ^ tail;
}

}  // namespace

std::vector<uint8_t> PackageReserve(uint32_t size) {
  if (size < 12) throw std::runtime_error("reserve too small for its tag");
  // The default size of 2188 gives 2176 zeros before the twelve tag bytes; a size of 12 gives
  // none.
  std::vector<uint8_t> r(size - 12, 0);
  r.insert(r.end(), 8, 0xFF);
  r.insert(r.end(), {'v', 'k', 'q', 'x'});
  return r;
}

uint32_t DataBlockChecksum(const uint8_t* data, uint32_t cbData, uint16_t cbUncomp) {
  // These four bytes repeat the two size fields that follow the checksum in the block, so they
  // form exactly one word.
  uint8_t sizes[4] = {static_cast<uint8_t>(cbData), static_cast<uint8_t>(cbData >> 8),
                      static_cast<uint8_t>(cbUncomp), static_cast<uint8_t>(cbUncomp >> 8)};
  return Checksum(sizes, 4, Checksum(data, cbData, 0));
}

std::vector<uint8_t> BuildCabinet(const std::vector<uint8_t>& file, const CabOptions& options,
                                  CabInfo* info) {
  if (options.reserve.size() > 60000) throw std::runtime_error("header reserve too large");
  if (file.size() > 0x7FFF0000u) throw std::runtime_error("file too large for a cabinet");
  // The encoder keeps a pointer to `file`, so the vector must stay alive and unchanged until the
  // last NextFrame call.
  LzxEncoder lzx(file, options.windowBits, options.blocks);
  uint32_t frames = lzx.FrameCount();
  if (frames > 0xFFFF) throw std::runtime_error("too many data blocks");

  // The part before the optional reserve is 36 bytes long, with the cabinet size at offset 8 and
  // the first file entry's offset at 16. The Set32 calls below rely on these positions.
  std::vector<uint8_t> out = {'M', 'S', 'C', 'F'};
  bool reserve = !options.reserve.empty();
  Put32(&out, 0);
  Put32(&out, 0);  // cabinet size, set below
  Put32(&out, 0);
  Put32(&out, 0);  // first file entry, set below
  Put32(&out, 0);
  out.push_back(3);  // version 1.3
  out.push_back(1);
  Put16(&out, 1);  // folders
  Put16(&out, 1);  // files
  Put16(&out, reserve ? 0x0004 : 0);
  Put16(&out, 0);  // set identifier
  Put16(&out, 0);  // number in the set
  if (reserve) {
    Put16(&out, static_cast<uint32_t>(options.reserve.size()));
    out.push_back(0);  // folder reserve
    out.push_back(0);  // data-block reserve
    out.insert(out.end(), options.reserve.begin(), options.reserve.end());
  }
  size_t folderAt = out.size();
  Put32(&out, 0);  // first data block, set below
  Put16(&out, frames);
  Put16(&out, 0x0003 | (options.windowBits << 8));  // LZX and its window
  // Without a reserve this is 36 + 8 = 44; with a reserve of 2188 bytes it is 36 + 4 + 2188 + 8 =
  // 2236.
  uint32_t fileAt = static_cast<uint32_t>(out.size());
  Set32(&out, 16, fileAt);
  Put32(&out, static_cast<uint32_t>(file.size()));
  Put32(&out, 0);  // offset in the folder
  Put16(&out, 0);  // folder index
  Put16(&out, options.dosDate);
  Put16(&out, options.dosTime);
  Put16(&out, options.attributes);
  out.insert(out.end(), options.fileName.begin(), options.fileName.end());
  out.push_back(0);
  // An empty file has no frames, so this offset is then also the end of the cabinet.
  Set32(&out, folderAt, static_cast<uint32_t>(out.size()));
  for (uint32_t f = 0; f < frames; ++f) {
    std::vector<uint8_t> block = lzx.NextFrame();
    uint32_t plain = f + 1 < frames ? kLzxFrameSize
                                    : static_cast<uint32_t>(file.size() - f * kLzxFrameSize);
    if (block.size() > kLzxMaxFrameBytes) throw std::runtime_error("frame over the block limit");
    uint32_t cb = static_cast<uint32_t>(block.size());
    Put32(&out, DataBlockChecksum(block.data(), cb, static_cast<uint16_t>(plain)));
    Put16(&out, cb);
    Put16(&out, plain);
    out.insert(out.end(), block.begin(), block.end());
  }
  Set32(&out, 8, static_cast<uint32_t>(out.size()));
  if (info) {
    // Taken after the loop because the encoder's counters grow while frames are drawn.
    info->dataBlocks = frames;
    info->firstFileOffset = fileAt;
    info->lzx = lzx.Stats();
  }
  return out;
}

}  // namespace cabpack
