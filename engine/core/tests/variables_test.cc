/*
 * Checks the variable table through its public functions and by looking at its slots directly. A
 * long value occupies several neighbouring slots, so much of this is about what happens to counts,
 * names and later variables when a value grows, shrinks or no longer fits. The rest covers
 * expanding %NAME% references into bounded buffers and walking separated parameter fields. Every
 * test starts with a new table.
 */
#include "engine/core/variables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace engine;

class Variables : public testing::Test {
 protected:
  void SetUp() override {
    table_.reset(new VariableTable);
    UseVariableTable(table_.get());
  }
  // The buffer is static because of its size; the result is returned as a copy, so a later call
  // does not disturb it.
  std::string Get(const char* name) {
    static char out[kLargeTextSize];
    GetVariable(name, out, sizeof out);
    return out;
  }
  uint16_t Count() const { return table_->count; }
  const char* Name(int slot) const { return table_->names[slot]; }
  std::unique_ptr<VariableTable> table_;
};

// A slot holds 256 bytes, and the value's NUL counts: 255 characters fit in one slot, 256 need two
// and 512 need three. Continuation slots have empty names.
TEST_F(Variables, ValueSlotCountsFollowLength) {
  struct Case { size_t length; uint16_t slots; } cases[] = {{0, 1}, {255, 1}, {256, 2}, {511, 2}, {512, 3}};
  for (const Case& c : cases) {
    UseVariableTable(table_.get());
    ASSERT_TRUE(SetVariable("A", std::string(c.length, 'x').c_str()));
    EXPECT_EQ(Count(), c.slots) << c.length;
    EXPECT_EQ(Get("A").size(), c.length);
    for (int i = 1; i < c.slots; ++i) EXPECT_STREQ(Name(i), "");
  }
}

// NEXT begins in slot 2, behind the two slots of LONG. It has to move down to 1 when LONG shrinks
// and up to 3 when LONG takes three slots, with its value intact.
TEST_F(Variables, ReplacementMovesLaterSlots) {
  SetVariable("LONG", std::string(300, 'l').c_str());
  SetVariable("NEXT", "n");
  EXPECT_EQ(Count(), 3);
  SetVariable("LONG", "short");  // two slots become one
  EXPECT_EQ(Count(), 2);
  EXPECT_STREQ(Name(1), "%NEXT%");
  EXPECT_EQ(Get("NEXT"), "n");
  SetVariable("LONG", std::string(600, 'm').c_str());  // one slot becomes three
  EXPECT_EQ(Count(), 4);
  EXPECT_STREQ(Name(3), "%NEXT%");
  EXPECT_EQ(Get("NEXT"), "n");
  EXPECT_EQ(Get("LONG"), std::string(600, 'm'));
}

// The table takes 524 used slots and refuses the next. V3 would need a second slot for 300
// characters, so it keeps "x"; a replacement that fits its single slot still works in a full
// table.
TEST_F(Variables, TableNeverReachesItsLastSlot) {
  for (int i = 0; i < 523; ++i) ASSERT_TRUE(SetVariable(("V" + std::to_string(i)).c_str(), "x"));
  EXPECT_EQ(Count(), 523);
  EXPECT_TRUE(SetVariable("NEW", "y"));
  EXPECT_EQ(Count(), 524);
  EXPECT_FALSE(SetVariable("NEWER", "z"));
  EXPECT_EQ(Get("NEWER"), "");
  EXPECT_EQ(GetOrCreateVariable("NEWEST"), nullptr);
  // Growing an existing value past the limit is refused and changes nothing.
  EXPECT_FALSE(SetVariable("V3", std::string(300, 'g').c_str()));
  EXPECT_EQ(Get("V3"), "x");
  EXPECT_EQ(Count(), 524);
  EXPECT_TRUE(SetVariable("V3", "shorter is fine"));
}

// The limit of 14 characters leaves out the percent signs, which are added in the stored name.
// Refused names take up no slot.
TEST_F(Variables, NamesOverFourteenCharactersAreRefused) {
  EXPECT_TRUE(SetVariable("ABCDEFGHIJKLMN", "14"));
  EXPECT_FALSE(SetVariable("ABCDEFGHIJKLMNO", "15"));
  EXPECT_EQ(GetOrCreateVariable("%ABCDEFGHIJKLMNO%"), nullptr);
  EXPECT_FALSE(SetVariable("", "empty"));
  EXPECT_EQ(Count(), 1);
  EXPECT_STREQ(Name(0), "%ABCDEFGHIJKLMN%");
}

TEST_F(Variables, NamesIgnoreCase) {
  SetVariable("MainDir", "C:\\P");
  EXPECT_EQ(Get("MAINDIR"), "C:\\P");
  SetVariable("MAINDIR", "D:\\Q");
  EXPECT_EQ(Count(), 1);
  EXPECT_STREQ(Name(0), "%MainDir%");  // the stored name keeps its first form
}

