/*
 * Runs a script record that shows a set of linked dialogs. RunDialogSetRecord decodes the record,
 * tests its optional variable condition, has the set read from the package into g_held and hands
 * over to RunHeldSetLoop, which turns pressed buttons into moves between dialogs and a final
 * continue or abort. The loaded set stays in g_held, so meeting the same record again needs no
 * second read. ShowCustomDialog uses the same g_held and g_levels for a single dialog and
 * therefore saves and restores them around it.
 */
#include "engine/kest/dialogs/dialog_set_record.h"

#include <windows.h>

#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dialogs/custom_dialog.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/package_access.h"
#include "engine/kest/dll/progress_dialog.h"

namespace kest {
namespace dialogs {
namespace {

constexpr int kRecordContinue = 0;
constexpr int kRecordAbort = 1;

struct SetRecord {
  uint32_t start, end, size;
  const char* variable;
  const char* value;
};

// The strings are not copied: variable and value point into the script itself. Both must end with
// a NUL before ScriptEnd, so a record cut off in either one is refused.
bool DecodeSetRecord(const uint8_t* r, SetRecord* out) {
  const uint8_t* end = engine::ScriptEnd();
  if (r + kDialogSetRecordFixed > end) return false;
  out->start = ReadU32(r + 1);
  out->end = ReadU32(r + 5);
  out->size = ReadU32(r + 9);
  const uint8_t* p = r + kDialogSetRecordFixed;
  out->variable = reinterpret_cast<const char*>(p);
  while (p < end && *p) ++p;
  if (p >= end) return false;
  out->value = reinterpret_cast<const char*>(++p);
  while (p < end && *p) ++p;
  return p < end;
}

// Reads the set at absolute offset `at` into a new held block. False: no
// memory, or the entry could not be read whole.
bool LoadHeldSet(int64_t at, const SetRecord& rec) {
  ReleaseHeldDialogSet();
  uint8_t* block = AllocateSetBlock(rec.size);
  if (!block) return false;
  StubContext& c = Ctx();
  // The package file goes back to the state it was found in: if this load caused it to be opened,
  // it is closed again below.
  bool wasClosed = c.packageFile == -1;
  c.readOffset = int32_t(at);
  SeekPackage();
  c.memoryTarget = block;
  // An error code that was already set must not fail this load: 5 before and 5 after passes, 0
  // before and 7 after fails.
  int32_t errorBefore = c.errorCode;
  ExtractPackageEntry(c.packageFile, 0, rec.end - rec.start, nullptr);
  c.memoryTarget = nullptr;
  if (wasClosed && c.packageFile != -1) ClosePackageFile();
  if (c.cancelRequested != 0 || (c.errorCode != errorBefore && c.errorCode != 0)) {
    FreeSetBlock(block);
    return false;
  }
  g_held.data = block;
  g_held.size = rec.size;
  g_held.offset = at;
  return true;
}

}  // namespace

void ReleaseHeldDialogSet() {
  FreeSetBlock(g_held.data);
  g_held = HeldSet();
}

int RunHeldSetLoop() {
  uint8_t history[kMaxDialogHistory];
  int depth = 0;
  int32_t current = 0;
  g_levels.current = 0;
  for (;;) {
    int32_t r = ShowDialogFromSet(current);
    if (r < 0) {
      ShowErrorMessage("Internal Error");
      return kRecordAbort;
    }
    if (r == kAbortResult) return kRecordAbort;
    if (r == kFinishResult) return kRecordContinue;
    DialogLayout layout;
    ControlRecord c;
    // A result that does not lead to a readable button shows the same dialog again, because
    // current has not changed.
    if (!ReadDialogLayout(HeldView(), current, LanguageCount(), ChosenLanguage(), &layout) ||
        !ReadControlRecord(HeldView(), layout, r, LanguageCount(), ChosenLanguage(), &c) ||
        c.kind != kKindButton)
      continue;
    switch (c.action) {
      case kActionBack:
        // After go-tos from 0 to 2 and from 2 to 5 the history holds 0 and 2. Back then returns to
        // 2, the next Back to 0, and one more ends the set normally.
        if (depth == 0) return kRecordContinue;
        current = history[--depth];
        break;
      case kActionNext:
        return kRecordContinue;
      case kActionGoTo:
        // A full history takes no more steps back; the go-to still goes.
        if (depth < kMaxDialogHistory) history[depth++] = uint8_t(current);
        current = int8_t(c.target);
        break;
      case kActionCancel:
        return kRecordAbort;
      default:
        break;
    }
  }
}

int RunDialogSetRecord() {
  SetRecord rec;
  if (!DecodeSetRecord(engine::g_ip, &rec)) return engine::CorruptScript();
  if (Silent()) return kRecordContinue;
  if (rec.variable[0]) {
    char v[kValueBufferSize];
    engine::GetVariable(rec.variable, v, sizeof v);
    // The comparison ignores case. A mismatch skips the set before the progress dialog is touched,
    // and the script goes on.
    if (lstrcmpiA(v, rec.value) != 0) return kRecordContinue;
  }
  CloseProgressDialog();
  // Both are unsigned, so with start 200 and end 100 the length taken in LoadHeldSet would wrap to
  // 4294967196.
  if (rec.end < rec.start) return kRecordAbort;
  int64_t at = int64_t(g.entryBase) + rec.start;
  if (!(g_held.data && g_held.offset == at) && !LoadHeldSet(at, rec)) return kRecordAbort;
  int r = RunHeldSetLoop();
  if (r == kRecordContinue) UpdateScreen(0);
  return r;
}

void RegisterDialogSetExecutor() { engine::RegisterRecordExecutor(0x14, RunDialogSetRecord); }

}  // namespace dialogs

namespace seam {

// The disk prompt: dialog 0 of its own set, the held set kept aside and put
// back. A set that cannot be shown cancels.
int32_t ShowCustomDialog(const uint8_t* set, uint32_t size, bool* cancelAction) {
  using namespace dialogs;
  *cancelAction = true;
  if (!set || size == 0) return -1;
  HeldSet saved = g_held;
  int savedLevel = g_levels.current;
  DialogLevel savedLevel0 = g_levels.level[0];
  int32_t savedResult = g_levels.level0Result;
  g_held.data = const_cast<uint8_t*>(set);
  g_held.size = size;
  g_held.offset = -1;
  g_levels.current = 0;
  int32_t r = ShowDialogFromSet(0);
  ControlRecord c;
  DialogLayout layout;
  // The tests run in this order so that c is read only after ReadControlRecord has filled it;
  // isButton also guards the use of c.action below.
  bool isButton = r >= 0 && r < kAbortResult &&
                  ReadDialogLayout(HeldView(), 0, LanguageCount(), ChosenLanguage(), &layout) &&
                  ReadControlRecord(HeldView(), layout, r, LanguageCount(), ChosenLanguage(), &c) &&
                  c.kind == kKindButton;
  // The borrowed set is dropped without being freed, since it belongs to the caller.
  g_held = saved;
  g_levels.current = savedLevel;
  g_levels.level[0] = savedLevel0;
  g_levels.level0Result = savedResult;
  if (!isButton) return -1;
  *cancelAction = c.action == kActionCancel;
  return r;
}

}  // namespace seam
}  // namespace kest
