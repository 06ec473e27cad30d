// The seams of core_seam.h over the engine core: the script header, the
// interpreter with its events, the variables and the record walk of the
// extract modes. The subsystems of later records still have their least
// form in seam_least/, a file per subsystem. The core reaches the engine's windows through a CoreSystem
// whose window entries are the engine's own dialogs.
#include <stdlib.h>

#include "engine/core/core_system.h"
#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/dll/pump.h"
#include "engine/kest/dll/record_families.h"
#include "engine/kest/dialogs/dialog_set_record.h"
#include "engine/kest/dialogs/directory_chooser.h"
#include "engine/kest/dialogs/engine_dialogs.h"
#include "engine/kest/dialogs/wizard_frame.h"
#include "engine/kest/graphics/graphic_slots.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/install/install_file.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace seam {
namespace {

// Allocated by Table() on first use and freed in ReleaseRecordResources.
engine::VariableTable* g_table = nullptr;
// Until this is set, the header getters below return zeros or defaults instead of reading
// g_header.
bool g_headerLoaded = false;

// Made on demand, because variables such as CMDLINE are set before the header is loaded. Null when
// memory runs out, so callers must check; the next call tries again.
engine::VariableTable* Table() {
  if (!g_table) {
    g_table = static_cast<engine::VariableTable*>(calloc(1, sizeof(engine::VariableTable)));
    if (g_table) engine::UseVariableTable(g_table);
  }
  return g_table;
}

// The core passes the title before the text and ShowMessage takes them the other way round.
int CoreShowMessage(uint8_t style, const char* title, const char* text) {
  return ShowMessage(nullptr, text, title, style);
}
void CoreShowError(const char* text) { ShowErrorMessage(text); }
void CoreUpdateScreen(int force) { UpdateScreen(force); }
void CoreRepaint() {
  if (g.hwndMain) UpdateWindow(g.hwndMain);
}
void CoreSetTitle(const char* title) {
  if (g.hwndMain) SetWindowTextA(g.hwndMain, title);
}

// The core asks only when no language was chosen automatically.
int CoreChooseLanguage(const engine::LanguageDialogRequest* request) {
  return dialogs::ChooseLanguage(request, false);
}

// Starts zeroed, so an entry that is not filled in here stays null.
engine::CoreSystem MakeSystem() {
  engine::CoreSystem s = {};
  s.pumpMessages = PumpMessages;
  s.updateScreen = CoreUpdateScreen;
  s.repaintBackground = CoreRepaint;
  s.closeProgressDialog = CloseProgressDialog;
  s.destroyWizardFrame = DestroyWizardFrame;
  s.showMessage = CoreShowMessage;
  s.showError = CoreShowError;
  s.setWindowTitle = CoreSetTitle;
  s.chooseLanguage = CoreChooseLanguage;
  s.askDirectory = dialogs::AskDirectory;
  s.createDirectoryChain = CreateDirectoryWithParents;
  return s;
}
// Static, so that the address given to SetCoreSystem stays valid for the whole run.
engine::CoreSystem g_system = MakeSystem();

using engine::g_header;

}  // namespace

int32_t LoadScriptHeader() {
  StubContext& c = Ctx();
  if (!Table() || !c.scriptData) {
    ShowInternalError();
    return 1;
  }
  // The system entries must be in place before the load, which can itself open the language dialog
  // or ask for a directory.
  engine::SetCoreSystem(&g_system);
  engine::AttachScript(c.scriptData, c.entrySizes[layout::kScriptSizeSlot]);
  engine::HeaderLoadSettings settings;
  settings.runMode = g.runMode;
  settings.silent = c.silent != 0;
  settings.alwaysAskLanguage = (c.headerFlags & layout::HeaderFlags::kNeverAutoLanguage) != 0;
  settings.packagePath = c.packagePath;
  engine::LoadResult r = engine::LoadScriptHeader(settings);
  // A cancel is the user's choice: it gets its own result and no error message.
  if (r == engine::kLoadCancelled) return -2;
  if (r != engine::kLoadOk) {
    ShowErrorMessage("Corrupt installation file!");
    return 1;
  }
  c.messageTable = g_header.messages.text;
  // Set after a successful load only, so that a failed first load leaves the getters on their
  // defaults.
  g_headerLoaded = true;
  RegisterRecordFamilies();
  return 0;
}

void PrepareInterpreter(uint8_t runMode, bool remoteControl) {
  // The reset comes first; the fields below are then set on the cleared state. The interpreter
  // gets the addresses of the context's cancel and error fields, so a cancel recorded there later
  // reaches it without another call.
  engine::ResetInterpreter();
  engine::g_interp.cancelRequested = &Ctx().cancelRequested;
  engine::g_interp.errorCode = &Ctx().errorCode;
  engine::g_interp.runMode = runMode;
  // With remote control the run starts paused at the first record.
  engine::g_remote.enabled = remoteControl;
  engine::g_remote.paused = remoteControl;
}