// A name is found with or without percent signs, and both calls return the same pointer into the
// table. The slot then shows the name as the second call wrote it, unlike SetVariable, which keeps
// the first form.
TEST_F(Variables, GetOrCreateKeepsPercentForm) {
  char* created = GetOrCreateVariable("%RESTART%");
  ASSERT_NE(created, nullptr);
  strcpy(created, "S");
  EXPECT_EQ(Get("RESTART"), "S");
  EXPECT_EQ(GetOrCreateVariable("restart"), created);
  EXPECT_STREQ(Name(0), "%restart%");
  EXPECT_EQ(Get("RESTART"), "S");
}

TEST_F(Variables, GetVariableIsBounded) {
  SetVariable("BIG", std::string(700, 'b').c_str());
  char small[10];
  GetVariable("BIG", small, sizeof small);
  EXPECT_EQ(std::string(small), std::string(9, 'b'));
}

// The source is a pointer into the same table, and its 300 characters run across two slots.
// SetVariable must read it whole while adding slots for B.
TEST_F(Variables, CopyOfAnotherVariablesValue) {
  SetVariable("A", std::string(300, 'a').c_str());
  SetVariable("B", GetOrCreateVariable("A"));
  EXPECT_EQ(Get("B"), std::string(300, 'a'));
}

struct ExpandCase {
  const char* source;
  uint32_t size;
  const char* expected;
};

// An unpaired percent sign drops the rest of the text, so "50% off" gives "50". Inserted values
// are not expanded again, which is why REF yields "%WIN%". The size includes the NUL: with 13,
// "C:\WINDOWS" takes ten characters and two of "tail" still fit.
TEST_F(Variables, ExpandVariablesCases) {
  SetFixedSlot(0, "CMDLINE", "/T");
  SetFixedSlot(1, "LANG", "English");
  // "%%" is an ordinary variable whose value is one percent sign; the expansion cases with doubled
  // signs depend on this slot.
  SetFixedSlot(2, "%%", "%");
  SetFixedSlot(3, "WIN", "C:\\WINDOWS");
  SetVariable("WINDIR", "W2");
  SetVariable("REF", "%WIN%");
  SetVariable("LONG", std::string(400, 'z').c_str());
  const ExpandCase cases[] = {
      {"50% off", 256, "50"},
      {"100%", 256, "100"},
      {"%%", 256, "%"},
      {"%WIN%\\x", 256, "C:\\WINDOWS\\x"},
      {"%win%", 256, "C:\\WINDOWS"},
      {"%WINDIR%", 256, "W2"},
      {"a%UNDEFINED%b", 256, "ab"},
      {"%REF%", 256, "%WIN%"},
      {"%WIN%%WIN%", 256, "C:\\WINDOWSC:\\WINDOWS"},
      {"ab%WIN%cd", 8, "abC:\\WI"},
      {"%WIN%tail", 13, "C:\\WINDOWSta"},
      {"%%%%%%", 256, "%%%"},
  };
  char out[256];
  for (const ExpandCase& c : cases) {
    ExpandVariables(out, c.source, c.size);
    EXPECT_STREQ(out, c.expected) << c.source;
  }
  ExpandVariables(out, "%LONG%", 256);
  EXPECT_EQ(strlen(out), 255u);
  ExpandVariables(out, "x%LONG%", 256);
  EXPECT_EQ(strlen(out), 255u);
  // In place.
  strcpy(out, "<%LANG%>");
  // The result is one character longer than the source, so writing straight over the buffer would
  // destroy text not yet read.
  ExpandVariables(out, out, sizeof out);
  EXPECT_STREQ(out, "<English>");
}

// The undefined B vanishes and the lone percent sign cuts off "d", even with no variables to
// search.
TEST_F(Variables, ExpandWithEmptyTable) {
  char out[32];
  ExpandVariables(out, "a%B%c%d", sizeof out);
  EXPECT_STREQ(out, "ac");
}

// Fields are separated by 0x7F, and two in a row make an empty field. A field too long for the
// buffer is shortened but skipped whole, so "last" gives "la" and the pointer reaches the end.
// There a further call returns the same pointer.
TEST_F(Variables, NextParameterFieldWalksFields) {
  const char* text = "4\x7fPROGRAMS\x7f\x7flast";
  char out[16];
  const char* p = NextParameterField(out, sizeof out, text);
  EXPECT_STREQ(out, "4");
  p = NextParameterField(out, sizeof out, p);
  EXPECT_STREQ(out, "PROGRAMS");
  p = NextParameterField(out, sizeof out, p);
  EXPECT_STREQ(out, "");
  p = NextParameterField(out, 3, p);
  EXPECT_STREQ(out, "la");
  EXPECT_EQ(*p, '\0');
  EXPECT_EQ(NextParameterField(out, sizeof out, p), p);
}

}  // namespace
