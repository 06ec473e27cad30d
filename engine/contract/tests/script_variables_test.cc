/*
 * Exercises reading and writing script variables through both parameter records, against a table
 * built in memory. Table plays the engine: Put lays out names and values and advances the count,
 * and the tests then call the DLL-side functions on the same blocks. Get wraps the read and checks
 * that nothing lands beyond the stated capacity, while GuardsIntact shows whether a write left
 * either block. The cases centre on the edges: slot borders, the last slot, the longest name, and
 * records that must be refused.
 */
#include "engine/contract/script_variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/contract/variable_geometry.h"

namespace contract {
namespace {

// A variable table laid out as the engine lays it out, with guard bytes
// around both blocks so that a write past them is seen.
class Table {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr char kGuardByte = '\x5A';

  Table()
      : names_(kNameBlockSize + 2 * kGuard, kGuardByte),
        values_(kValueBlockSize + 2 * kGuard, kGuardByte) {
    // Only the inner blocks are zeroed, so the guard bytes on both sides keep their fill value.
    // The zeroed record starts with a count of 0, an empty table.
    std::memset(names(), 0, kNameBlockSize);
    std::memset(values(), 0, kValueBlockSize);
    std::memset(&p_, 0, sizeof p_);
    p_.structSize = kDllCallParamsSize;
    p_.maxVariables = kVariableSlots;
    p_.nameSlotSize = kNameSlotSize;
    p_.valueSlotSize = kValueSlotSize;
    p_.variableNames = names();
    p_.variableValues = values();
  }

  // Skips the front guard; the record's pointers and the slot helpers build on this address, so
  // none of them start in guard bytes.
  char* names() { return names_.data() + kGuard; }
  char* values() { return values_.data() + kGuard; }
  DllCallParams* params() { return &p_; }
  char* nameSlot(uint32_t i) { return names() + i * kNameSlotSize; }
  char* valueSlot(uint32_t i) { return values() + i * kValueSlotSize; }

  // Appends as the engine does: the value spreads over continuation slots
  // whose names stay empty.
  void Put(const std::string& name, const std::string& value) {
    uint32_t slot = p_.variableCount;
    std::string key = "%" + name + "%";
    // The key and its NUL must fit one name slot. On failure the assertion returns from Put before
    // anything is copied or counted.
    ASSERT_LT(key.size(), kNameSlotSize);
    std::memcpy(nameSlot(slot), key.c_str(), key.size() + 1);
    std::memcpy(valueSlot(slot), value.c_str(), value.size() + 1);
    // The count grows by slots, not by variables: a value of 300 characters takes two. The skipped
    // name slots are still zero from the constructor, so no key matches them.
    p_.variableCount += SlotsForValue(static_cast<uint32_t>(value.size()));
  }

  // Fills the table with distinct one-slot variables up to `count` slots.
  void FillTo(uint32_t count) {
    while (p_.variableCount < count) Put("V" + std::to_string(p_.variableCount), "x");
  }

  bool GuardsIntact() const {
    for (const auto* block : {&names_, &values_}) {
      for (size_t i = 0; i < kGuard; ++i) {
        // One pass covers both ends: i runs forward through the front guard while size - 1 - i
        // runs backward through the rear one.
        if ((*block)[i] != kGuardByte || (*block)[block->size() - 1 - i] != kGuardByte)
          return false;
      }
    }
    return true;
  }

