/*
 * Measures script records from the size tables and the language count. SkipRecordBounded passes
 * the fixed part of the opcode, then as many NUL-terminated strings as RecordStringCount gives.
 * Both steps are checked against end, so a cut-off record gives nullptr.
 */
#include "record_tables.h"

namespace engine {

const RecordSizeTables kRecordSizeTables = {
    // 0x00 .. 0x23
    {43, 0, 2, 2, 2, 1, 19, 2, 2, 2, 3, 2, 2, 1, 0, 1, 1, 1, 43, 0, 13, 2, 1, 6,
     1, 2, 2, 1, 1, 1, 2, 0, 0, 0, 0, 2},
    {2, 0, 1, 0, 0, 3, 1, 3, 0, 4, 3, 1, 2, 0, 0, 0, 0, 1, 3, 0, 2, 2, 1, 1,
     0, 3, 2, 0, 1, 2, 1, 0, 0, 0, 0, 2},
    {1, 0, 4, 2, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

bool IsRecordOpcode(uint8_t op) {
  return op < kOpcodeCount && kRecordSizeTables.fixed[op] != 0;
}

uint32_t RecordFixedLength(uint8_t op, int languages) {
  if (!IsRecordOpcode(op) || languages < 1) return 0;
  // The table's 19 is the case of one language, 7 + 12; two languages take 31.
  if (op == kOpDisplayGraphic) return 7u + 12u * static_cast<uint32_t>(languages);
  return kRecordSizeTables.fixed[op];
}

uint32_t RecordStringCount(uint8_t op, int languages) {
  if (!IsRecordOpcode(op) || languages < 1) return 0;
  return kRecordSizeTables.strings[op] +
         kRecordSizeTables.langStrings[op] * static_cast<uint32_t>(languages);
}

const uint8_t* SkipStringBounded(const uint8_t* p, const uint8_t* end) {
  while (p < end) {
    if (*p++ == 0) return p;
  }
  return nullptr;
}

const uint8_t* SkipRecordBounded(const uint8_t* p, const uint8_t* end, int languages) {
  if (p >= end) return nullptr;
  uint32_t fixed = RecordFixedLength(*p, languages);
  if (fixed == 0 || fixed > static_cast<uint32_t>(end - p)) return nullptr;
  p += fixed;
  // p has already moved, so the opcode is read back from p - fixed. Opcode 0x00 with two languages
  // has 2 + 1 * 2 = 4 strings.
  uint32_t n = RecordStringCount(*(p - fixed), languages);
  for (uint32_t i = 0; i < n && p; ++i) p = SkipStringBounded(p, end);
  return p;
}

}  // namespace engine
