// The Install File record (opcodes 0x00 and 0x12), decoded once for every
// reader: the executor, the extract modes' record walk and the tests.
#ifndef ENGINE_KEST_INSTALL_INSTALL_RECORD_H_
#define ENGINE_KEST_INSTALL_INSTALL_RECORD_H_

#include <stdint.h>

namespace kest {

// InstallFileFlags.
namespace InstallFileFlags {
constexpr uint16_t kVersionCheck = 0x0001;
constexpr uint16_t kSharedFile = 0x0002;
constexpr uint16_t kHelperFile = 0x0004;
constexpr uint16_t kDateRule = 0x0018;
constexpr uint16_t kQuiet = 0x0020;
constexpr uint16_t kSourcePath = 0x0040;
constexpr uint16_t kPasswordProtected = 0x0080;
constexpr uint16_t kSubdirectories = 0x0100;
constexpr uint16_t kInPackage = 0x0800;
constexpr uint16_t kQueueSelfRegister = 0x1000;
constexpr uint16_t kKeepOldCopies = 0x2000;
constexpr uint16_t kNoProgressCount = 0x4000;
constexpr uint16_t kWildcardSource = 0x8000;
}  // namespace InstallFileFlags

constexpr uint8_t kOpcodePackageFile = 0x00;
constexpr uint8_t kOpcodeLocalFile = 0x12;
constexpr uint32_t kInstallRecordFixedSize = 43;

struct InstallRecord {
  uint8_t opcode;
  uint16_t flags;
  uint32_t dataStart, dataEnd;
  uint16_t fileDate, fileTime;
  uint32_t fileSize;
  uint32_t versionMS, versionLS, versionOS, versionType, versionSubtype;
  uint32_t dataCrc;
  // Texts inside the record, not expanded.
  const char* destination;
  const char* description;  // the chosen language's
  const char* patchSource;
  const char* source;       // "" for opcode 0x00
  uint32_t length;          // bytes of the whole record
};

// Decodes the record at p (p < end): false when it is not an Install File
// record or a string does not end before `end`. languages >= 1; chosen is
// the index of the chosen language (0-based, < languages).
bool DecodeInstallRecord(const uint8_t* p, const uint8_t* end, int languages, int chosen,
                         InstallRecord* out);

}  // namespace kest

#endif  // ENGINE_KEST_INSTALL_INSTALL_RECORD_H_
