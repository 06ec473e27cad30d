// Framing of script records: the three size tables indexed by opcode and the
// measuring of one record. Shared by the engine and the script compiler.
#ifndef ENGINE_CORE_RECORD_TABLES_H_
#define ENGINE_CORE_RECORD_TABLES_H_

#include <stdint.h>

namespace engine {

enum Opcode : uint8_t {
  kOpInstallFile = 0x00,
  kOpNoOperation = 0x02,
  kOpDisplayMessage = 0x03,
  kOpProgManCommand = 0x04,
  kOpEditIni = 0x05,
  kOpDisplayGraphic = 0x06,
  kOpExecuteProgram = 0x07,
  kOpEndBlock = 0x08,
  kOpCallDll = 0x09,
  kOpEditRegistry = 0x0A,
  kOpDeleteFile = 0x0B,
  kOpIfWhile = 0x0C,
  kOpElse = 0x0D,
  kOpStartProgMan = 0x0F,
  kOpEndProgMan = 0x10,
  kOpCreateDirectory = 0x11,
  kOpCopyLocalFile = 0x12,
  kOpCustomDialogSet = 0x14,
  kOpGetSystemInfo = 0x15,
  kOpTempFileName = 0x16,
  kOpPlayMultimedia = 0x17,
  kOpEndOfEvent = 0x18,
  kOpInstallOdbcDriver = 0x19,
  kOpConfigureOdbc = 0x1A,
  kOpFiller = 0x1B,
  kOpAddLogText = 0x1C,
  kOpRenameFile = 0x1D,
  kOpLogControl = 0x1E,
  kOpElseIf = 0x23,
  kOpEndMark = 0x3F,
};

constexpr int kOpcodeCount = 0x24;

// FIXED (bytes including the opcode), NSTR (plain strings) and NLSTR
// (strings per language) of each opcode. FIXED 0 marks an invalid opcode.
struct RecordSizeTables {
  uint8_t fixed[kOpcodeCount];
  uint8_t strings[kOpcodeCount];
  uint8_t langStrings[kOpcodeCount];
};
extern const RecordSizeTables kRecordSizeTables;

// True for 0x00-0x23 with a framing entry (the end mark is not a record).
bool IsRecordOpcode(uint8_t op);

// Fixed part of a record for the given language count; 0 when invalid.
// Display Graphic is 7 + 12 x languages, every other opcode its FIXED.
uint32_t RecordFixedLength(uint8_t op, int languages);

// Strings that follow the fixed part: NSTR + NLSTR x languages.
uint32_t RecordStringCount(uint8_t op, int languages);

// Returns the position behind the NUL of the string at p, or nullptr when
// no NUL lies before end.
const uint8_t* SkipStringBounded(const uint8_t* p, const uint8_t* end);

// Measures the record at p, which must lie inside [p, end). Returns the
// position behind it, or nullptr when the opcode is invalid or the record
// runs past end.
const uint8_t* SkipRecordBounded(const uint8_t* p, const uint8_t* end, int languages);

}  // namespace engine

#endif  // ENGINE_CORE_RECORD_TABLES_H_
