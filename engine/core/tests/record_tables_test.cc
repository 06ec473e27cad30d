#include "engine/core/record_tables.h"

#include <gtest/gtest.h>

#include "script_builder.h"

namespace {

using engine::SkipRecordBounded;
using engine_test::Bytes;

struct Framing {
  uint8_t op;
  uint32_t fixed1, fixed2;  // fixed part with one and with two languages
  uint32_t plain, perLanguage;
};

// The framing of every valid opcode, written out independently of the table.
const Framing kFraming[] = {
    {0x00, 43, 43, 2, 1}, {0x02, 2, 2, 1, 4},   {0x03, 2, 2, 0, 2},   {0x04, 2, 2, 0, 1},
    {0x05, 1, 1, 3, 0},   {0x06, 19, 31, 1, 0}, {0x07, 2, 2, 3, 0},   {0x08, 2, 2, 0, 0},
    {0x09, 2, 2, 4, 1},   {0x0A, 3, 3, 3, 0},   {0x0B, 2, 2, 1, 0},   {0x0C, 2, 2, 2, 0},
    {0x0D, 1, 1, 0, 0},   {0x0F, 1, 1, 0, 0},   {0x10, 1, 1, 0, 0},   {0x11, 1, 1, 1, 0},
    {0x12, 43, 43, 3, 1}, {0x14, 13, 13, 2, 0}, {0x15, 2, 2, 2, 0},   {0x16, 1, 1, 1, 0},
    {0x17, 6, 6, 1, 0},   {0x18, 1, 1, 0, 0},   {0x19, 2, 2, 3, 0},   {0x1A, 2, 2, 2, 0},
    {0x1B, 1, 1, 0, 0},   {0x1C, 1, 1, 1, 0},   {0x1D, 1, 1, 2, 0},   {0x1E, 2, 2, 1, 0},
    {0x23, 2, 2, 2, 0},
};

// A record of op whose fixed part is filled with 0xEE (no NULs) and whose
// strings are "ab" each, for the language count.
Bytes Record(const Framing& f, int languages) {
  uint32_t fixed = languages == 1 ? f.fixed1 : f.fixed2;
  Bytes b(fixed, 0xEE);
  b[0] = f.op;
  uint32_t strings = f.plain + f.perLanguage * static_cast<uint32_t>(languages);
  for (uint32_t i = 0; i < strings; ++i) engine_test::PutString(&b, "ab");
  return b;
}

TEST(RecordFraming, EveryOpcodeWithOneAndTwoLanguages) {
  for (const Framing& f : kFraming) {
    for (int languages : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "op 0x" << std::hex << int(f.op) << " L=" << languages);
      Bytes b = Record(f, languages);
      b.push_back(0x3F);  // what follows the record
      const uint8_t* end = b.data() + b.size() - 1;
      EXPECT_EQ(SkipRecordBounded(b.data(), end, languages), end);
      // Cut by one byte, the record no longer frames.
      EXPECT_EQ(SkipRecordBounded(b.data(), end - 1, languages), nullptr);
    }
  }
}

TEST(RecordFraming, InvalidOpcodesNeverAdvance) {
  int valid = 0;
  for (int op = 0; op < 256; ++op) {
    uint8_t b[64] = {static_cast<uint8_t>(op)};
    bool listed = false;
    for (const Framing& f : kFraming) listed |= f.op == op;
    valid += listed;
    EXPECT_EQ(engine::IsRecordOpcode(static_cast<uint8_t>(op)), listed) << op;
    if (!listed) {
      EXPECT_EQ(SkipRecordBounded(b, b + sizeof b, 1), nullptr) << op;
    }
  }
  EXPECT_EQ(valid, 29);
}

TEST(RecordFraming, StringWithoutNulBeforeEndIsRefused) {
  Bytes b{0x1C, 'a', 'b', 'c'};
  EXPECT_EQ(SkipRecordBounded(b.data(), b.data() + b.size(), 1), nullptr);
  EXPECT_EQ(engine::SkipStringBounded(b.data() + 1, b.data() + b.size()), nullptr);
  b.push_back(0);
  EXPECT_EQ(SkipRecordBounded(b.data(), b.data() + b.size(), 1), b.data() + b.size());
}

TEST(RecordFraming, NoLanguagesFramesNothing) {
  EXPECT_EQ(engine::RecordFixedLength(0x00, 0), 0u);
  EXPECT_EQ(engine::RecordFixedLength(0x06, 3), 43u);
}

}  // namespace
