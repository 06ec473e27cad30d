// Builds Install File records in memory and runs them as the interpreter
// would: the record becomes the loaded script and the instruction pointer
// stands on it.
#ifndef ENGINE_KEST_INSTALL_TESTS_RECORD_BUILDER_H_
#define ENGINE_KEST_INSTALL_TESTS_RECORD_BUILDER_H_

#include <stdint.h>

#include <string>

struct RecordSpec {
  uint8_t opcode = 0x12;
  uint16_t flags = 0x0040;  // SourcePath
  uint32_t dataStart = 0, dataEnd = 0;
  uint16_t fileDate = 0, fileTime = 0;
  uint32_t fileSize = 0;
  uint32_t versionMS = 0, versionLS = 0, versionOS = 0, versionType = 0, versionSubtype = 0;
  uint32_t dataCrc = 0;
  std::string destination, description, patchSource, source;
};

std::string BuildRecord(const RecordSpec& spec);

// Runs the record through the executor; its result (0 or -2).
int32_t RunRecord(const RecordSpec& spec);

std::string Variable(const char* name);

#endif  // ENGINE_KEST_INSTALL_TESTS_RECORD_BUILDER_H_