 private:
  std::vector<char> names_;
  std::vector<char> values_;
  DllCallParams p_;
};

std::string Get(DllCallParams* p, const char* name, uint32_t capacity = 2048,
                const char* fallback = nullptr, VarStatus* status = nullptr) {
  // The extra byte at out[capacity] is a sentinel: it must still be '#' after the call, whatever
  // the length of the value.
  std::vector<char> out(capacity + 1, '#');
  VarStatus s = GetScriptVariable(p, name, out.data(), capacity, fallback);
  if (status) *status = s;
  EXPECT_EQ(out[capacity], '#') << "wrote past the capacity";
  return std::string(out.data());
}

// The percent signs are part of the key, so a prefix cannot match: %WI% and %WIN% already differ
// at the fourth character.
TEST(GetScriptVariable, MatchesWholeNameWithExactCase) {
  Table t;
  t.Put("%", "%");  // the engine's "%%" slot
  t.Put("WIN", "C:\\WINDOWS");
  t.Put("WINDIR", "D:\\W");
  t.Put("CABE_DESTDIR", "C:\\Zib");
  struct Case {
    const char* name;
    VarStatus status;
    const char* value;
  } cases[] = {
      {"WIN", kVarOk, "C:\\WINDOWS"},
      {"WINDIR", kVarOk, "D:\\W"},
      {"WI", kVarAbsent, ""},
      {"win", kVarAbsent, ""},
      {"cabe_destdir", kVarAbsent, ""},
      {"CABE_DESTDIR", kVarOk, "C:\\Zib"},
      {"", kVarAbsent, ""},  // "%%" differs from the stored "%%%"
  };
  for (const Case& c : cases) {
    VarStatus s;
    EXPECT_EQ(Get(t.params(), c.name, 256, nullptr, &s), c.value) << c.name;
    EXPECT_EQ(s, c.status) << c.name;
  }
}

TEST(GetScriptVariable, ReadsOverContinuationSlotsWithinCapacity) {
  Table t;
  std::string longValue(600, 'a');
  // Index 255 is the last byte of the first slot and 599 the last character of the value, so a
  // loss at the slot border or at the end would show.
  longValue[255] = 'b';
  longValue[599] = 'z';
  t.Put("LONG", longValue);
  t.Put("NEXT", "after");
  ASSERT_EQ(t.params()->variableCount, 4u);  // 3 slots + 1

  VarStatus s;
  EXPECT_EQ(Get(t.params(), "LONG", 1024, nullptr, &s), longValue);
  EXPECT_EQ(s, kVarOk);
  EXPECT_EQ(Get(t.params(), "NEXT"), "after");
  // A small buffer gets the start of the value and a NUL, nothing beyond.
  EXPECT_EQ(Get(t.params(), "LONG", 100, nullptr, &s), longValue.substr(0, 99));
  EXPECT_EQ(s, kVarCut);
  // A capacity of 1 has room for the NUL only, so even the first character counts as cut.
  EXPECT_EQ(Get(t.params(), "LONG", 1, nullptr, &s), "");
  EXPECT_EQ(s, kVarCut);
}

TEST(GetScriptVariable, ValueWithoutTerminatorStopsAtEndOfBlock) {
  Table t;
  t.FillTo(kVariableSlots - 1);
  t.Put("LAST", "");
  // The read limit is the number of slots left times the slot size, here 1 * 256, so the copy
  // stops at the end of the block. Reaching that limit gives kVarOk, because the output buffer did
  // not run out.
  std::memset(t.valueSlot(kVariableSlots - 1), 'q', kValueSlotSize);  // no NUL
  VarStatus s;
  EXPECT_EQ(Get(t.params(), "LAST", 4096, nullptr, &s), std::string(kValueSlotSize, 'q'));
  EXPECT_EQ(s, kVarOk);
  EXPECT_TRUE(t.GuardsIntact());
}

TEST(GetScriptVariable, FallbackWhenAbsentOrNoRecord) {
  Table t;
  t.Put("SET", "v");
  VarStatus s;
  EXPECT_EQ(Get(t.params(), "UNSET", 64, "dflt", &s), "dflt");
  EXPECT_EQ(s, kVarAbsent);
  // A null record is passed on as a null table, which goes straight to the fallback without any
  // search.
  EXPECT_EQ(Get(nullptr, "SET", 64, "dflt", &s), "dflt");
  EXPECT_EQ(s, kVarAbsent);
  EXPECT_EQ(Get(nullptr, "SET", 64, nullptr, &s), "");
  // The fallback is held to the capacity as well: two characters and the NUL fit, and the status
  // becomes kVarCut instead of kVarAbsent.
  EXPECT_EQ(Get(t.params(), "UNSET", 3, "dflt", &s), "df");
  EXPECT_EQ(s, kVarCut);
  // Only used slots are searched.
  std::memcpy(t.nameSlot(5), "%GHOST%", 8);
  EXPECT_EQ(Get(t.params(), "GHOST", 64, nullptr, &s), "");
  EXPECT_EQ(s, kVarAbsent);
}

TEST(SetScriptVariable, ReplacesFirstSlotOrAppends) {
  Table t;
  t.Put("A", "old");
  t.Put("B", std::string(300, 'b'));  // two slots
  ASSERT_EQ(t.params()->variableCount, 3u);

  EXPECT_EQ(SetScriptVariable(t.params(), "A", "new"), kVarOk);
  EXPECT_EQ(t.params()->variableCount, 3u);
  EXPECT_STREQ(t.valueSlot(0), "new");

  // B holds slots 1 and 2, so the new variable must land in slot 3, after the continuation slot.
  EXPECT_EQ(SetScriptVariable(t.params(), "ERROR_MESSAGE", "text"), kVarOk);
  EXPECT_EQ(t.params()->variableCount, 4u);
  EXPECT_STREQ(t.nameSlot(3), "%ERROR_MESSAGE%");
  EXPECT_STREQ(t.valueSlot(3), "text");
  // A different case is another variable to this DLL.
  EXPECT_EQ(SetScriptVariable(t.params(), "a", "lower"), kVarOk);
  EXPECT_EQ(t.params()->variableCount, 5u);
  EXPECT_EQ(Get(t.params(), "A"), "new");
  EXPECT_EQ(Get(t.params(), "a"), "lower");
}

TEST(SetScriptVariable, CutsValueToOneSlot) {
  Table t;
  t.Put("X", "x");
  t.Put("Y", "keep");
  // 255 characters and the NUL fill a slot of 256 bytes exactly; one character more has to be cut.
  std::string v255(255, 'v'), v256(256, 'w');
  EXPECT_EQ(SetScriptVariable(t.params(), "X", v255.c_str()), kVarOk);
  EXPECT_EQ(Get(t.params(), "X"), v255);
  EXPECT_EQ(SetScriptVariable(t.params(), "X", v256.c_str()), kVarCut);
  EXPECT_EQ(Get(t.params(), "X"), v256.substr(0, 255));
  // Y lies in the next slot, so a value of X that ran over its own slot would have changed it.
  EXPECT_EQ(Get(t.params(), "Y"), "keep");
  EXPECT_STREQ(t.nameSlot(1), "%Y%");
}

TEST(SetScriptVariable, StopsAtTableSize) {
  Table t;
  t.FillTo(kVariableSlots - 1);
  EXPECT_EQ(SetScriptVariable(t.params(), "NEW1", "1"), kVarOk);
  EXPECT_EQ(t.params()->variableCount, kVariableSlots);
  // The full table is detected before any name or value is written, and the count stays as it was.
  EXPECT_EQ(SetScriptVariable(t.params(), "NEW2", "2"), kVarFull);
  EXPECT_EQ(t.params()->variableCount, kVariableSlots);
  // A full table still takes a new value for an existing name.
  EXPECT_EQ(SetScriptVariable(t.params(), "NEW1", "one"), kVarOk);
  EXPECT_EQ(Get(t.params(), "NEW1"), "one");
  EXPECT_TRUE(t.GuardsIntact());
}

TEST(ScriptVariables, NamesThatDoNotFitASlotAreRefused) {
  Table t;
  t.Put("A", "a");
  // A name slot of 17 bytes leaves 14 for the name after two percent signs and the NUL, so
  // fourteen letters are the longest name accepted.
  const char* fourteen = "ABCDEFGHIJKLMN";
  const char* fifteen = "ABCDEFGHIJKLMNO";
  // With one variable stored, an append would go to slot 1. The copy of that slot and the next one
  // shows that a refused name leaves no trace.
  std::vector<char> slot1Before(t.nameSlot(1), t.nameSlot(1) + 2 * kNameSlotSize);

  EXPECT_EQ(SetScriptVariable(t.params(), fifteen, "v"), kVarRefused);
  EXPECT_EQ(SetScriptVariable(t.params(), std::string(100, 'N').c_str(), "v"), kVarRefused);
  EXPECT_EQ(t.params()->variableCount, 1u);
  EXPECT_EQ(std::vector<char>(t.nameSlot(1), t.nameSlot(1) + 2 * kNameSlotSize), slot1Before);
  VarStatus s;
  // A read with a refused name still delivers the fallback; only the status tells it from an
  // absent variable.
  EXPECT_EQ(Get(t.params(), fifteen, 64, "d", &s), "d");
  EXPECT_EQ(s, kVarRefused);

  EXPECT_EQ(SetScriptVariable(t.params(), fourteen, "v"), kVarOk);
  EXPECT_EQ(std::string(t.nameSlot(1)), std::string("%") + fourteen + "%");
  // The longest key and its NUL use all 17 bytes of slot 1, so one byte too many would show up
  // here.
  EXPECT_EQ(t.nameSlot(2)[0], '\0');
  EXPECT_EQ(Get(t.params(), fourteen), "v");
}

TEST(ScriptVariables, RefusesMissingArgumentsAndImpossibleGeometry) {
  Table t;
  t.Put("A", "a");
  char out[8] = "keep";
  // A null name is rejected before out is touched, so the old text must survive.
  EXPECT_EQ(GetScriptVariable(t.params(), nullptr, out, sizeof out), kVarBadArgs);
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(GetScriptVariable(t.params(), "A", out, 0), kVarBadArgs);
  EXPECT_EQ(SetScriptVariable(t.params(), "A", nullptr), kVarBadArgs);
  // The cast selects the overload; a bare nullptr would fit both record types.
  EXPECT_EQ(SetScriptVariable(static_cast<DllCallParams*>(nullptr), "A", "v"), kVarBadArgs);

  // The copy points at the same blocks as the original, so each case spoils one field and leaves
  // the stored variables alone.
  DllCallParams bad = *t.params();
  bad.variableCount = kVariableSlots + 1;
  EXPECT_EQ(SetScriptVariable(&bad, "B", "v"), kVarBadArgs);
  // Unlike the null name above, a refused record does empty out before kVarBadArgs is returned.
  EXPECT_EQ(GetScriptVariable(&bad, "A", out, sizeof out), kVarBadArgs);
  bad = *t.params();
  bad.nameSlotSize = 64;  // larger than any key we build
  EXPECT_EQ(SetScriptVariable(&bad, "B", "v"), kVarBadArgs);
  bad = *t.params();
  bad.variableValues = nullptr;
  EXPECT_EQ(GetScriptVariable(&bad, "A", out, sizeof out), kVarBadArgs);
  EXPECT_TRUE(t.GuardsIntact());
}

TEST(ScriptVariables, CompactRecordSharesTheTable) {
  Table t;
  t.Put("MAINDIR", "C:\\Zib");
  CompactDllCallParams c;
  std::memset(&c, 0, sizeof c);
  c.structSize = kCompactDllCallParamsSize;
  c.maxVariables = kVariableSlots;
  c.nameSlotSize = kNameSlotSize;
  c.valueSlotSize = kValueSlotSize;
  c.variableCount = static_cast<uint16_t>(t.params()->variableCount);
  c.variableNames = t.names();
  c.variableValues = t.values();
  char out[64];
  EXPECT_EQ(GetScriptVariable(&c, "MAINDIR", out, sizeof out), kVarOk);
  EXPECT_STREQ(out, "C:\\Zib");
  EXPECT_EQ(SetScriptVariable(&c, "RESULT", "1"), kVarOk);
  EXPECT_EQ(c.variableCount, 2);
  // The two records share the blocks but not the count. Until it is copied over, a search through
  // the wide record would stop after slot 0 and miss RESULT.
  t.params()->variableCount = c.variableCount;
  EXPECT_EQ(Get(t.params(), "RESULT"), "1");
}

}  // namespace
}  // namespace contract
