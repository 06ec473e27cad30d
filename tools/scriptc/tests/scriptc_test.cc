/*
 * Tests the script compiler and dumper against each other and against the engine that reads their
 * output. Source text goes through Compile to bytes, through DumpScript back to text, and through
 * Compile again, where the bytes must match the first result. Other cases compare the record
 * schemas with the engine's size tables, read single fields at fixed offsets, run a compiled
 * script in the interpreter, and check error texts. The engine keeps its state in globals, so the
 * test that runs a script sets that state up first and detaches its buffer at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/core_system.h"
#include "engine/core/expression.h"
#include "engine/core/install_password.h"
#include "engine/core/interpreter.h"
#include "engine/core/record_tables.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "full_source.h"
#include "tools/scriptc/compiler.h"
#include "tools/scriptc/dumper.h"
#include "tools/scriptc/schema.h"

namespace {

using namespace scriptc;

// Uses EXPECT because ASSERT macros need a function that returns void; a parse failure is recorded
// and the caller carries on with whatever is in the vector.
std::vector<layout::ManifestEntry> Manifest() {
  std::vector<layout::ManifestEntry> m;
  std::string why;
  EXPECT_TRUE(layout::ParseManifest(scriptc_test::FullManifest(), &m, &why)) << why;
  return m;
}

// The name "t.src" is what error messages carry as their file. A failed compile marks the test as
// failed but still returns, so a caller that depends on the bytes has to check them itself.
CompileOutput Compile(const std::string& source) {
  CompileInput in{source, "t.src", Manifest()};
  CompileOutput out;
  std::string why;
  EXPECT_TRUE(CompileScript(in, &out, &why)) << why;
  return out;
}

std::string CompileError(const std::string& source) {
  CompileInput in{source, "t.src", Manifest()};
  CompileOutput out;
  std::string why;
  EXPECT_FALSE(CompileScript(in, &out, &why)) << source;
  return why;
}

// A missing name records a failure and yields offset 0, so the calling test continues.
uint32_t Label(const CompileOutput& out, const std::string& name) {
  for (const layout::Label& l : out.labels)
    if (l.name == name) return l.offset;
  ADD_FAILURE() << "no label " << name;
  return 0;
}

int RawLines(const std::string& text) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    size_t i = line.find_first_not_of(' ');
    // Leading blanks are skipped because lines inside blocks may be indented. The npos test must
    // come first, since compare throws when the position lies past the end of the line.
    n += i != std::string::npos && line.compare(i, 4, "raw ") == 0;
  }
  return n;
}

// Reads a little-endian number of up to 8 bytes: 06 00 05 00 gives 6 + (5 << 16) = 0x50006. The
// caller must keep at + width within the vector.
uint64_t LE(const std::vector<uint8_t>& b, size_t at, int width) {
  uint64_t v = 0;
  // The cast comes before the shift because a promoted byte is an int, too narrow for shifts up to
  // 56.
  for (int i = 0; i < width; ++i) v |= uint64_t(b[at + i]) << (8 * i);
  return v;
}

TEST(ScriptcSchema, SizesEqualTheEngineTables) {
  int valid = 0;
  for (int op = 0; op < engine::kOpcodeCount; ++op) {
    const RecordSchema* s = SchemaByOpcode(static_cast<uint8_t>(op));
    // Checks both directions: a schema for an opcode the engine does not know fails, and so does
    // an engine opcode without a schema.
    ASSERT_EQ(s != nullptr, engine::IsRecordOpcode(static_cast<uint8_t>(op))) << op;
    if (!s) continue;
    ++valid;
    EXPECT_EQ(SchemaFixedSize(*s), engine::kRecordSizeTables.fixed[op]) << s->mnemonic;
    EXPECT_EQ(SchemaPlainStrings(*s), engine::kRecordSizeTables.strings[op]) << s->mnemonic;
    EXPECT_EQ(SchemaLanguageStrings(*s), engine::kRecordSizeTables.langStrings[op]) << s->mnemonic;
    // Compares pointers, so two schemas sharing a mnemonic would fail for at least one of them.
    EXPECT_EQ(SchemaByMnemonic(s->mnemonic), s);
  }
  // The first count goes by opcode and the second by list entry, so a second schema with an
  // already used opcode would raise only the latter. Adding a record kind means raising both
  // numbers.
  EXPECT_EQ(valid, 29);
  EXPECT_EQ(Schemas().size(), 29u);
}

TEST(ScriptcSchema, ExpressionNamesCoverEveryOperator) {
  // The counter is an int because a uint8_t would wrap to 0 after 0xFF and the loop would not end.
  for (int b = 0x80; b < 0x100; ++b) {
    bool named = ExpressionOperatorName(static_cast<uint8_t>(b)) != nullptr;
    EXPECT_EQ(named, engine::IsExpressionOperator(static_cast<uint8_t>(b))) << b;
  }
}

// Compile, dump, compile again: the same bytes, for one and two languages.
TEST(ScriptcRoundTrip, EveryOpcodeCompilesDumpsAndCompilesAgain) {
  // One language writes per-language values as a plain string and two write them as a list, so
  // both source forms are exercised.
  for (int L : {1, 2}) {
    SCOPED_TRACE(L);
    CompileOutput first = Compile(scriptc_test::FullSource(L));
    ASSERT_FALSE(first.script.empty());
    std::string dumped, why;
    // The labels go in beside the bytes, and the loop below expects the same names and offsets
    // back from the second compile.
    ASSERT_TRUE(DumpScript(first.script, first.labels, &dumped, &why)) << why;
    // A well-formed script needs no raw lines; the source's raw record is an
    // Add Text record and dumps as one.
    EXPECT_EQ(RawLines(dumped), 0) << dumped;
    EXPECT_NE(dumped.find("AddLogText text=\"raw text\""), std::string::npos);
    CompileOutput second = Compile(dumped);
    EXPECT_EQ(second.script, first.script) << dumped;
    // Must stop the test on a mismatch, because the loop indexes both vectors by the first one's
    // size.
    ASSERT_EQ(second.labels.size(), first.labels.size());
    for (size_t i = 0; i < first.labels.size(); ++i) {
      EXPECT_EQ(second.labels[i].name, first.labels[i].name);
      EXPECT_EQ(second.labels[i].offset, first.labels[i].offset);
    }
    // Every opcode occurs in the script.
    std::set<uint8_t> seen;
    engine::ScriptHeaderLayout h;
    ASSERT_TRUE(engine::ParseScriptHeaderLayout(first.script.data(), uint32_t(first.script.size()), &h));
    EXPECT_EQ(h.languageCount, L);
    const uint8_t* end = first.script.data() + first.script.size();
    // Walks the records by opcode. The language count is needed to step over per-language strings,
    // and a null result has to end the test before the next pass reads through it.
    for (const uint8_t* p = h.records; p < end;) {
      seen.insert(*p);
      p = engine::SkipRecordBounded(p, end, L);
      ASSERT_NE(p, nullptr);
    }
    // A new schema therefore also needs a line in FullSource.
    for (const RecordSchema& s : Schemas()) EXPECT_TRUE(seen.count(s.op)) << s.mnemonic;
  }
}

TEST(ScriptcDump, ManifestNamesEntries) {
  std::string src = scriptc_test::FullSource(2);
  // Replaces just the 14 characters of "DisplayGraphic", so the original flags and the fields
  // after them follow the inserted pictures list. The longer search text picks the position.
  src.replace(src.find("DisplayGraphic flags"), 14, "DisplayGraphic pictures={ @DIALOGS 1:2:3 }");
  CompileOutput first = Compile(src);
  std::string dumped, why;
  // No labels are passed, but the manifest is, which lets the dumper turn stored numbers back into
  // entry names.
  ASSERT_TRUE(DumpScript(first.script, {}, &dumped, &why, Manifest())) << why;
  // The version is dumped in decimal: 0x50006 is 5 * 65536 + 6 = 327686.
  EXPECT_NE(dumped.find("InstallFile entry=CLIENT flags=0x4 versionMS=327686 "), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("CustomDialogSet entry=DIALOGS variable="), std::string::npos);
  EXPECT_NE(dumped.find("pictures={ @DIALOGS 1:2:3 }"), std::string::npos);
  EXPECT_EQ(Compile(dumped).script, first.script);
}

TEST(ScriptcCompile, FieldsFromManifestLabelsAndBlocks) {
  CompileOutput out = Compile(scriptc_test::FullSource(1));
  const std::vector<uint8_t>& b = out.script;
  // The event label gives the offset of its first record, InstallFile. The offsets below count
  // from its opcode byte, and fields are packed without padding: flags take bytes 1 and 2, so
  // dataStart begins at 3.
  uint32_t install = Label(out, "Main");
  EXPECT_EQ(b[install], 0x00);
  EXPECT_EQ(LE(b, install + 1, 2), 0x04u);      // flags
  EXPECT_EQ(LE(b, install + 3, 4), 100u);       // dataStart
  EXPECT_EQ(LE(b, install + 7, 4), 900u);       // dataEnd
  EXPECT_EQ(LE(b, install + 11, 2), 22000u);    // fileDate
  EXPECT_EQ(LE(b, install + 13, 2), 33000u);    // fileTime
  EXPECT_EQ(LE(b, install + 15, 4), 2000u);     // fileSize
  EXPECT_EQ(LE(b, install + 19, 4), 0x50006u);  // versionMS
  // The crc value of the CLIENT entry. versionMS ends at 23, and the 16 bytes between are not
  // checked here.
  EXPECT_EQ(LE(b, install + 39, 4), 0xDEADBEEFu);
  uint32_t cancel = Label(out, "Cancel");
  EXPECT_EQ(b[cancel], 0x14);
  // A reference such as &Picture is stored as a 4-byte offset from the start of the script, the
  // same number the label list holds.
  EXPECT_EQ(LE(b, cancel + 1, 4), Label(out, "Picture"));
  EXPECT_EQ(b[Label(out, "Picture")], 0x06);
  // The source does not define this label; the compiler adds it, one past the last byte.
  EXPECT_EQ(Label(out, "ScriptEnd"), b.size());
}

// The compiled script runs in the engine core: header, language, records.
TEST(ScriptcCompile, EngineLoadsAndRunsTheResult) {
  // The first record makes COUNT "x", the loop adds one x per pass while the length is below 3,
  // and the If then matches "xxx" and sets OK to "x".
  std::string src = scriptc_test::HeaderSource(2) +
                    "records\n"
                    "TempFileName variable=\"COUNT\"\n"
                    "While \"\" expr [ COUNT len 3 lt ]\n"
                    "  TempFileName variable=\"COUNT\"\n"
                    "End\n"
                    "If COUNT eq \"xxx\"\n"
                    "  TempFileName variable=\"OK\"\n"
                    "End\n";
  CompileOutput out = Compile(src);
  std::vector<uint8_t> image = out.script;
  // The extra zero byte lies outside the size handed to AttachScript below.
  image.push_back(0);
  // The engine gets a raw pointer, so the table must outlive the variable reads at the end of the
  // test.
  std::unique_ptr<engine::VariableTable> table(new engine::VariableTable);
  engine::UseVariableTable(table.get());
  engine::SetFixedSlot(0, "CMDLINE", "");
  // Interpreter position and executors are global, so leftovers of an earlier run are cleared
  // before the one executor needed here is registered.
  engine::ResetInterpreter();
  engine::ClearRecordExecutors();
  // Get Temporary File Name stands in for an action: append "x" to it.
  engine::RegisterRecordExecutor(0x16, [] {
    // During an executor g_ip points at the record's opcode, so the variable name, a
    // zero-terminated string, starts one byte later. Returning 0 keeps the step loop below
    // running.
    const char* name = reinterpret_cast<const char*>(engine::g_ip + 1);
    char value[256];
    engine::GetVariable(name, value, sizeof value);
    strcat(value, "x");
    engine::SetVariable(name, value);
    return 0;
  });
  engine::AttachScript(image.data(), static_cast<uint32_t>(out.script.size()));
  ASSERT_EQ(engine::LoadScriptHeader({0, true, false, "s.exe"}), engine::kLoadOk);
  EXPECT_STREQ(engine::Message(3), "msg 3 \x7f%s");
  int r = 0;
  while (r == 0) r = engine::RunScriptStep();
  EXPECT_EQ(r, -1);
  char v[16];
  engine::GetVariable("COUNT", v, sizeof v);
  EXPECT_STREQ(v, "xxx");
  engine::GetVariable("OK", v, sizeof v);
  EXPECT_STREQ(v, "x");
  // The image buffer dies with this test, so the engine must let go of it first.
  engine::AttachScript(nullptr, 0);
}

TEST(ScriptcCompile, ExpressionsAndPassword) {
  // The password line belongs to the header and so has to come before "records".
  CompileOutput out = Compile(scriptc_test::HeaderSource(1) +
                              "password \"Open Sesame\" salt=0001020304050607\n"
                              "records\n"
                              "If \"\" expr [ COUNT 1 add \"a\\\"b\" concat $len left ]\n"
                              "End\n");
  engine::ScriptHeaderLayout h;
  ASSERT_TRUE(engine::ParseScriptHeaderLayout(out.script.data(), uint32_t(out.script.size()), &h));
  // Matching ignores case: the source says "Open Sesame". The next check makes sure the stored
  // form does not contain the plain word.
  EXPECT_TRUE(engine::PasswordMatches(h.installPassword, "open sesame"));
  EXPECT_EQ(std::string(h.installPassword).find("Sesame"), std::string::npos);
  // Skips the opcode, one flag byte and the empty variable name, which is just its zero byte: 1 +
  // 1 + 1 = 3.
  const char* value = reinterpret_cast<const char*>(h.records + 3);
  // Operators become single bytes, here add, concat and left. The $ marks len as a variable, since
  // the bare word is an operator, and the escaped quote inside the literal is stored doubled.
  EXPECT_STREQ(value, "COUNT 1 \xAE \"a\"\"b\" \xA7 len \xA3");
}

TEST(ScriptcCompile, RefusesBadInputWithFileAndLine) {
  const std::string h1 = scriptc_test::HeaderSource(1);
  const std::string h2 = scriptc_test::HeaderSource(2);
  // "t.src:N: " for line n behind the "records" line of a header.
  auto line = [](const std::string& header, int n) {
    int records = 1;
    for (char c : header) records += c == '\n';
    return "t.src:" + std::to_string(records + n) + ": ";
  };
  auto at = [&](int n) { return line(h1, n); };
  // An unclosed block is reported at the line that opened it, not at the end of the source.
  // CallDll with flags=3 counts as a While, so Else is refused in it. The long variable name has
  // 15 letters, one over the limit, and the last case cuts off message 53 to repeat message 52 in
  // its place.
  struct Case {
    std::string source;
    std::string error;
  } cases[] = {
      {h1 + "records\nIf A eq \"1\"\n", at(1) + "block opened here is not closed"},
      {h1 + "records\nEnd\n", at(1) + "End without an open block"},
      {h1 + "records\nWhile A eq \"1\"\nElse\nEnd\n", at(2) + "Else directly inside a While"},
      {h1 + "records\nWhile A eq \"1\"\nElseIf A eq \"2\"\nEnd\n", at(2) + "ElseIf directly inside a While"},
      {h1 + "records\nCallDll flags=3\nElse\nEnd\n", at(2) + "Else directly inside a While"},
      {h1 + "records\nIf A eq \"1\"\nElse\nElseIf B eq \"2\"\nEnd\n", at(3) + "ElseIf after Else"},
      {h1 + "records\nIf ABCDEFGHIJKLMNO eq \"1\"\nEnd\n",
       at(1) + "variable name 'ABCDEFGHIJKLMNO' longer than 14 characters"},
      {h1 + "records\nTempFileName variable=\"ABCDEFGHIJKLMNO\"\n",
       at(1) + "variable name 'ABCDEFGHIJKLMNO' longer than 14 characters"},
      {h2 + "records\nMessage title={ \"only one\" }\n", line(h2, 1) + "'title' has 1 strings for 2 languages"},
      {h2 + "records\nMessage title=\"one\"\n", line(h2, 1) + "'title' needs a list of 2 strings"},
      {h1 + "records\nAddLogText txt=\"x\"\n", at(1) + "unknown field 'txt'"},
      {h1 + "records\nJump\n", at(1) + "unknown record 'Jump'"},
      {h1 + "records\nCustomDialogSet start=&Nowhere\n", at(1) + "label 'Nowhere' is not defined"},
      {h1 + "records\nInstallFile entry=MISSING\n", at(1) + "entry 'MISSING' is not in the manifest"},
      {h1 + "records\nExecuteProgram flags=256\n", at(1) + "'flags' out of range: 256"},
      {h1 + "records\n:A\n:A\n", at(2) + "label 'A' defined twice"},
      {h1 + "records\nIf A eq \"1\"\nevent Exit\nEnd\n", at(2) + "event inside an open block"},
      {h1 + "records\nAddLogText text=\"unclosed\n", at(1) + "string without closing quote"},
      {h1 + "records\nIf \"\" expr [ 1 -2 add ]\nEnd\n", at(1) + "bad expression token '-2'"},
      {"language name=\"E\"\ntitle \"t\"\nmessage 0 \"m\"\nrecords\n",
       "t.src:1: language 'E' has 1 of 54 messages (message 1 missing)"},
      {"script flags=1\nrecords\n", "t.src:2: the script has no language"},
      {h1.substr(0, h1.rfind("message 53")) + "message 52 \"again\"\nrecords\n", "message 52 given twice"},
  };
  for (const Case& c : cases) {
    std::string why = CompileError(c.source);
    // Searches for a part of the message, which lets the last case leave out the file and line.
    EXPECT_NE(why.find(c.error), std::string::npos) << "got: " << why << "\nwant: " << c.error;
  }
}

TEST(ScriptcDump, RawFallbackKeepsOddScriptsExact) {
  // An End Block without a block, an unclosed While and a cut record tail:
  // the dump is still compiled back to the same bytes.
  CompileOutput base = Compile(scriptc_test::HeaderSource(1) + "records\nAddLogText text=\"a\"\n");
  std::vector<uint8_t> odd = base.script;
  // The last record lacks its closing zero, so it cannot be framed as a whole record.
  const uint8_t tail[] = {0x08, 0x01, 0x0C, 0x10, 'X', 0, 'v', 0, 0x1C, 'c', 0, 0x1C, 'c', 'u', 't'};
  odd.insert(odd.end(), tail, tail + sizeof tail);
  std::string dumped, why;
  ASSERT_TRUE(DumpScript(odd, {}, &dumped, &why)) << why;
  // A plain End would be refused on recompiling because no block is open, so the record has to
  // appear as raw bytes.
  EXPECT_NE(dumped.find("raw 0801"), std::string::npos) << dumped;
  CompileOutput again = Compile(dumped);
  EXPECT_EQ(again.script, odd);
  // A header that does not frame is refused.
  std::vector<uint8_t> cut(base.script.begin(), base.script.begin() + 60);
  EXPECT_FALSE(DumpScript(cut, {}, &dumped, &why));
}

// Damaged scripts: whatever the dumper accepts, it prints in a form that
// compiles back to the same bytes.
TEST(ScriptcDump, DamagedScriptsStillRoundTrip) {
  // The seed is fixed, so a failure repeats on the next run. It must not be 0, because the shifts
  // and xors below would then yield 0 forever.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  int dumped_count = 0;
  for (int L : {1, 2}) {
    CompileOutput base = Compile(scriptc_test::FullSource(L));
    engine::ScriptHeaderLayout h;
    ASSERT_TRUE(engine::ParseScriptHeaderLayout(base.script.data(), uint32_t(base.script.size()), &h));
    // Kept as an offset, not a pointer, because the edits work on fresh copies of the script.
    size_t records = static_cast<size_t>(h.records - base.script.data());
    for (int i = 0; i < 600; ++i) {
      std::vector<uint8_t> s = base.script;
      int edits = 1 + static_cast<int>(next() % 4);
      for (int e = 0; e < edits && !s.empty(); ++e) {
        // Mostly the records, sometimes the header.
        size_t from = next() % 8 ? records : 0;
        // Seven times in eight the position falls in the records. At most four bytes are erased
        // per round, far fewer than the records hold, so the divisor stays above zero.
        size_t at = from + next() % (s.size() - from);
        switch (next() % 4) {
          case 0: s[at] = static_cast<uint8_t>(next()); break;
          // Inserting or erasing a byte shifts what follows, so fields and strings no longer start
          // where they did.
          case 1: s.insert(s.begin() + static_cast<long>(at), static_cast<uint8_t>(next() % 0x40)); break;
          case 2: s.erase(s.begin() + static_cast<long>(at)); break;
          // Small values include opcodes such as 0x06, 0x14 and 0x1C, so this can turn one record
          // into another kind.
          case 3: s[at] = static_cast<uint8_t>(next() % 0x24); break;
        }
      }
      std::string dumped, why;
      // Refusing a damaged script is allowed; the promise covers just the dumps that succeed.
      if (!DumpScript(s, {}, &dumped, &why)) continue;
      ++dumped_count;
      // The dump was made without a manifest, so none is needed to compile it.
      CompileInput in{dumped, "dump.src", {}};
      CompileOutput again;
      ASSERT_TRUE(CompileScript(in, &again, &why)) << why << "\n" << dumped;
      ASSERT_EQ(again.script, s) << dumped;
    }
  }
  // Of 1200 damaged scripts more than half must be dumped; otherwise a dumper that refuses nearly
  // everything would pass.
  EXPECT_GT(dumped_count, 600);
}

}  // namespace
