/*
 * Tests how an argument list becomes call arguments and a structure area, and how results return
 * to variables. A map stands in for the engine's variables and also records each read. Build fills
 * the area and the plan, the test then plays the callee by writing into both, and the write-back
 * step stores the changed values in the map. No foreign function is called.
 */
#include "engine/kest/calls/typed_call.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kest::calls;

struct Vars {
  std::map<std::string, std::string> values;
  std::vector<std::string> reads;
};
void Read(const char* name, char* out, uint32_t size, void* user) {
  Vars* v = static_cast<Vars*>(user);
  v->reads.push_back(name);
  // Reading creates the variable, which the test of refused lists relies on.
  std::string& s = v->values[name];  // created empty when absent
  snprintf(out, size, "%s", s.c_str());
}
void Expand(const char* text, char* out, uint32_t size, void*) {
  snprintf(out, size, "%s", text);  // expansion is the engine's
}
void Set(const char* name, const char* value, void* user) {
  static_cast<Vars*>(user)->values[name] = value;
}

// Arguments are 32 bits wide, so expected addresses are cut to the same width.
uint32_t Addr(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

class TypedCall : public testing::Test {
 protected:
  // 4242 is the window value, easy to recognise where a line asks for it.
  TypedCallHost Host() { return {Read, Expand, Set, 4242, &vars_}; }
  TypedBuild Build(const std::string& list, uint32_t areaSize = kStructureAreaSize) {
    // The 0xEE fill exposes bytes the builder fails to zero. The plan holds addresses inside this
    // buffer, so a new Build makes the earlier plan's addresses stale.
    area_.assign(areaSize, 0xEE);
    return BuildTypedCall(list.c_str(), area_.data(), areaSize, Host(), plan_.get());
  }
  Vars vars_;
  std::vector<uint8_t> area_;
  std::unique_ptr<TypedCallPlan> plan_{new TypedCallPlan};
};

// Conversion stops at the first character that does not fit: "0xfFz" gives 0xFF. Type 2 skips
// blanks and takes a sign, so " -5" is -5, while type 3 gives 0 for it. 4294967297 is 2^32 + 1 and
// wraps to 1.
TEST(ConvertTypedArgument, Table) {
  struct Case {
    const char* text;
    uint8_t type;
    uint32_t value;
  } cases[] = {
      {"0x1F", 2, 0x1F},        {"0xfFz", 3, 0xFF},   {"0x", 2, 0},
      {"123", 3, 123},          {" -5", 2, uint32_t(-5)}, {" -5", 3, 0},  // unsigned: no blanks, no sign
      {"+7x", 0, 7},            {"-1", 5, 0xFFFFFFFF}, {"4294967297", 3, 1},  // wraps
      {"", 2, 0},               {"abc", 7, 0},         {"65535", 1, 65535},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConvertTypedArgument(c.text, c.type), c.value) << c.text << " type " << int(c.type);
}

TEST_F(TypedCall, ValuesBecomeArgumentsAndStructureFields) {
  vars_.values["N"] = "-3";
  // Source 1 is a literal, 0 a variable, 3 the window and 2 a zero. The mixed line ends, even
  // "\r\r\n", must not add lines or become part of a name.
  ASSERT_EQ(Build("01-2\r\n1165535\n20N\r\r\n31x\n23\n22"), kTypedReady);
  ASSERT_EQ(plan_->lineCount, 6);
  ASSERT_EQ(plan_->argCount, 6);
  EXPECT_EQ(plan_->args[0], uint32_t(-2));
  EXPECT_EQ(plan_->args[1], 65535u);
  EXPECT_EQ(plan_->args[2], uint32_t(-3));
  EXPECT_EQ(plan_->args[3], 0u);  // "x" is no number
  EXPECT_EQ(plan_->args[4], 4242u);
  EXPECT_EQ(plan_->args[5], 0u);
  // Offsets 0, 2, 4, 8, 12, 16: the 16-bit fields are overwritten above.
  EXPECT_EQ(plan_->lines[1].offset, 2u);
  EXPECT_EQ(plan_->lines[2].offset, 4u);
  EXPECT_EQ(plan_->lines[5].offset, 16u);
  // -2 is stored in its 16-bit field as FE FF, although the argument itself is widened to 32 bits.
  EXPECT_EQ(area_[0], 0xFE);
  EXPECT_EQ(area_[1], 0xFF);
  EXPECT_EQ(Get32(&area_[2]) & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(Get32(&area_[4]), uint32_t(-3));
  EXPECT_EQ(Get32(&area_[12]), 4242u);
  EXPECT_EQ(area_[20], 0);  // zeroed beyond
}

// The fields lie at 0 (4 bytes), 4 (2), 6 (6) and 12 (4). The two 0x80 lines take up space but
// pass nothing, so five lines give three arguments.
TEST_F(TypedCall, PlacesPointersTextsAndWriteBack) {
  vars_.values["S"] = "hello";
  // A structure passed by its first place (0x40), filled by 0x80 lines.
  std::string list;
  list += char(0x40 | '2'); list += "0A\n";      // i32 from A, place passed
  list += char(0x80 | '1'); list += "0B\n";      // u16 from B, fill only
  list += char(0x80 | '9'); list += "0";          // 6-byte buffer from S
  list += char(35); list += char(35); list += "S\n";  // 35 + 35 - 64 = 6
  list += "70P\n";                               // address of an i32 from P
  list += "41lit\n";                             // text address
  vars_.values["P"] = "10";
  ASSERT_EQ(Build(list), kTypedReady);
  ASSERT_EQ(plan_->argCount, 3);
  EXPECT_EQ(plan_->args[0], Addr(&area_[0]));
  EXPECT_EQ(plan_->args[1], Addr(&plan_->numbers[3]));
  EXPECT_EQ(plan_->args[2], Addr(plan_->lines[4].text));
  EXPECT_STREQ(plan_->lines[4].text, "lit");
  EXPECT_EQ(memcmp(&area_[6], "hello\0", 6), 0);
  EXPECT_EQ(plan_->lines[3].offset, 12u);
  EXPECT_EQ(Get32(&area_[12]), Addr(&plan_->numbers[3]));
  // The callee writes through what it got.
  area_[0] = 0x10; area_[1] = area_[2] = area_[3] = 0xFF;  // -240
  area_[4] = 0xFF; area_[5] = 0xFF;                        // 65535
  memcpy(&area_[6], "abcdef", 6);                          // no NUL: read 6 only
  // Type 7 passed the address of this number, so the callee's change lands here and not in the
  // area.
  plan_->numbers[3] = -77;
  WriteBackTypedCall(*plan_, Host());
  EXPECT_EQ(vars_.values["A"], "-240");
  EXPECT_EQ(vars_.values["B"], "65535");
  EXPECT_EQ(vars_.values["S"], "abcdef");
  EXPECT_EQ(vars_.values["P"], "-77");
}

TEST_F(TypedCall, RefusedLists) {
  EXPECT_EQ(Build(""), kTypedReady);
  EXPECT_EQ(plan_->argCount, 0);

  // Thirteen arguments: every source variable is still read (created).
  std::string thirteen;
  for (int i = 0; i < 13; ++i) thirteen += "20V" + std::to_string(i) + "\n";
  EXPECT_EQ(Build(thirteen), kTypedTooManyArguments);
  // The builder reads all thirteen variables before it refuses the list, so even V12 exists
  // afterwards.
  EXPECT_EQ(vars_.reads.size(), 13u);
  EXPECT_TRUE(vars_.values.count("V12"));
  // Twelve arguments and fill-only lines are fine.
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "22\n";
  twelve += char(0x80 | '2');
  twelve += "2\n";
  EXPECT_EQ(Build(twelve), kTypedReady);
  EXPECT_EQ(plan_->argCount, 12);

  std::string bad9 = "9";
  bad9 += '0'; bad9 += char(32); bad9 += char(32); bad9 += "S";  // 32+32-64 = 0
  EXPECT_EQ(Build(bad9), kTypedBadLength);
  EXPECT_EQ(Build("910"), kTypedBadLength);  // no length characters
  // A buffer larger than the area.
  std::string big = "9";
  // The length is 255 + 255 - 64 = 446 bytes, more than the 100 available.
  big += '2'; big += char(0xFF); big += char(0xFF);
  EXPECT_EQ(Build(big, 100), kTypedAreaOverflow);
  // Fields past the end of a small area.
  EXPECT_EQ(Build("22\n22\n22", 8), kTypedAreaOverflow);
  // Two 4-byte fields fill the 8 bytes exactly, which is allowed; the third field above needed 12.
  EXPECT_EQ(Build("22\n22", 8), kTypedReady);
  EXPECT_EQ(Build(":2"), kTypedBadLine);  // type 10
  // "x" is 0x78, which is 0x40 combined with the digit 8, so it is a valid type with the place
  // flag.
  EXPECT_EQ(Build("x2"), kTypedReady);      // 0x40 with type 8
  // 5 is not a known source.
  EXPECT_EQ(Build("25"), kTypedBadLine);
}

// Types 0 and 1 keep the low 16 bits: 0x1FFFF becomes 0xFFFF, stored as -1 or 65535. Type 4 stores
// the text, and a null text as an empty value. An unknown type, a missing name or an empty
// description stores nothing.
TEST_F(TypedCall, ReturnDescription) {
  struct Case {
    const char* spec;
    uint32_t result;
    const char* text;
    bool stored;
    const char* value;
  } cases[] = {
      {"0R", 0x1FFFF, nullptr, true, "-1"}, {"1R", 0x1FFFF, nullptr, true, "65535"},
      {"2R", 0xFFFFFFFF, nullptr, true, "-1"}, {"3R", 0xFFFFFFFF, nullptr, true, "4294967295"},
      {"4R", 0, "text", true, "text"},      {"4R", 0, nullptr, true, ""},
      {"5R", 1, nullptr, false, ""},        {"2", 1, nullptr, false, ""},
      {"", 1, nullptr, false, ""},
  };
  for (const Case& c : cases) {
    // All cases store into R, so an earlier value would hide a store that did not happen.
    vars_.values.clear();
    EXPECT_EQ(StoreTypedReturn(c.spec, c.result, c.text, Host()), c.stored) << c.spec;
    if (c.stored) {
      EXPECT_EQ(vars_.values["R"], c.value) << c.spec;
    } else {
      EXPECT_TRUE(vars_.values.empty()) << c.spec;
    }
  }
}

}  // namespace
