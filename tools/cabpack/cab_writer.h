// Writes a cabinet of one folder and one file, compressed with LZX, with an
// optional header reserve (the client package's ends in "vkqx").
#ifndef TOOLS_CABPACK_CAB_WRITER_H_
#define TOOLS_CABPACK_CAB_WRITER_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/cabpack/lzx_encoder.h"

namespace cabpack {

struct CabOptions {
  std::string fileName = "delta.qxd";
  std::vector<uint8_t> reserve;  // header reserve; none when empty
  LzxBlocks blocks = LzxBlocks::kVerbatimWherePays;
  int windowBits = 21;
  uint16_t attributes = 0x20;
  uint16_t dosDate = 0x5A21;  // 2025-01-01
  uint16_t dosTime = 0x6000;  // 12:00:00
};

struct CabInfo {
  uint32_t dataBlocks = 0;
  uint32_t firstFileOffset = 0;
  LzxStats lzx;
};

// The reserve of a client package: zeros, eight 0xFF bytes, then "vkqx".
std::vector<uint8_t> PackageReserve(uint32_t size = 2188);

// The MS-CAB checksum of a data block over its bytes and then its two sizes.
uint32_t DataBlockChecksum(const uint8_t* data, uint32_t cbData, uint16_t cbUncomp);

std::vector<uint8_t> BuildCabinet(const std::vector<uint8_t>& file, const CabOptions& options,
                                  CabInfo* info = nullptr);

}  // namespace cabpack

#endif  // TOOLS_CABPACK_CAB_WRITER_H_
