/*
 * Decides whether a file is a client package and turns cabinet library codes into text.
 * IsPackageFile first asks the cabinet library, then reads the fixed header through
 * ReadReserveSize and compares the last bytes of the reserve with the tag. Both share one
 * descriptor, which IsPackageFile opens and closes.
 */
#include <string.h>

#include "base/exception.h"
#include "base/file_ops.h"
#include "base/fsys.h"
#include "cab/cabinet_step.h"

namespace pel {

const char kPackageTag[5] = "vkqx";

int32_t ReadReserveSize(int fd, uint32_t* reserveSize) {
  uint8_t head[kCabHeaderSize];
  uint32_t got = 0;
  // A read may return fewer bytes than asked; zero means the file ends inside the header.
  while (got < sizeof head) {
    uint32_t n = ReadOrThrow(fd, head + got, sizeof head - got);
    if (n == 0) return -1;
    got += n;
  }
  if (memcmp(head, "MSCF", 4) != 0) return -1;
  // Header fields are little-endian, so bytes 04 00 give 0x0004, the reserve flag.
  uint16_t flags = static_cast<uint16_t>(head[kCabFlagsOffset] | (head[kCabFlagsOffset + 1] << 8));
  if (!(flags & kCabFlagReserve)) return -1;
  *reserveSize = head[kCabReserveSizeOffset] | (head[kCabReserveSizeOffset + 1] << 8);
  return static_cast<int32_t>(kCabHeaderSize);
}

int IsPackageFile(const String& path) {
  if (!IsCabinetFile(path)) return 0;
  int fd = OpenReadOrThrow(path);
  bool tagged = false;
  try {
    uint32_t reserve = 0;
    // Only the tag at the end of the reserve is compared.
    if (ReadReserveSize(fd, &reserve) > 0 && reserve >= kPackageTagLength) {
      uint8_t tail[kPackageTagLength];
      // The reserve starts right after the 40 header bytes: with a reserve of 20 the tag is at 40
      // + 20 - 4 = 56.
      if (fsys::Seek(fd, kCabHeaderSize + reserve - kPackageTagLength, 0) >= 0) {
        uint32_t got = 0;
        while (got < sizeof tail) {
          uint32_t n = ReadOrThrow(fd, tail + got, sizeof tail - got);
          if (n == 0) break;
          got += n;
        }
        tagged = got == sizeof tail && memcmp(tail, kPackageTag, kPackageTagLength) == 0;
      }
    }
  } catch (...) {
    // The descriptor is a plain int, so a throwing read must close it here.
    fsys::Close(fd);
    throw;
  }
  fsys::Close(fd);
  return tagged ? 1 : 0;
}

const char* CabinetErrorText(int32_t code) {
  // The code is the index, so the order matters: 4 gives "Corrupt cabinet".
  static const char* const kTexts[] = {
      "No error",
      "Cabinet not found",
      "Not a cabinet",
      "Unknown cabinet version",
      "Corrupt cabinet",
      "Memory allocation failed",
      "Unknown compression type",
      "Failure decompressing data",
      "Failure writing to target file",
      "Cabinets in set have different RESERVE sizes",
      "Cabinet returned on fdintNEXT_CABINET is incorrect",
      "User aborted",
  };
  if (code < 0 || code >= static_cast<int32_t>(sizeof kTexts / sizeof kTexts[0]))
    return "Unknown error";
  return kTexts[code];
}

}  // namespace pel