int32_t RunScriptEvents(uint32_t exitOffset, uint32_t cancelOffset) {
  return engine::RunScriptEvents(exitOffset, cancelOffset);
}

uint32_t RecordPosition() {
  if (!g_headerLoaded || !engine::g_ip) return 0;
  uint32_t off = engine::ScriptOffset(engine::g_ip);
  // With a header of 420 bytes, offset 500 gives position 80. An offset still inside the header
  // gives 0, where the unsigned subtraction would wrap to a huge number.
  return off > g_header.headerLength ? off - g_header.headerLength : 0;
}
uint32_t RecordsLength() { return g_headerLoaded ? g_header.recordsLength : 0; }
uint32_t ProgressMaximum() { return g_headerLoaded ? g_header.progressMaximum : 0; }
int32_t DiskSize() { return g_headerLoaded ? int32_t(g_header.diskSize) : 0; }
int32_t DiskOffsetAdjust() { return g_headerLoaded ? int32_t(g_header.diskOffsetAdjust) : 0; }
uint8_t ScriptFlags() { return g_headerLoaded ? g_header.scriptFlags : 0; }
const char* WindowTitle() { return g_headerLoaded ? g_header.windowTitle : ""; }
const char* DialogFontFace() {
  // An empty face name in the script counts as not set, just as a point size of 0 does below.
  return g_headerLoaded && g_header.dialogFontFace[0] ? g_header.dialogFontFace : "MS Sans Serif";
}
uint8_t DialogPointSize() {
  return g_headerLoaded && g_header.dialogPointSize ? g_header.dialogPointSize : 8;
}
uint8_t DialogCharset() { return g_headerLoaded ? g_header.dialogCharset : 0; }

bool GetVariable(const char* name, char* out, uint32_t size) {
  // Cleared before anything can fail, so the caller finds an empty string even without a table; a
  // size of 0 writes nothing here.
  if (size) out[0] = 0;
  if (!Table()) return false;
  return engine::GetVariable(name, out, size);
}

void SetVariable(const char* name, const char* value) {
  if (!Table()) return;
  // CMDLINE is the fixed slot 0, set before the header load.
  if (lstrcmpiA(name, "CMDLINE") == 0)
    engine::SetFixedSlot(0, "CMDLINE", value);
  else
    engine::SetVariable(name, value);
}

// Steps through the records without running them: only Install File records are decoded and shown
// to the visitor. A cancelled header load is reported as 1, like a failed one.
int32_t WalkInstallRecords(InstallRecordVisitor visit, void* user) {
  if (LoadScriptHeader() != 0) return 1;
  StubContext& c = Ctx();
  for (;;) {
    if (c.cancelRequested || c.errorCode) break;
    const uint8_t* r = engine::g_ip;
    // The end is tested before the opcode is read, so a script without an end mark does not lead
    // past its data.
    if (r >= engine::ScriptEnd() || *r == engine::kOpEndMark) break;
    if (*r == engine::kOpInstallFile) {
      InstallRecord rec;
      if (!DecodeScriptInstallRecord(r, &rec)) break;  // the record does not frame
      // Built anew for each record and gone after the visit, so a visitor must copy the fields it
      // wants to keep.
      InstallRecordInfo info = {};
      info.flags = rec.flags;
      info.start = rec.dataStart;
      info.end = rec.dataEnd;
      info.date = rec.fileDate;
      info.time = rec.fileTime;
      info.size = rec.fileSize;
      info.crc = rec.dataCrc;
      info.destination = rec.destination;
      info.helperFile = (rec.flags & InstallFileFlags::kHelperFile) != 0;
      info.inPackage = (rec.flags & InstallFileFlags::kInPackage) != 0;
      info.hasPatchSource = *rec.patchSource != 0;
      if (!visit(info, user)) break;
    }
    // This moves engine::g_ip to the next record, and the loop ends when it cannot; without it the
    // same record would be visited again.
    if (!engine::SkipRecord()) break;
  }
  // Also returned when the visitor stopped, a record did not decode or the run was cancelled; a
  // caller has to look at the context to tell a cancel or an error apart.
  return 0;
}

void ReleaseRecordResources() {
  graphics::ReleaseGraphics();
  dialogs::ReleaseHeldDialogSet();
  dialogs::ReleaseEngineBitmaps();
  dialogs::ReleaseWizard();
  dialogs::ForgetItemHeight();
  if (g_table) {
    // The core must let go of the table before it is freed. With g_table null again, the next
    // Table() call starts an empty one.
    engine::UseVariableTable(nullptr);
    free(g_table);
    g_table = nullptr;
  }
  // From here the getters return their defaults again until another header is loaded.
  g_headerLoaded = false;
  engine::SetCoreSystem(nullptr);
}

}  // namespace seam
}  // namespace kest
