/*
 * Decodes a call record within its bounds and turns the call's result into the flow of the script.
 * RunCallRecord gets the actual call as a function, then continues, aborts or skips a block
 * according to the mode. A loop keeps its state in the block stack and in a flag bit written into
 * the record, so the record must be writable.
 */
#include "engine/kest/calls/call_record.h"

#include "engine/core/record_tables.h"

namespace kest {
namespace calls {
namespace {

const char* Str(const uint8_t* p) { return reinterpret_cast<const char*>(p); }

bool Push(engine::BlockStack* s, uint8_t* record) {
  if (s->depth >= engine::kBlockStackSize) return false;
  s->entry[s->depth++] = record;
  return true;
}

}  // namespace

bool DecodeCallRecord(const uint8_t* record, const uint8_t* end, int languages, int chosen,
                      CallRecordView* out) {
  if (chosen < 0 || chosen >= languages || end - record < 2) return false;
  out->flags = record[1];
  const uint8_t* p = record + 2;
  const char** plain[4] = {&out->dllPath, &out->function, &out->argumentList, &out->returnSpec};
  for (const char** s : plain) {
    *s = Str(p);
    p = engine::SkipStringBounded(p, end);
    if (!p) return false;
  }
  // One parameter string per language: with chosen = 2, strings 0 and 1 are passed over and the
  // third is used.
  for (int i = 0; i < chosen; ++i) {
    p = engine::SkipStringBounded(p, end);
    if (!p) return false;
  }
  out->parameterString = Str(p);
  // The last string must also end before `end`, or a reader would run past the record.
  return engine::SkipStringBounded(p, end) != nullptr;
}

int RunCallRecord(const CallSite& site, PerformCall perform, void* user, int (*corrupt)()) {
  uint8_t* record = *site.cursor;
  uint8_t flags = record[1];
  uint8_t mode = flags & kResultModeMask;
  if (mode == kWhileBlock) {
    if (!Push(site.blocks, record)) return corrupt();
    // On the first visit the body runs without a call; the flag bit makes the next visit call.
    if ((flags & kBodyFirst) && !(flags & kFirstPassTaken)) {
      record[1] = uint8_t(flags | kFirstPassTaken);
      return engine::kContinue;
    }
  }
  CallOutcome o = perform(site, record, user);
  if (o.failed) return engine::kAbort;
  // A typed call hands its result back only through its return description.
  if ((flags & (kTypedCall | kBuiltin)) == kTypedCall) o.result = 0;
  if (o.result != 0) return mode == kAbortOnNonzero ? engine::kAbort : engine::kContinue;
  // A typed call arrives here with 0, so in a block mode it goes on to skip its block.
  if (mode < kIfBlock) return engine::kContinue;
  if (mode == kWhileBlock) {
    if (site.blocks->depth) --site.blocks->depth;
    // Cleared so that entering the loop again runs its body first once more.
    record[1] = uint8_t(record[1] & ~kFirstPassTaken);
  }
  switch (site.skip()) {
    case engine::kSkipClosed: return engine::kContinue;
    case engine::kSkipEndMark: return engine::kEndOfEvent;
    default: return engine::kAbort;
  }
}

}  // namespace calls
}  // namespace kest
