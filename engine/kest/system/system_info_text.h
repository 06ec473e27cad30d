// The texts that the Get System Information record and FormatDateTime put
// into variables. Every function writes a NUL-terminated text of at most
// size - 1 characters into out and cuts what does not fit.
#ifndef ENGINE_KEST_SYSTEM_SYSTEM_INFO_TEXT_H_
#define ENGINE_KEST_SYSTEM_SYSTEM_INFO_TEXT_H_

#include <stdint.h>

namespace kest {

// Selectors of record 0x15.
enum SystemInfoSelector : uint8_t {
  kInfoDateTime = 0,
  kInfoWindowsVersion = 1,
  kInfoDosVersion = 2,
  kInfoMemoryKb = 3,
  kInfoFileDateTime = 4,
  kInfoFileVersion = 5,
  kInfoRegisteredOwner = 6,
  kInfoRegisteredOrganization = 7,
  kInfoDriveKind = 8,
  kInfoFirstNetworkDrive = 9,
  kInfoFirstCdRomDrive = 10,
  kInfoRemoteName = 12,
  kInfoPackagePath = 13,
  kInfoFileSize = 14,
  kInfoVolumeSerial = 15,
  kInfoVolumeLabel = 16,
  kInfoNetworkUser = 17,
  kInfoServicePack = 18,
  kInfoDateTimeFullYear = 19,
  kInfoFileDateTimeFullYear = 20,
  kInfoFreeSpaceKb = 21,
};

// "MM/DD/YY H:MM:SS" (hour without a leading zero), "MM/DD/YYYY ..." with
// fourDigitYear; without seconds the ":SS" is cut.
void FormatDateTimeText(char* out, uint32_t size, uint32_t year, uint32_t month, uint32_t day,
                        uint32_t hour, uint32_t minute, uint32_t second, bool withSeconds,
                        bool fourDigitYear);
// A DOS date and time (local) in the same form, with seconds.
void FormatDosStampText(char* out, uint32_t size, uint16_t dosDate, uint16_t dosTime,
                        bool fourDigitYear);

// "major.minor.build", the build number's low 16 bits.
void FormatWindowsVersionText(char* out, uint32_t size, uint32_t major, uint32_t minor,
                              uint32_t build);
// The high word of the system's packed version: bits 24-31 "." bits 16-23.
void FormatDosVersionText(char* out, uint32_t size, uint32_t packedVersion);
// "a.b.c.d" from the most and least significant halves.
void FormatFileVersionText(char* out, uint32_t size, uint32_t ms, uint32_t ls);
// "%04x-%04x": high word, then low word.
void FormatVolumeSerialText(char* out, uint32_t size, uint32_t serial);
void FormatUnsignedText(char* out, uint32_t size, uint64_t value);

// F removable, H fixed, N remote, C CD-ROM, R RAM disk; 0 for other kinds.
char DriveKindLetter(uint32_t kind);
// The service-pack text from its first digit on; "0" without a digit.
void ServicePackText(char* out, uint32_t size, const char* versionText);
// A label in the 8.3 form of a directory search back as stored: the dot
// after the eighth character of a longer label goes again.
void LabelFromSearchName(char* out, uint32_t size, const char* searchName);
// The key of RegisteredOwner and RegisteredOrganization.
const char* OwnerKeyName(bool winNt);
// remoteName followed by the part of parameter behind its "X:".
void JoinRemoteName(char* out, uint32_t size, const char* remoteName, const char* parameter);

}  // namespace kest

#endif  // ENGINE_KEST_SYSTEM_SYSTEM_INFO_TEXT_H_
