/*
 * Asks Windows for free space and cluster figures, leaving the root to FreeSpaceRoot and the
 * arithmetic to the FreeKb functions. GetFreeDiskSpaceKb prefers the 64-bit query when
 * DiskFreeSpaceExEntry yields an address, and falls back to cluster counts when there is none or
 * the call fails.
 */
#include <windows.h>

#include "engine/kest/system/free_space.h"
#include "engine/kest/system/windows_version.h"

namespace kest {
namespace {

typedef BOOL(WINAPI* DiskFreeSpaceExFn)(const char*, ULARGE_INTEGER*, ULARGE_INTEGER*,
                                         ULARGE_INTEGER*);

}  // namespace

uint32_t GetFreeDiskSpaceKb(const char* path, int driveIndex) {
  // Declared outside the branch because path may point at it until the root has been formed.
  char drive[4] = {char('A' + driveIndex), ':', '\\', 0};
  if (!path) {
    if (driveIndex < 0 || driveIndex >= 26) return 0;
    path = drive;
  }
  char root[MAX_PATH];
  if (!FreeSpaceRoot(path, root, sizeof root)) return 0;
  if (void* entry = DiskFreeSpaceExEntry()) {
    // The result uses available rather than free, because it honours the caller's disk quota.
    ULARGE_INTEGER available, total, free;
    if (reinterpret_cast<DiskFreeSpaceExFn>(entry)(root, &available, &total, &free))
      return FreeKbFromBytes(available.QuadPart);
  }
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
  if (GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                        &totalClusters))
    return FreeKbFromClusters(sectorsPerCluster, bytesPerSector, freeClusters);
  return 0;
}

uint32_t GetDiskFreeInfo(int drive, DiskFreeInfo* out) {
  *out = DiskFreeInfo();
  char root[4] = {char('A' + drive - 1), ':', '\\', 0};
  if (drive < 0 || drive > 26) return ERROR_INVALID_DRIVE;
  DWORD spc, bps, freeClusters, total;
  // A null root asks about the current drive. A failure without an error code still returns
  // nonzero, since 0 means success.
  if (!GetDiskFreeSpaceA(drive == 0 ? nullptr : root, &spc, &bps, &freeClusters, &total))
    return GetLastError() ? GetLastError() : ERROR_INVALID_DRIVE;
  out->totalClusters = total;
  out->freeClusters = freeClusters;
  out->sectorsPerCluster = spc;
  out->bytesPerSector = bps;
  return 0;
}

}  // namespace kest
