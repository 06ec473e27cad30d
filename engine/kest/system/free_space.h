// Free-space arithmetic and the root that a free-space query asks about.
// Sizes are computed in 64 bits and saturate at kMaxFreeKb, so that a
// volume of terabytes never reads as nearly empty or as a negative figure.
#ifndef ENGINE_KEST_SYSTEM_FREE_SPACE_H_
#define ENGINE_KEST_SYSTEM_FREE_SPACE_H_

#include <stdint.h>

namespace kest {

constexpr uint32_t kMaxFreeKb = 2147483647u;

// Free bytes as kilobytes (rounded down), at most kMaxFreeKb.
uint32_t FreeKbFromBytes(uint64_t bytes);
// The older cluster query: sectors per cluster x bytes per sector x free
// clusters in kilobytes (rounded down), at most kMaxFreeKb.
uint32_t FreeKbFromClusters(uint32_t sectorsPerCluster, uint32_t bytesPerSector,
                            uint32_t freeClusters);

// The volume root of path for a free-space query, into root (size bytes):
// "\\server\share\" for a UNC path, else the path up to and including the
// first backslash at or after its third character ("C:" becomes "C:\"; a
// path without such a backslash gets one appended). False for a path of
// fewer than 2 characters, a UNC path without a share, or a root that does
// not fit.
bool FreeSpaceRoot(const char* path, char* root, uint32_t size);

// Win32 tree only. Free kilobytes available to the caller on the volume of
// path, or of drive driveIndex (0 = A) when path is null; 0 when the root
// cannot be formed or queried. Never above kMaxFreeKb.
uint32_t GetFreeDiskSpaceKb(const char* path, int driveIndex);

struct DiskFreeInfo {
  uint32_t totalClusters;
  uint32_t freeClusters;
  uint32_t sectorsPerCluster;
  uint32_t bytesPerSector;
};
// Win32 tree only. Cluster figures of drive number drive (1 = A, 0 = the
// current drive); 0 on success, else the system's error.
uint32_t GetDiskFreeInfo(int drive, DiskFreeInfo* out);

}  // namespace kest

#endif  // ENGINE_KEST_SYSTEM_FREE_SPACE_H_
