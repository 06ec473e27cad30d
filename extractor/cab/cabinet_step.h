// The client package: a cabinet whose header reserve ends in the tag "vkqx",
// holding the delta stream. The cabinet library does the decompression (the
// platform's FDI on the target, libmspack on the host).
#ifndef EXTRACTOR_CAB_CABINET_STEP_H_
#define EXTRACTOR_CAB_CABINET_STEP_H_

#include <stdint.h>

#include "base/pel_string.h"

namespace pel {

// Header fields the extractor reads itself.
constexpr uint32_t kCabHeaderSize = 40;       // through the reserve sizes
constexpr uint32_t kCabFlagsOffset = 30;
constexpr uint32_t kCabReserveSizeOffset = 36;
constexpr uint16_t kCabFlagReserve = 0x0004;
constexpr uint32_t kPackageTagLength = 4;
extern const char kPackageTag[5];  // "vkqx"

// Non-zero when the cabinet library takes the file for a cabinet.
int IsCabinetFile(const String& path);
// 40 with the header reserve size stored when the file starts with "MSCF"
// and has the reserve flag; -1 otherwise.
int32_t ReadReserveSize(int fd, uint32_t* reserveSize);
// Non-zero for a client package: a cabinet whose reserve ends in the tag.
int IsPackageFile(const String& path);
// Writes the cabinet's file to the run's cabinetTarget. 1 on success; on
// failure 0, after a diagnostic line, with no partial target left behind.
int ExtractPackageStream(const String& path);
// The cabinet library's error texts.
const char* CabinetErrorText(int32_t code);

}  // namespace pel

#endif  // EXTRACTOR_CAB_CABINET_STEP_H_
