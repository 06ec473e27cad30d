/*
 * Interprets an event script in place: Run measures the operation at the cursor, Step carries it
 * out and leaves the cursor on what runs next. Blocks store no jump targets, so a failed test
 * makes Skip walk forward with SkipEventBlock to the matching Else, ElseIf or End. Loops push
 * their position on a stack, and their End jumps back to it. Operation lengths depend on the
 * language count, so the count passed in must be the one the script was written with.
 */
#include "engine/kest/dialogs/dialog_events.h"

#include "engine/contract/bounded_string.h"
#include "engine/core/conditions.h"
#include "engine/core/variables.h"
#include "engine/kest/dialogs/dialog_set_reader.h"

namespace kest {
namespace dialogs {
namespace {

constexpr uint32_t kConditionTextSize = 0xF000;
constexpr uint32_t kSetVariableTextSize = 1024;
constexpr uint32_t kBrowseTextSize = 2048;
constexpr uint32_t kMessageTitleSize = 256;
constexpr uint32_t kMessageTextSize = 1024;

// Static: event scripts run one at a time on the dialog thread, and the
// condition buffer is too large for the stack of a nested message loop.
char g_text[kConditionTextSize];

// Else and ElseIf are absent because they close one branch and open the next at the same depth;
// SkipEventBlock handles them before asking here.
bool OpensBlock(const uint8_t* op) {
  switch (op[0]) {
    case kEventIf:
    case kEventBrowseFile:
      return true;
    case kEventMessage:
      return (op[1] & kMessageOpensBlock) != 0;
    case kEventCallDll: {
      uint8_t mode = op[1] & kCallResultModeMask;
      return mode == 2 || mode == 3;
    }
    // Two encodings give the If form: code 0x80 has 2 in bits 6-7, while 0xC2 has 3 there, so its
    // low bits, 2, decide.
    case kEventIfConfiguration:
      return ConfigurationForm(op[1]) == kConfigFormIf;
    default:
      return false;
  }
}

struct LoopEntry {
  uint32_t at;
  bool doRunning;  // a do-loop's body is running before its first test
};

class Runner {
 public:
  Runner(const uint8_t* s, uint32_t size, int L, int chosen, EventHost* host)
      : s_(s), size_(size), L_(L), chosen_(chosen), host_(host) {}
  EventStop Run();

 private:
  const char* Str(uint32_t at, int n) {
    return EventOperationString(s_ + at, s_ + size_, L_, chosen_, n);
  }
  // Serves If and ElseIf alike, since both hold the condition byte at +1 and two strings. Only the
  // value, string 1, is expanded here, overwriting g_text; string 0 is passed on as written.
  bool Test(uint32_t at) {
    engine::ExpandVariables(g_text, Str(at, 1), kConditionTextSize);
    return engine::TestCondition(s_[at + 1] & kConditionOperatorMask, Str(at, 0), g_text) != 0;
  }
  // Skips the block opened at cursor_; on return cursor_ is past the stop
  // (or, for an ElseIf the caller must test, on it). False: script ended.
  bool Skip(bool testElseIf);
  // kContinue, or the reason the script stops.
  int Step(uint32_t length);
  // Negative, so it cannot collide with an EventStop value.
  static constexpr int kContinue = -1;

