/*
 * Turns byte or cluster counts into whole kilobytes that stop at kMaxFreeKb, and cuts a path down
 * to the volume root that a query needs. Both conversions end in Saturate; FreeSpaceRoot works on
 * the text alone and does not ask the system.
 */
#include "engine/kest/system/free_space.h"

namespace kest {
namespace {

uint32_t Saturate(uint64_t kb) { return kb > kMaxFreeKb ? kMaxFreeKb : uint32_t(kb); }

}  // namespace

uint32_t FreeKbFromBytes(uint64_t bytes) { return Saturate(bytes >> 10); }

uint32_t FreeKbFromClusters(uint32_t sectorsPerCluster, uint32_t bytesPerSector,
                            uint32_t freeClusters) {
  // With 8 sectors of 512 bytes and 1000 free clusters, cluster is 4096, or 8 half-kilobytes, and
  // 8 * 1000 / 2 gives 4000 KB.
  uint64_t cluster = uint64_t(sectorsPerCluster) * bytesPerSector;
  // Whole half-kilobyte clusters keep the product small; both forms give
  // the same figure once nothing can overflow.
  if (cluster >= 512 && cluster % 512 == 0) return Saturate(((cluster >> 9) * freeClusters) >> 1);
  return Saturate((cluster * freeClusters) >> 10);
}

bool FreeSpaceRoot(const char* path, char* root, uint32_t size) {
  if (!path || size == 0) return false;
  root[0] = 0;
  uint32_t len = 0;
  while (path[len]) ++len;
  if (len < 2) return false;
  uint32_t end = 0;  // length of the root, its backslash included
  bool appendSlash = false;
  if (path[0] == '\\' && path[1] == '\\') {
    uint32_t i = 2;
    while (i < len && path[i] != '\\') ++i;  // server
    if (i >= len || i == 2) return false;
    ++i;
    uint32_t share = i;
    while (i < len && path[i] != '\\') ++i;  // share
    if (i == share) return false;
    if (i < len) {
      end = i + 1;
    } else {
      end = len;
      appendSlash = true;
    }
  } else {
    uint32_t i = 2;
    while (i < len && path[i] != '\\') ++i;
    if (i < len) {
      end = i + 1;
    } else {
      end = len;
      appendSlash = true;
    }
  }
  // The terminator counts too: "C:" needs 2 + 1 + 1 = 4 bytes. On refusal root stays an empty
  // string.
  if (end + (appendSlash ? 1 : 0) + 1 > size) return false;
  for (uint32_t i = 0; i < end; ++i) root[i] = path[i];
  if (appendSlash) root[end++] = '\\';
  root[end] = 0;
  return true;
}

}  // namespace kest
