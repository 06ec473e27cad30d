/*
 * Decides what follows an installation: nothing, a restart code or a command to run. PlanRestart
 * says whether the user must be asked; DecideRestart takes the answer, works out the same plan
 * again and fills the result. The first letter of the restart text steers both, and a pending
 * batch outranks every letter but I.
 */
#include "engine/kest/logic/restart_decision.h"

namespace kest {
namespace {

char FirstLetter(const char* r) {
  char c = r ? r[0] : 0;
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Sets program and arguments together or not at all.
void SetCommand(const char* program, const char* head, const char* tailSep, const char* tail,
                RestartResult* out) {
  // Both texts are built in locals first, so a text that does not fit leaves the result's command
  // as it was.
  contract::BoundedString<kRunBufferBytes> args;
  bool ok = args.Append(head);
  if (tail && *tail) ok = args.Append(tailSep) && args.Append(tail) && ok;
  contract::BoundedString<kRunBufferBytes> prog;
  if (program) ok = prog.Assign(program) && ok;
  if (!ok) {
    out->refused = true;
    return;
  }
  out->runProgram.Assign(prog.c_str());
  out->runArguments.Assign(args.c_str());
}

}  // namespace

RestartQuestion PlanRestart(const RestartInputs& in) {
  RestartQuestion q;
  char r = FirstLetter(in.restart);
  if (r == 'I') return q;
  if (in.pendingBatch || r == 'S' || r == 'W') {
    q.ask = true;
    // A silent run turns visible for the question unless it is set to stay silent.
    q.clearSilent = in.silent && !in.silentStaysSilent;
  }
  return q;
}

void DecideRestart(const RestartInputs& in, bool okAnswer, RestartResult* out) {
  RestartQuestion q = PlanRestart(in);
  char r = FirstLetter(in.restart);
  // A run that stays silent cannot ask, so it counts as OK whatever okAnswer holds.
  bool answeredBySilence = q.ask && in.silent && !q.clearSilent;
  bool ok = answeredBySilence || okAnswer;
  if (r == 'I') {
    out->forgetBatch = in.pendingBatch;
    return;
  }
  if (in.pendingBatch) {
    if (!ok) {
      // Declining drops the batch and also any command behind an E.
      out->forgetBatch = true;
      return;
    }
    contract::BoundedString<kRunBufferBytes> head;
    bool fits = head.Append("/C ") && head.Append(in.windowsDir) && head.Append("\\_MSRSTRT.EXE");
    if (!fits) {
      out->refused = true;
      return;
    }
    const char* tail = nullptr;
    if (r == 'E') tail = in.restart + 1;
    SetCommand(in.comspec, head.c_str(), " ", tail, out);
    // Returning here means S or W sets no restart code when a batch is pending.
    return;
  }
  if (r == 'S' || r == 'W') {
    if (ok) out->restartCode = r == 'S' ? 0x43 : 0x42;
    return;
  }
  if (r == 'E') {
    const char* rest = in.restart + 1;
    while (IsBlank(*rest)) ++rest;
    // "E setup.exe" becomes "/C setup.exe"; no question was planned, so the answer is not looked
    // at.
    SetCommand(in.comspec, "/C ", "", rest, out);
  }
}

}  // namespace kest
