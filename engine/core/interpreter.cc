/*
 * Runs script records one after another from g_ip. RunScriptEvents repeats RunScriptStep for the
 * main event and then for at most one closing event. RunScriptStep checks the framing, applies the
 * test-mode rule of kDefaults, runs control records itself and hands the others to the registered
 * executor, then moves g_ip behind the record. Blocks have no stored structure: SkipBlock finds
 * their end by counting openers and closers, and g_blocks holds loop records only. g_interp needs
 * its cancel and error pointers before the first step; ResetInterpreter supplies them.
 */
#include "interpreter.h"

#include <stdio.h>
#include <string.h>

#include "bounded_string.h"
#include "core_system.h"
#include "conditions.h"
#include "text_routines.h"
#include "variables.h"

namespace engine {

BlockStack g_blocks;
RemoteControl g_remote;
void (*g_beforeRecord)() = nullptr;
InterpreterState g_interp;

namespace {

// The cells g_interp points at after ResetInterpreter, so the loops can read both flags without a
// null test.
int32_t g_noCancel = 0;
uint8_t g_noError = 0;

// How a record behaves in test mode.
enum TestRule : uint8_t { kRunInTest, kSkipInTest, kOnlyWithFlagBit0 };
// What the interpreter does with an executor's result.
enum ResultRule : uint8_t { kIgnoreResult, kPassNonzero, kNonzeroAborts };

// The interpreter's rules per opcode; the executors are registered apart.
struct Dispatch {
  TestRule test;
  ResultRule result;
};

// Indexed by opcode, so a row must not be left out. Rows of opcodes without a framing entry, such
// as 0x01 or 0x13, just hold their place, since RunScriptStep rejects those opcodes first. The
// result column does not apply to control opcodes.
const Dispatch kDefaults[kOpcodeCount] = {
    /*00*/ {kRunInTest, kPassNonzero},
    /*01*/ {kRunInTest, kIgnoreResult},
    /*02*/ {kRunInTest, kIgnoreResult},
    /*03*/ {kRunInTest, kIgnoreResult},
    /*04*/ {kSkipInTest, kIgnoreResult},
    /*05*/ {kSkipInTest, kIgnoreResult},
    /*06*/ {kRunInTest, kIgnoreResult},
    /*07*/ {kRunInTest, kPassNonzero},
    /*08*/ {kRunInTest, kIgnoreResult},
    /*09*/ {kRunInTest, kPassNonzero},
    /*0A*/ {kRunInTest, kNonzeroAborts},
    /*0B*/ {kOnlyWithFlagBit0, kIgnoreResult},
    /*0C*/ {kRunInTest, kIgnoreResult},
    /*0D*/ {kRunInTest, kIgnoreResult},
    /*0E*/ {kRunInTest, kIgnoreResult},
    /*0F*/ {kSkipInTest, kIgnoreResult},
    /*10*/ {kSkipInTest, kIgnoreResult},
    /*11*/ {kSkipInTest, kIgnoreResult},
    /*12*/ {kRunInTest, kPassNonzero},
    /*13*/ {kRunInTest, kIgnoreResult},
    /*14*/ {kRunInTest, kNonzeroAborts},
    /*15*/ {kRunInTest, kIgnoreResult},
    /*16*/ {kRunInTest, kIgnoreResult},
    /*17*/ {kRunInTest, kIgnoreResult},
    /*18*/ {kRunInTest, kIgnoreResult},
    /*19*/ {kRunInTest, kIgnoreResult},
    /*1A*/ {kSkipInTest, kIgnoreResult},
    /*1B*/ {kRunInTest, kIgnoreResult},
    /*1C*/ {kSkipInTest, kIgnoreResult},
    /*1D*/ {kSkipInTest, kIgnoreResult},
    /*1E*/ {kRunInTest, kIgnoreResult},
    /*1F*/ {kRunInTest, kIgnoreResult},
    /*20*/ {kRunInTest, kIgnoreResult},
    /*21*/ {kRunInTest, kIgnoreResult},
    /*22*/ {kRunInTest, kIgnoreResult},
    /*23*/ {kRunInTest, kIgnoreResult},
};

RecordExecutor g_executors[kOpcodeCount];

// Must list the same opcodes as the cases in RunScriptStep: one refused here but without a case
// there would end in MissingExecutor.
bool IsControlOpcode(uint8_t op) {
  switch (op) {
    case kOpNoOperation: case kOpDisplayMessage: case kOpEndBlock: case kOpIfWhile:
    case kOpElse: case kOpEndOfEvent: case kOpFiller: case kOpElseIf:
      return true;
    default:
      return false;
  }
}

// The engine's large text buffer for condition values.
char g_conditionValue[kLargeTextSize];

int MissingExecutor(uint8_t op) {
  char text[64];
  snprintf(text, sizeof text, "Record 0x%02X has no executor.", op);
  System().showError(text);
  return kAbort;
}

// Display Message: title and text of the chosen language, the block rule of
// Yes/No styles.
int DisplayMessage() {
  System().closeProgressDialog();
  // The strings start behind opcode and style byte, two per language, so language 1 begins after
  // two strings.
  const uint8_t* strings = SkipLanguageStrings(g_ip + 2, 2);
  const uint8_t* second = strings ? SkipStringBounded(strings, ScriptEnd()) : nullptr;
  if (!second) return CorruptScript();
  static char title[256];
  static char text[1024];
  ExpandVariables(title, reinterpret_cast<const char*>(strings), sizeof title);
  ExpandVariables(text, reinterpret_cast<const char*>(second), sizeof text);
  int answer = System().showMessage(g_ip[1], title, text);
  // Answer 2 aborts under any style. Answer 3 counts only with bit 0 of the style, the same bit
  // that makes OpensBlock treat this record as an opener.
  if (answer == 2) return kAbort;
  if (answer == 3 && (g_ip[1] & 1)) {  // No skips the block of a Yes/No message
    SkipResult s = SkipBlock();
    if (s == kSkipEndMark) return kEndOfEvent;
    if (s == kSkipCorrupt) return kAbort;
  }
  return kContinue;
}

// Passes SkipBlock's outcome on as a step result.
int SkipToResult(SkipResult s) {
  if (s == kSkipEndMark) return kEndOfEvent;
  if (s == kSkipCorrupt) return kAbort;
  return kContinue;
}

}  // namespace

bool RegisterRecordExecutor(uint8_t op, RecordExecutor executor) {
  if (!IsRecordOpcode(op) || IsControlOpcode(op)) return false;
  g_executors[op] = executor;
  return true;
}

void ClearRecordExecutors() {
  for (auto& e : g_executors) e = nullptr;
}

bool PushBlock(uint8_t* record) {
  if (g_blocks.depth >= kBlockStackSize) return false;
  g_blocks.entry[g_blocks.depth++] = record;
  return true;
}

bool PopBlock() {
  if (g_blocks.depth == 0) return false;
  --g_blocks.depth;
  return true;
}

void ResetInterpreter() {
  memset(&g_blocks, 0, sizeof g_blocks);
  memset(const_cast<RemoteControl*>(&g_remote), 0, sizeof g_remote);
  // A negative first entry means an empty list, but -1 would make BreakpointHook pause at every
  // record, hence -2.
  g_remote.breakpoints[0] = -2;
  g_noCancel = 0;
  g_noError = 0;
  g_interp.cancelRequested = &g_noCancel;
  g_interp.errorCode = &g_noError;
  g_interp.runMode = 0;
  g_interp.ignoredInUse = false;
}

int CorruptScript() {
  // Message gives an empty text until a header has been loaded, so the fixed text covers earlier
  // failures.
  const char* text = Message(7);
  System().showError(*text ? text : "Corrupt installation file!");
  return kAbort;
}

bool OpensBlock(const uint8_t* p) {
  switch (p[0]) {
    case kOpIfWhile:
      return true;
    case kOpDisplayMessage:
      return (p[1] & 1) != 0;
    case kOpCallDll:
      return (p[1] & 3) >= 2;
    default:
      return false;
  }
}

// Starts on the opener or closer at g_ip with depth 1 and looks at each record behind it. Else and
// ElseIf close the block at depth 1 only; deeper ones belong to a nested If. For If, If, Else, End
// Block, Else the depth goes 1, 2, 2, 1, 0 and g_ip rests on the second Else.
SkipResult SkipBlock() {
  int depth = 1;
  do {
    // Tested before SkipRecord, which would report the end mark as corrupt because it has no
    // framing entry.
    if (*g_ip == kOpEndMark) return kSkipEndMark;
    if (!SkipRecord()) {
      CorruptScript();
      return kSkipCorrupt;
    }
    uint8_t op = *g_ip;
    if (op == kOpEndBlock) {
      --depth;
    } else if (op == kOpElse || op == kOpElseIf) {
      if (depth == 1) depth = 0;
    } else if (OpensBlock(g_ip)) {
      ++depth;
    }
  } while (depth > 0);
  return kSkipClosed;
}

// When a condition holds, g_ip stays on its record and the caller steps from there into the body.
// Otherwise g_ip goes to the closing record: an ElseIf is tested in turn, and the caller steps
// past an Else into its body or past the End Block.
int EvaluateIfRecord() {
  for (;;) {
    uint8_t* record = g_ip;
    // An ElseIf reached by skipping has not been framed yet.
    if (!SkipRecordBounded(record, ScriptEnd(), g_header.languageCount)) return CorruptScript();
    uint8_t flags = record[1];
    bool loop = record[0] == kOpIfWhile && (flags & 0x10);
    if (loop && !PushBlock(record)) return CorruptScript();
    // With bit 0x20 the body runs before the first test. The XOR changes flags 0x30 to 0x50 in the
    // script image itself, so the next pass tests; when the loop ends, the second XOR restores
    // 0x30.
    if (loop && (flags & 0x20)) {
      record[1] ^= 0x60;  // first pass runs without a test
      return kContinue;
    }
    const char* name = reinterpret_cast<const char*>(record + 2);
    const char* value = NextString(name);
    ExpandVariables(g_conditionValue, value, sizeof g_conditionValue);
    if (TestCondition(flags & 0x0F, name, g_conditionValue)) return kContinue;
    if (loop) {
      // The End Block found by SkipBlock is stepped over, not run, so it cannot remove this entry.
      PopBlock();
      if (flags & 0x40) record[1] ^= 0x60;  // next entry runs the body first
    }
    int r = SkipToResult(SkipBlock());
    if (r != kContinue) return r;
    if (!loop && *g_ip == kOpElseIf) continue;
    return kContinue;
  }
}

void BreakpointHook() {
  if (g_beforeRecord) g_beforeRecord();
  if (!g_remote.enabled) return;
  if (g_remote.hasBreakpoints && !g_remote.ended) {
    int32_t offset = static_cast<int32_t>(ScriptOffset(g_ip));
    if (g_remote.breakpoints[0] == -1) {
      g_remote.paused = true;
    } else {
      for (int i = 0; i < kMaxBreakpoints && g_remote.breakpoints[i] >= 0; ++i)
        if (g_remote.breakpoints[i] == offset) g_remote.paused = true;
    }
  }
  // A cancel also ends the pause.
  while (g_remote.paused && *g_interp.cancelRequested == 0) {
    System().pumpMessages();
    // Pumping may have cleared paused; waiting without looking again could block until some
    // further message arrives.
    if (g_remote.paused) System().waitForMessage();
  }
}

int RunScriptStep() {
  while (*g_interp.cancelRequested == 0) {
    if (*g_interp.errorCode != 0) break;
    BreakpointHook();
    // The hook pumps messages and may have paused for long, so a cancel is looked for again before
    // the record starts.
    if (*g_interp.cancelRequested != 0) break;
    g_interp.ignoredInUse = false;
    // Signed, so bytes from 0x80 up turn negative and are rejected before they can index
    // kDefaults.
    int8_t op = static_cast<int8_t>(*g_ip);
    if (op == kOpEndMark) return kEndOfEvent;
    if (op < 0 || !IsRecordOpcode(static_cast<uint8_t>(op)) ||
        !SkipRecordBounded(g_ip, ScriptEnd(), g_header.languageCount))
      return CorruptScript();
    const Dispatch& d = kDefaults[op];
    bool skip = (g_interp.runMode == 1 && d.test == kSkipInTest) ||
                (g_interp.runMode == 1 && d.test == kOnlyWithFlagBit0 && !(g_ip[1] & 1));
    if (!skip) {
      int r = kContinue;
      switch (op) {
        case kOpNoOperation:
          break;
        case kOpDisplayMessage:
          r = DisplayMessage();
          if (r != kContinue) return r;
          break;
        case kOpEndBlock:
          // A nonzero byte marks the end of a loop. g_ip returns to the loop record, which pushes
          // itself again if it runs another pass, so its entry is removed here. Returning avoids
          // the SkipRecord below, which would step over that record.
          if (g_ip[1] != 0) {
            if (g_blocks.depth == 0) return CorruptScript();
            g_ip = g_blocks.entry[--g_blocks.depth];
            return kContinue;
          }
          break;
        case kOpIfWhile:
          r = EvaluateIfRecord();
          if (r != kContinue) return r;
          break;
        case kOpElse:
          // An Else is reached by running only after the branch above it ran, so its block is
          // passed over.
          r = SkipToResult(SkipBlock());
          if (r != kContinue) return r;
          break;
        // Reached after a branch that ran: the remaining ElseIf blocks and the Else are passed
        // over without testing a condition.
        case kOpElseIf: {
          SkipResult s = kSkipClosed;
          while (s == kSkipClosed && *g_ip == kOpElseIf) s = SkipBlock();
          if (s == kSkipClosed && *g_ip == kOpElse) s = SkipBlock();
          r = SkipToResult(s);
          if (r != kContinue) return r;
          break;
        }
        case kOpEndOfEvent:
          return kEndOfEvent;
        case kOpFiller:
          // Two or more Fillers are passed in one go without a repaint for each. g_ip is then
          // already on the next record, so the step returns instead of skipping again.
          if (g_ip[1] == kOpFiller) {
            while (*g_ip == kOpFiller && g_ip < ScriptEnd()) ++g_ip;
            return kContinue;
          }
          break;
        default: {
          if (op == kOpCallDll && (g_ip[1] & 0x04)) System().closeProgressDialog();
          RecordExecutor e = g_executors[op];
          r = e ? e() : MissingExecutor(static_cast<uint8_t>(op));
          // The first rule hands a nonzero result up unchanged. The second turns it into -2,
          // including the 1 of a failed registry record. The third drops even an executor's own -2
          // and aborts only when no executor is registered.
          if (d.result == kPassNonzero && r != kContinue) return r;
          if (d.result == kNonzeroAborts && r != kContinue) return kAbort;
          if (d.result == kIgnoreResult && r == kAbort && !e) return kAbort;
          break;
        }
      }
    }
    System().repaintBackground();
    System().updateScreen(0);
    // Measures from the present g_ip, which a skip may have moved onto a closing record.
    if (!SkipRecord()) return CorruptScript();
  }
  return kAbort;
}

int RunScriptEvents(uint32_t exitOffset, uint32_t cancelOffset) {
  int r = kContinue;
  bool eventRan = false, cancelRan = false;
  uint8_t savedError = 0;
  for (;;) {
    while (*g_interp.cancelRequested == 0 && *g_interp.errorCode == 0 && r == kContinue)
      r = RunScriptStep();
    // A cancel noticed between two steps ends the event as an abort.
    if (r == kContinue) r = kAbort;
    System().destroyWizardFrame();
    if (eventRan) break;
    uint32_t offset = r == kEndOfEvent ? exitOffset : cancelOffset;
    if (offset == 0) break;
    eventRan = true;
    // The cancel event needs both flags cleared, or RunScriptStep would return at once. The error
    // byte is kept and put back afterwards.
    if (r == kAbort) {
      cancelRan = true;
      savedError = *g_interp.errorCode;
      *g_interp.cancelRequested = 0;
      *g_interp.errorCode = 0;
    }
    // An event must start behind the header. An offset equal to the size is allowed: the end mark
    // there ends the event at once.
    if (offset < g_header.headerLength || offset > g_script.size) {
      r = CorruptScript();
      break;
    }
    g_ip = g_script.data + offset;
    // Loops left open by the main event must not catch an End Block of this one.
    g_blocks.depth = 0;
    r = kContinue;
  }
  if (cancelRan) {
    *g_interp.errorCode = savedError;
    r = kAbort;
  }
  return r;
}

}  // namespace engine
