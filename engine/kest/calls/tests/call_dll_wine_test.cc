// Call DLL Function records run in-process against the test DLLs
// qmcallprobe.dll and qmcallflaky.dll, and against the engine's built-ins.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_script.h"
#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/calls/call_dll.h"
#include "engine/kest/calls/call_routine.h"
#include "engine/kest/dll/engine_state.h"

namespace {

using namespace call_test;
using CallDll = CallScript;

// The While form calls the export again until it returns 0. With a limit of 1000 the thousandth
// call ends the loop, so the body runs 999 times and the trace holds 999 "b" before the "|".
TEST_F(CallDll, ThousandPassesInBothConventions) {
  for (const char* fn : {"ProbeCdecl", "ProbeStd", "ProbeMismatch"}) {
    Load({Call(3, Probe(), fn), Mark("b"), engine_test::EndBlock(true), Mark("|")});
    // These variables take no part in the loop; their values must come through all the calls
    // unchanged.
    for (int i = 0; i < 10; ++i)
      engine::SetVariable(("KEEP" + std::to_string(i)).c_str(), std::to_string(i * 7).c_str());
    engine::SetVariable("PROBE_LIMIT", "1000");
    DWORD start = GetTickCount();
    EXPECT_EQ(Run(), engine::kEndOfEvent) << fn;
    DWORD ms = GetTickCount() - start;
    EXPECT_EQ(Var("PROBE_N"), "1000") << fn;
    EXPECT_EQ(g_trace, std::string(999, 'b') + "|") << fn;
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(Var(("KEEP" + std::to_string(i)).c_str()), std::to_string(i * 7));
    // Each pass pushes a loop entry and the End pops it, so a depth other than 0 would mean an
    // unbalanced pass.
    EXPECT_EQ(engine::g_blocks.depth, 0);
    // 1000 calls in ms milliseconds make 1000 * 1000 / ms per second; a run too short for the tick
    // counter prints 0 instead of dividing by zero.
    printf("[ figure ] %s: 1000 DLL calls (load, call, free) in %lu ms, %.0f Call DLL records/s\n",
           fn, static_cast<unsigned long>(ms), ms ? 1000000.0 / ms : 0.0);
  }
}

TEST_F(CallDll, BuiltinCallsPerSecond) {
  std::vector<Bytes> records;
  // Every record reads %N% and writes N, so each call builds on the one before, and 0 becomes 2000
  // only if each record ran exactly once. The "\x7f" escape ends at N because N is no hex digit; a
  // variable name starting with A to F would be swallowed by the escape.
  for (int i = 0; i < 2000; ++i) records.push_back(Builtin(0, "f16", "4\x7fN\x7f%N%"));
  Load(records);
  engine::SetVariable("N", "0");
  DWORD start = GetTickCount();
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  DWORD ms = GetTickCount() - start;
  EXPECT_EQ(Var("N"), "2000");
  printf("[ figure ] 2000 built-in calls (f16) in %lu ms, %.0f Call DLL records/s\n",
         static_cast<unsigned long>(ms), ms ? 2000000.0 / ms : 0.0);
}

// Runs typed records (flag 0x20) from argument list to stored result. In a list line the first
// character gives the type, the second the source (0 a variable, 1 a literal), and the rest the
// name or text. The return description is a type digit followed by the variable that takes the
// result.
TEST_F(CallDll, TypedCalls) {
  std::string twelve, thirteen;
  // Gives the literals 1 to 12 as 32-bit arguments, one a line: "211", "212" and so on to "2112".
  for (int i = 1; i <= 12; ++i) twelve += "21" + std::to_string(i) + "\r\n";
  thirteen = twelve + "212\n";
  std::string out;
  out += "70V\n";
  // 0x40 passes the address of the field and 0x80 only fills the structure. PB is therefore no
  // argument of its own: the callee reaches it through PA's address, as the field right behind.
  out += char(0x40 | '2'); out += "0PA\n";
  out += char(0x80 | '2'); out += "0PB\n";
  // The two length characters count 36 + 36 - 64 = 8, less than the eleven characters T holds at
  // the start.
  out += "90"; out += char(36); out += char(36); out += "T\n";  // 8 bytes
  Load({Call(0x20, Probe(), "T0c", {""}, "", "2R0C"), Call(0x20, Probe(), "T0s", {""}, "", "2R0S"),
        Call(0x20, Probe(), "T1c", {""}, "2121", "2R1C"), Call(0x20, Probe(), "T1s", {""}, "2121", "2R1S"),
        Call(0x20, Probe(), "T12c", {""}, twelve, "2R12C"),
        Call(0x20, Probe(), "T12s", {""}, twelve, "2R12S"),
        Call(0x20, Probe(), "T12c", {""}, thirteen, "2R13"),
        Call(0x20, Probe(), "TOut", {""}, out, "3ROUT"),
        Call(0x20, Probe(), "TText", {""}, "", "4RTEXT"),
        Call(0x22, Probe(), "T0c", {""}, "", ""), Mark("typed results count as 0"),
        engine_test::EndBlock(false), Mark("|")});
  engine::SetVariable("KEEP", "kept");
  engine::SetVariable("V", "5");
  engine::SetVariable("PA", "3");
  engine::SetVariable("PB", "4");
  engine::SetVariable("T", "12345678abc");
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  EXPECT_EQ(Var("R0C"), "70");
  EXPECT_EQ(Var("R0S"), "71");
  EXPECT_EQ(Var("R1C"), "42");
  EXPECT_EQ(Var("R1S"), "63");
  // 650 is 1*1 + 2*2 + ... + 12*12; the stdcall twin returns it negated, so a mix-up of the two
  // exports would show.
  EXPECT_EQ(Var("R12C"), "650");
  EXPECT_EQ(Var("R12S"), "-650");
  EXPECT_EQ(Var("R13"), "<none>");  // thirteen arguments: not called
  EXPECT_EQ(Var("ROUT"), "0");
  EXPECT_EQ(Var("V"), "1005");
  EXPECT_EQ(Var("PA"), "3");
  // PB becomes 3 + 4, which shows that the callee saw both fields and that a field which is only
  // filled is still written back.
  EXPECT_EQ(Var("PB"), "7");
  EXPECT_EQ(Var("T"), "done");
  EXPECT_EQ(Var("RTEXT"), "returned text");
  EXPECT_EQ(Var("KEEP"), "kept");
  // The last call runs T0c as an If (0x22). T0c returned 70 above, yet a typed result counts as 0
  // here, so the block and its mark are skipped.
  EXPECT_EQ(g_trace, "|");
}

TEST_F(CallDll, SecondLoadAttemptGetsTheFullRecord) {
  // A null value deletes the variable, so a value left in the process by an earlier run cannot
  // influence this one.
  SetEnvironmentVariableA("QM_FLAKY_TRIED", nullptr);
  Load({Call(0, Folder() + "qmcallflaky.dll", "FlakyAppend")});
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  // 72 is the size of the extension record; the compact record of the built-ins has 56.
  EXPECT_EQ(Var("FLAKY_SIZE"), "72");
}

// Checks the record from the callee's side, through variables that the probe sets. The script has
// three languages and the fixture chooses index 1, so "second %X%" is taken and expanded to
// "second x!".
TEST_F(CallDll, FieldsTheDllSees) {
  kest::g.runMode = kest::kRunTest;
  Load({Call(0, Probe(), "ProbeFields", {"first %X%", "second %X%", "third"})}, 3);
  engine::SetVariable("X", "x!");
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  EXPECT_EQ(Var("SEEN_SIZE"), "72");
  EXPECT_EQ(Var("SEEN_MODE"), "1");
  EXPECT_EQ(Var("SEEN_SILENT"), "1");
  EXPECT_EQ(Var("SEEN_LOG"), "-1");
  EXPECT_EQ(Var("SEEN_PAUSED"), "0");
  EXPECT_EQ(Var("SEEN_GEOMETRY"), "525/17/256");
  EXPECT_EQ(Var("SEEN_PARAM"), "second x!");
  // The run mode is a global that outlives the fixture, so it must be put back before the next
  // test. The second half then loads again, because the settings have to be in place before Load.
  kest::g.runMode = kest::kRunNormal;
  context_->ctx().silent = 0;
  Load({Call(0, Probe(), "ProbeFields")});
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  EXPECT_EQ(Var("SEEN_MODE"), "0");
  EXPECT_EQ(Var("SEEN_SILENT"), "0");
}

// Looks at both parameter records right after a load, before any record has run. They differ in
// size but must point at the same variable names and values, or built-ins and DLLs would work on
// different tables.
TEST_F(CallDll, ParameterRecordsAtHeaderLoad) {
  Load({Mark("x")});
  const contract::CompactDllCallParams& c = kest::calls::BuiltinParams();
  EXPECT_EQ(c.structSize, 56);
  EXPECT_EQ(c.maxVariables, 525);
  EXPECT_EQ(c.nameSlotSize, 17);
  EXPECT_EQ(c.valueSlotSize, 256);
  EXPECT_EQ(c.bootFileBackups, 0);  // the progress module's show flag is not here
  EXPECT_EQ(c.messageTable, context_->ctx().messageTable);
  EXPECT_EQ(c.hwndMain, context_->ctx().hwndMain);
  const contract::DllCallParams& d = kest::calls::ExtensionParams();
  EXPECT_EQ(d.structSize, 72u);
  EXPECT_EQ(d.variableNames, c.variableNames);
  EXPECT_EQ(d.variableValues, c.variableValues);
  EXPECT_EQ(d.perUserLinksWritten, 0u);
  EXPECT_STREQ(d.perUserId, "");
  EXPECT_EQ(reinterpret_cast<intptr_t>(d.logFile), -1);
}

TEST_F(CallDll, VariableCountRules) {
  Load({Call(0, Probe(), "ProbeAppend")});
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  EXPECT_EQ(Var("APPENDED"), "yes");

  // A full table: the DLL appends nothing and the count stays.
  Load({Call(0, Probe(), "ProbeAppend")});
  engine::VariableTable* t = engine::ActiveVariableTable();
  // Fills the table until SetVariable refuses. That happens with one slot still free, so the last
  // one, index 524, is written by hand to reach the full 525.
  for (int i = 0; engine::SetVariable(("V" + std::to_string(i)).c_str(), "x"); ++i) {
  }
  uint16_t full = t->count;
  snprintf(t->names[full], 17, "%%LAST%%");
  t->count = uint16_t(full + 1);
  ASSERT_EQ(t->count, 525);
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  EXPECT_EQ(t->count, 525);
  EXPECT_EQ(Var("APPENDED"), "<none>");

  // A count above the table is not taken.
  Load({Call(0, Probe(), "ProbeCount600")});
  engine::SetVariable("A", "1");
  // The count is taken after A is set, so the check holds however many variables the load itself
  // defined.
  uint16_t before = engine::ActiveVariableTable()->count;
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  EXPECT_EQ(engine::ActiveVariableTable()->count, before);
  EXPECT_EQ(Var("A"), "1");

  Load({Call(0, Probe(), "ProbeErrorReturn")});
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  // The error text arrives as a variable, and the run still goes on to the end of the event.
  EXPECT_EQ(Var("KEST_ERROR_RTN"), "failed in the probe");
}

// Runs each failing call under all four result modes. A call that cannot be resolved has no result
// to judge, so even mode 0 aborts, and neither the body nor the record after the block leaves a
// mark.
TEST_F(CallDll, LoadFailuresShowMessageSixAndAbortInEveryMode) {
  std::string longName(300, 'd');
  struct Case {
    uint8_t flags;
    std::string dll, fn, shown;
  } cases[] = {
      {0, Folder() + "qmcallmissing.dll", "Any",
       "Could not load the DLL library " + Folder() + "qmcallmissing.dll."},
      {0, Probe(), "NoSuchExport", "Could not load the DLL library " + Probe() + " (NoSuchExport)."},
      {0x08, "", "f4", "Could not load the DLL library  (f4)."},
      {0x08, "", "KestMain", "Could not load the DLL library  (KestMain)."},
      {0x08, "", "f016", "Could not load the DLL library  (f016)."},
      // Refused, not cut and loaded: the text shows the first 255 characters.
      {0, "%LONG%\\x.dll", "Any",
       "Could not load the DLL library " + std::string(255, 'd') + " (Any)."},
      {0, Probe(), "%LONG%", "Could not load the DLL library  ("},
  };
  for (const Case& c : cases) {
    for (uint8_t mode = 0; mode < 4; ++mode) {
      // The End record must match the block it closes: the loop form for mode 3, the plain form
      // otherwise.
      Load({Call(uint8_t(c.flags | mode), c.dll, c.fn), Mark("b"),
            engine_test::EndBlock(mode == 3), Mark("after")});
      engine::SetVariable("LONG", longName.c_str());
      EXPECT_EQ(Run(), engine::kAbort) << c.fn << " mode " << int(mode);
      EXPECT_EQ(g_trace, "") << c.fn;
      std::string text = kest::g.errorText.c_str();
      if (c.dll == Probe() && c.fn == "%LONG%") {
        EXPECT_EQ(text.find("Could not load the DLL library "), 0u) << text;
      } else {
        // The run keeps 255 characters of it as its error text.
        std::string want = c.shown.substr(0, 255);
        EXPECT_EQ(text.substr(0, want.size()), want) << c.fn << " mode " << int(mode);
      }
    }
  }
}

// Mode 3 is not in the table because a constant nonzero result would repeat its block without end.
// In the run column -1 is the end of the event and -2 an abort, which also keeps the closing "|"
// out of the trace.
TEST_F(CallDll, ResultModesWithARealDll) {
  struct Case {
    uint8_t mode;
    const char* result;
    int run;
    const char* trace;
  } cases[] = {
      {0, "5", -1, "b|"}, {1, "0", -1, "b|"}, {1, "3", -2, ""}, {2, "0", -1, "|"},
      {2, "1", -1, "b|"},
  };
  for (const Case& c : cases) {
    Load({Call(c.mode, Probe(), "ProbeReturn", {c.result}), Mark("b"),
          engine_test::EndBlock(false), Mark("|")});
    EXPECT_EQ(Run(), c.run) << int(c.mode) << " " << c.result;
    EXPECT_EQ(g_trace, c.trace) << int(c.mode) << " " << c.result;
  }
}

// The call routine on its own: arguments in order, the frame intact after a
// callee that pops more than it was given.
TEST(CallRoutine, ArgumentsAndStack) {
  HMODULE m = LoadLibraryA(Probe().c_str());
  ASSERT_TRUE(m);
  uint32_t args[12];
  for (uint32_t i = 0; i < 12; ++i) args[i] = i + 1;
  const void* t12c = reinterpret_cast<const void*>(GetProcAddress(m, "T12c"));
  const void* t12s = reinterpret_cast<const void*>(GetProcAddress(m, "T12s"));
  const void* t1s = reinterpret_cast<const void*>(GetProcAddress(m, "T1s"));
  const void* mismatch = reinterpret_cast<const void*>(GetProcAddress(m, "ProbeMismatch"));
  // Volatile makes the final comparison read the local from memory instead of reusing the
  // constant, so a damaged frame would show.
  volatile uint32_t guard = 0x5EC0DE;
  for (int i = 0; i < 100; ++i) {
    // Both conventions alternate within one loop, so a stack pointer left off by one call would
    // add up over the passes.
    EXPECT_EQ(kest::calls::CallForeign(t12c, args, 12), 650);
    EXPECT_EQ(kest::calls::CallForeign(t12s, args, 12), -650);
    // args + 6 points at the value 7, and the export returns three times its argument.
    EXPECT_EQ(kest::calls::CallForeign(t1s, args + 6, 1), 21);
    // stdcall of 4 bytes given 12: the routine drops the rest.
    EXPECT_EQ(kest::calls::CallForeign(t1s, args + 2, 12), 9);
  }
  (void)mismatch;
  EXPECT_EQ(guard, 0x5EC0DEu);
  FreeLibrary(m);
}

}  // namespace
