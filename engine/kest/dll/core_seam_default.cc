// The seams of core_seam.h for a build without the script core and the
// record subsystems: a run that has no script ends at once as corrupt, and
// the subsystems do nothing. The variables are a small table so that the
// run's own values (CMDLINE, INST, DISK_NUMBER, RESTART, KEST_ERROR_RTN)
// hold.
#include "engine/kest/dll/core_seam.h"

#include "engine/contract/bounded_string.h"
#include "engine/kest/dll/engine_state.h"

namespace kest {
namespace seam {
namespace {

struct Variable {
  contract::BoundedString<17> name;
  contract::BoundedString<256> value;
};
Variable g_vars[32];

Variable* Find(const char* name, bool create) {
  for (Variable& v : g_vars)
    if (!v.name.empty() && lstrcmpiA(v.name.c_str(), name) == 0) return &v;
  if (!create) return nullptr;
  for (Variable& v : g_vars)
    if (v.name.empty()) {
      if (!v.name.Assign(name)) return nullptr;
      return &v;
    }
  return nullptr;
}

}  // namespace

int32_t LoadScriptHeader() { return 1; }
void PrepareInterpreter(uint8_t, bool) {}
int32_t RunScriptEvents(uint32_t, uint32_t) { return -2; }
uint32_t RecordPosition() { return 0; }
uint32_t RecordsLength() { return 0; }
uint32_t ProgressMaximum() { return 0; }
int32_t DiskSize() { return 0; }
int32_t DiskOffsetAdjust() { return 0; }
uint8_t ScriptFlags() { return 0; }
const char* WindowTitle() { return ""; }
const char* DialogFontFace() { return "MS Sans Serif"; }
uint8_t DialogPointSize() { return 8; }
uint8_t DialogCharset() { return 0; }

bool GetVariable(const char* name, char* out, uint32_t size) {
  if (size == 0) return false;
  out[0] = 0;
  Variable* v = Find(name, false);
  if (!v) return false;
  lstrcpynA(out, v->value.c_str(), int(size));
  return true;
}

void SetVariable(const char* name, const char* value) {
  if (Variable* v = Find(name, true)) v->value.Assign(value);
}

int32_t WalkInstallRecords(InstallRecordVisitor, void*) { return 1; }
bool OpenInstallLog() { return false; }
void WriteInstallLogLine(const char*) {}
void CloseInstallLog() {}
bool StartRemoteControl(const char*, bool) { return false; }
void StopRemoteControl() {}
void RunSelfRegistrationQueue() {}
void WriteStatusFile(bool) {}
bool SystemSettingsChanged() { return false; }
bool PendingBatchRestart() { return false; }
void ForgetBatchRestart() {}
bool PerUserDataStored() { return false; }
void WritePerUserRecord() {}
HWND WizardFrame() { return nullptr; }
void DestroyWizardFrame() {}
int32_t ShowCustomDialog(const uint8_t*, uint32_t, bool* cancelAction) {
  *cancelAction = true;
  return -1;
}
// Without the script core there is no password to compare with: a
// protected item is refused rather than let through.
int32_t AskInstallPassword(uint8_t flags) { return (flags & 0x80) ? 1 : 0; }
void ReleaseRecordResources() {}

}  // namespace seam
}  // namespace kest