  const uint8_t* s_;
  uint32_t size_;
  int L_, chosen_;
  EventHost* host_;
  uint32_t cursor_ = 0;
  LoopEntry stack_[kMaxWhileDepth];
  int depth_ = 0;
  bool returning_ = false;  // an End of a While jumped back here
  LoopEntry returned_{0, false};
};

bool Runner::Skip(bool testElseIf) {
  for (;;) {
    if (!SkipEventBlock(s_, size_, L_, &cursor_)) return false;
    uint32_t length;
    // SkipEventBlock has already measured this operation, so only the length is of interest here.
    EventOperationLength(s_ + cursor_, s_ + size_, L_, &length);
    uint8_t op = s_[cursor_];
    if (op == kEventElseIf && testElseIf) {
      if (Test(cursor_)) {
        cursor_ += length;
        return true;
      }
      continue;  // skip the ElseIf's own block
    }
    // With testElseIf set, an Else falls through and its body runs. Otherwise skipping restarts
    // from the Else itself and so goes on to the End.
    if (op == kEventElseIf || op == kEventElse) {
      if (!testElseIf) continue;  // an earlier branch ran: on to the End
    }
    cursor_ += length;
    return true;
  }
}

int Runner::Step(uint32_t length) {
  uint32_t at = cursor_;
  const uint8_t* op = s_ + at;
  uint32_t next = at + length;
  switch (op[0]) {
    case kEventIf: {
      uint8_t cond = op[1];
      bool loop = (cond & kConditionWhile) != 0;
      if (loop) {
        // A do-loop passes here twice before its first test. On first arrival it is pushed with
        // doRunning set and the body is entered untested; its End then pops the entry and jumps
        // back, so running is true, the entry is pushed again and the test is made.
        bool running = returning_ && returned_.at == at && returned_.doRunning;
        if (depth_ == kMaxWhileDepth) return kEventsTooDeep;
        stack_[depth_++] = LoopEntry{at, running};
        if ((cond & kConditionDoFirst) && !running && !(returning_ && returned_.at == at)) {
          stack_[depth_ - 1].doRunning = true;
          cursor_ = next;
          return kContinue;
        }
      }
      returning_ = false;
      if (Test(at)) {
        cursor_ = next;
        return kContinue;
      }
      // The End that would pop this entry is about to be skipped, so it is popped now.
      if (loop) --depth_;
      return Skip(!loop) ? kContinue : kEventsDone;
    }
    case kEventEnd:
      // An If's End holds 0 and is stepped over. A loop's End pops its entry because the opening
      // operation pushes it again on arrival, which keeps the depth balanced.
      if (op[1] != 0 && depth_ > 0) {
        returned_ = stack_[--depth_];
        returning_ = true;
        cursor_ = returned_.at;
        return kContinue;
      }
      cursor_ = next;
      return kContinue;
    case kEventElse:
    case kEventElseIf:
      // Reached while running: the branch before it ran.
      return Skip(false) ? kContinue : kEventsDone;
    case kEventIfConfiguration: {
      contract::BoundedString<kConditionTextSize> p;
      p.AppendUnsigned(op[1]);
      p.AppendChar(kFieldSeparator);
      p.Append(Str(at, 0));
      int32_t r = host_->CallBuiltin(12, p.c_str());
      if (r == 0 && ConfigurationForm(op[1]) == kConfigFormIf) {
        return Skip(true) ? kContinue : kEventsDone;
      }
      break;
    }
    case kEventSystemInfo:
      host_->SystemInfo(op, length);
      break;
    case kEventSetVariable: {
      contract::BoundedString<kSetVariableTextSize> p;
      p.AppendUnsigned(op[1]);
      p.AppendChar(kFieldSeparator);
      p.Append(Str(at, 0));
      char expanded[kSetVariableTextSize];
      engine::ExpandVariables(expanded, p.c_str(), sizeof expanded);
      host_->CallBuiltin(16, expanded);
      // Control indexes are stored plus one, as a zero byte ends the string: byte 3 refreshes
      // control 2. The refresh follows the built-in call so that it comes after the variable is
      // set.
      for (const uint8_t* c = reinterpret_cast<const uint8_t*>(Str(at, 1)); *c; ++c)
        host_->RefreshControl(*c - 1);
      break;
    }
    case kEventMessage: {
      char title[kMessageTitleSize];
      engine::ExpandVariables(title, Str(at, 0), sizeof title);
      engine::ExpandVariables(g_text, Str(at, 1), kMessageTextSize);
      int answer = host_->ShowMessage(op[1], title, g_text);
      if (answer == 2) {
        host_->RequestCancel();
        return kEventsCancelled;
      }
      if (answer == 3 && OpensBlock(op)) {
        return Skip(true) ? kContinue : kEventsDone;
      }
      break;
    }
    case kEventCallDll: {
      // Mode 0 ignores the result, 1 cancels the run on a nonzero one, 2 acts as an If and 3 as a
      // While, both taking zero as false. A call that failed cancels in each mode.
      uint8_t mode = op[1] & kCallResultModeMask;
      bool loop = mode == 3;
      if (loop) {
        bool wasReturning = returning_ && returned_.at == at;
        bool running = wasReturning && returned_.doRunning;
        if (depth_ == kMaxWhileDepth) return kEventsTooDeep;
        stack_[depth_++] = LoopEntry{at, running};
        returning_ = false;
        // Bit 0x10 enters the body first without calling the function; the call is made once End
        // has jumped back.
        if ((op[1] & 0x10) && !wasReturning) {
          stack_[depth_ - 1].doRunning = true;
          cursor_ = next;
          return kContinue;
        }
      }
      bool failed = false;
      int32_t r = host_->CallDll(op, length, &failed);
      if (failed || (mode == 1 && r != 0)) {
        host_->RequestCancel();
        return kEventsCancelled;
      }
      if ((mode == 2 || mode == 3) && r == 0) {
        if (loop) --depth_;
        return Skip(!loop) ? kContinue : kEventsDone;
      }
      break;
    }
    case kEventEnableControl:
      host_->EnableControl(op[2], op[1]);
      break;
    case kEventFocusControl:
      host_->FocusControl(op[2]);
      break;
    case kEventSetControlText: {
      char text[kMessageTextSize];
      engine::ExpandVariables(text, Str(at, 0), sizeof text);
      host_->SetControlText(op[2], text);
      break;
    }
    case kEventBrowseFile: {
      contract::BoundedString<kBrowseTextSize> p;
      p.AppendUnsigned(op[1]);
      p.AppendChar(kFieldSeparator);
      p.Append(Str(at, 0));
      p.AppendChar(kFieldSeparator);
      p.Append(Str(at, 1));
      char expanded[kBrowseTextSize];
      engine::ExpandVariables(expanded, p.c_str(), sizeof expanded);
      if (host_->CallBuiltin(35, expanded) == 0) {
        return Skip(true) ? kContinue : kEventsDone;
      }
      break;
    }
    default:
      break;
  }
  returning_ = false;
  cursor_ = next;
  return kContinue;
}

EventStop Runner::Run() {
  // Each operation moves the cursor forward, or back to a loop whose
  // test then runs a host call: a script that loops for ever is the
  // script's own doing, as with the installation script's While.
  for (;;) {
    uint32_t length;
    // Running off the end without an end opcode is a bad operation, whereas a Skip that runs out
    // stops the script with kEventsDone.
    if (cursor_ >= size_ || !EventOperationLength(s_ + cursor_, s_ + size_, L_, &length))
      return kEventsBadOperation;
    if (s_[cursor_] == kEventScriptEnd) return kEventsDone;
    int r = Step(length);
    if (r != kContinue) return static_cast<EventStop>(r);
  }
}

}  // namespace

bool SkipEventBlock(const uint8_t* script, uint32_t size, int languageCount, uint32_t* cursor) {
  uint32_t at = *cursor;
  uint32_t length;
  if (!EventOperationLength(script + at, script + size, languageCount, &length)) return false;
  // The opening operation counts as depth 1 without being looked at, so skipping can also start
  // from an Else or ElseIf. For If, If, End, Else the depth goes 1, 2, 1, 0 and the cursor stops
  // on the Else; an Else met at depth 2 belongs to the inner block and changes nothing.
  int depth = 1;
  for (;;) {
    at += length;
    if (at >= size || !EventOperationLength(script + at, script + size, languageCount, &length))
      return false;
    const uint8_t* op = script + at;
    if (op[0] == kEventScriptEnd) return false;
    if (op[0] == kEventEnd) {
      --depth;
    } else if (op[0] == kEventElse || op[0] == kEventElseIf) {
      if (depth == 1) depth = 0;
    } else if (OpensBlock(op)) {
      ++depth;
    }
    if (depth == 0) {
      *cursor = at;
      return true;
    }
  }
}

EventStop RunEventScript(const uint8_t* script, uint32_t size, int languageCount,
                         int chosenLanguage, EventHost* host) {
  if (script == nullptr || size == 0) return kEventsDone;
  Runner r(script, size, languageCount, chosenLanguage, host);
  return r.Run();
}

EventStop RunDialogEventScript(const char* name, const uint8_t* script, uint32_t size,
                               int languageCount, int chosenLanguage, EventHost* host) {
  // Set before the script starts, so its conditions can tell which event is running, and set even
  // when there is no script.
  engine::SetVariable(kEventTypeVariable, name);
  return RunEventScript(script, size, languageCount, chosenLanguage, host);
}

}  // namespace dialogs
}  // namespace kest
