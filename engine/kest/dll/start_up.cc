// Start-up of a run: from taking over the stub's context to the removal of
// the billboard.
#include <new>

#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/package_access.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/dll/pump.h"
#include "engine/kest/dll/run_lifecycle.h"
#include "engine/kest/dialogs/wizard_frame.h"
#include "engine/kest/graphics/graphic_slots.h"
#include "engine/kest/system/windows_version.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace {

// Prepares a run on the stub's context, takes the billboard away and runs the script, in that
// order: StartUp, ReplaceBillboard, RunScript. State passes between the three through the stub's
// context and the global g, which StartUp fills with windows, support files and options. Each step
// of StartUp that fails leaves through FailStartUp, so the caller gets 1 with the clean-up done.
// ReplaceBillboard clears every handle it frees, because the stub looks at the same context
// afterwards.
constexpr char kWizardClass[] = "QMRTWizard";

// Reads g.hwndMain, g.module and g.stubInstance, so StartUp must set the window and the instance
// before this call. The icon is decided here once: showing the main window later does not change
// the class.
void RegisterWizardClass() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = WizardDlg;
  wc.hInstance = g.module;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  if (!IsWindowVisible(g.hwndMain)) wc.hIcon = LoadIconA(g.stubInstance, MAKEINTRESOURCEA(108));
  wc.lpszClassName = kWizardClass;
  RegisterClassA(&wc);
}

// Loads a support DLL and looks up its export; "Internal Error" when it
// cannot be used.
FARPROC LoadSupport(SupportFile* f, const char* exportName) {
  // The path must name a file that is already extracted. When only the export is missing,
  // f->module still holds the loaded library.
  f->module = LoadLibraryA(f->path.c_str());
  FARPROC p = f->module ? GetProcAddress(f->module, exportName) : nullptr;
  if (!p) ShowInternalError();
  return p;
}

// Returns 1 at the first file that fails and leaves the earlier ones recorded in g. Two helpers
// are chosen by header flags, the other two by an entry size that is not zero.
int32_t ExtractSupportFiles() {
  StubContext& c = Ctx();
  if (c.headerFlags & layout::HeaderFlags::kHasPatchHelper) {
    if (ExtractSupportFile(&g.patchHelper, 'H', layout::kPatchHelperStoredSlot)) return 1;
    // The export's address is dropped here; the call keeps the module loaded in g.patchHelper and
    // ends start-up early if the DLL is unusable. The register and download helpers are only
    // extracted.
    if (!LoadSupport(&g.patchHelper, "f1")) return 1;
  }
  if (c.headerFlags & layout::HeaderFlags::kHasRegisterHelper) {
    if (ExtractSupportFile(&g.registerHelper, 'J', layout::kRegisterHelperStoredSlot)) return 1;
  }
  if (c.entrySizes[layout::kProgressUiHelperStoredSlot]) {
    if (ExtractSupportFile(&g.progressUiHelper, 'K', layout::kProgressUiHelperStoredSlot))
      return 1;
    FARPROC p = LoadSupport(&g.progressUiHelper, "Update");
    if (!p) return 1;
    g_progressUi.update = reinterpret_cast<ProgressUpdateFn>(reinterpret_cast<void*>(p));
    contract::CompactDllCallParams& params = g_progressUi.params;
    // The parameters must be complete before the first update call below, which receives their
    // address.
    params.structSize = contract::kCompactDllCallParamsSize;
    params.hwndMain = g.hwndMain;
    params.hInstance = g.stubInstance;
    bool hidden = (c.headerFlags & layout::HeaderFlags::kBackgroundModeMask) ==
                  layout::kBackgroundHidden;
    params.bootFileBackups = (c.silent || hidden) ? 0 : 1;
    // This first call returns the progress window as a 32-bit number, which is widened through
    // intptr_t to become a handle again.
    int32_t window = g_progressUi.update(0, 0, &params, nullptr, 0, 0);
    g.progressWindow = reinterpret_cast<HWND>(intptr_t(window));
  }
  if (c.entrySizes[layout::kDownloadHelperStoredSlot]) {
    if (ExtractSupportFile(&g.downloadHelper, 'M', layout::kDownloadHelperStoredSlot)) return 1;
  }
  return 0;
}

// Values without a case of their own keep the general text set before the switch.
void ShowOptionError(OptionError e) {
  const char* text = "Invalid command line option.";
  switch (e) {
    case OptionError::kRemoteNameMissing: text = "The option /M2 needs a service name."; break;
    case OptionError::kRemoteNameTooLong: text = "The service name of /M2 is too long."; break;
    case OptionError::kAnswerFileMissing: text = "The option /M= needs a file name."; break;
    case OptionError::kAnswerFileTooLong: text = "The answer file name is too long."; break;
    default: break;
  }
  ShowErrorMessage(text);
}

}  // namespace

int32_t StartUp(const char* arguments, EngineOptions* options) {
  StubContext& c = Ctx();
  DetectWindowsVersion();
  g.hwndMain = static_cast<HWND>(c.hwndMain);
  g.stubInstance = static_cast<HINSTANCE>(c.hInstance);
  g.headerFlags = c.headerFlags;
  c.bytesWritten = 0;
  c.videoWindow = nullptr;
  RegisterWizardClass();
  // A setup started from a floppy drive is slow enough without the pause;
  // the drive is the one of the setup file the user started.
  char drive = c.packagePath ? c.packagePath[0] : 0;
  if (drive >= 'a' && drive <= 'z') drive = char(drive - 'a' + 'A');
  // Only A and B switch the pause off: "a:\setup.exe" gives 'A' and false, "C:\setup.exe" gives
  // true. A null or empty path gives 0 and keeps the pause.
  g.pauseOnForcedUpdate = !(drive != 0 && drive <= 'B');

  g.tempFiles = new (std::nothrow) contract::BoundedString<256>[kTempListSize];
  if (!g.tempFiles) return FailStartUp();
  uint32_t font = (c.headerFlags & layout::HeaderFlags::kMessageFontMask) >>
                  layout::HeaderFlags::kMessageFontShift;
  // Value 2 asks for the light font on every Windows, value 1 only where NewShell is set; other
  // values leave it off.
  g.lightMessageFont = font == 2 || (font == 1 && WindowsVersion().NewShell);

  if (ExtractSupportFiles()) return FailStartUp();
  SetErrorMode(SEM_NOOPENFILEERRORBOX);
  g.hollowBrush = static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
  if (!ReadDiskPromptSet()) {
    ShowInternalError();
    return FailStartUp();
  }
  seam::SetVariable("CMDLINE", arguments ? arguments : "");
  OptionError e = ParseEngineOptions(arguments, options);
  if (e != OptionError::kNone) {
    ShowOptionError(e);
    return FailStartUp();
  }
  g.runMode = options->runMode;
  g.askSelfRegistration = options->askSelfRegistration;
  if (!options->answerFile.empty() &&
      !ResolveAnswerFile(options->answerFile.c_str(), c.packagePath, &g.answerFile)) {
    ShowOptionError(OptionError::kAnswerFileTooLong);
    return FailStartUp();
  }
  uint32_t scriptSize = c.entrySizes[layout::kScriptSizeSlot];
  // Writes one byte directly behind the script, so the buffer must hold scriptSize + 1 bytes.
  if (c.scriptData) c.scriptData[scriptSize] = 0x3F;
  LONG pos = c.packageFile != -1 ? _llseek(HFILE(c.packageFile), 0, FILE_CURRENT) : HFILE_ERROR;
  // The file position counts within the current volume, so volumeBase is added to get the offset
  // in the whole package: position 7 with base 5 gives 12. Without an open file, or when the seek
  // fails, readOffset is used.
  g.entryBase = pos == HFILE_ERROR ? uint32_t(c.readOffset) : uint32_t(pos + c.volumeBase);
  return 0;
}

void ReplaceBillboard() {
  StubContext& c = Ctx();
  if (!c.silent && c.hwndBillboard) {
    // The stub's timer clears billboardPending after its three seconds.
    DWORD deadline = GetTickCount() + 10000;
    // The signed difference survives the wrap of the tick counter: at 0xFFFFFFF0 the deadline
    // wraps to 9984, and the difference is still -10000. The ten seconds bound the wait if the
    // timer never clears the flag.
    while (c.billboardPending && int32_t(GetTickCount() - deadline) < 0) {
      // Wakes for input or after 100 ms, so the flag and the deadline are checked again even when
      // no message comes.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      PumpMessages();
    }
  }
  if (c.hwndBillboard) {
    DestroyWindow(static_cast<HWND>(c.hwndBillboard));
    c.hwndBillboard = nullptr;
    PumpMessages();
  }
  // The billboard's destruction posted a quit message for the stub's
  // missing loop; the next modal dialog would end at once on it.
  DiscardQuitMessage();
  if (c.bitmapHandle) {
    GlobalUnlock(c.bitmapHandle);
    GlobalFree(c.bitmapHandle);
    c.bitmapHandle = nullptr;
  }
  // This pointer came from locking the bitmap's memory and is dead once the block is freed.
  c.bitmapData = nullptr;
  if (c.backgroundPalette) {
    DeleteObject(static_cast<HPALETTE>(c.backgroundPalette));
    c.backgroundPalette = nullptr;  // the stub deletes only what is still set
  }
  uint32_t mode = c.headerFlags & layout::HeaderFlags::kBackgroundModeMask;
  if (mode != layout::kBackgroundHidden && !c.silent) {
    ShowWindow(g.hwndMain, mode == layout::kBackgroundScreenMaximized ? SW_SHOWMAXIMIZED
                                                                        : SW_SHOWNORMAL);
    if (c.headerFlags & layout::HeaderFlags::kGradientPaletteAfterBillboard)
      graphics::CreateGradientPalette();
    PumpMessages();
  }
}

// A script header that does not load ends the run with -2 before a log, a status file or remote
// control is started.
int32_t RunScript(const EngineOptions& options) {
  StubContext& c = Ctx();
  int32_t r = seam::LoadScriptHeader();
  if (r != 0) return -2;
  if (g.runMode != kRunTest && !(seam::ScriptFlags() & 0x40)) seam::OpenInstallLog();
  seam::WriteStatusFile(true, -1);
  c.progressBytes = 0;
  // The call is made even without the remote option, then with the default name and false.
  bool remote = seam::StartRemoteControl(
      options.remoteControl ? options.remoteService.c_str() : "KestInst", options.remoteControl);
  UpdateTrayIcon(0);
  // Loading this library registers the rich edit window class, so it must stay loaded while the
  // script's dialogs can use it. A failed load is tolerated.
  g.richEdit = LoadLibraryA("RICHED32.DLL");

  seam::PrepareInterpreter(g.runMode, options.remoteControl && remote);
  r = seam::RunScriptEvents(c.exitEventOffset, c.cancelEventOffset);
  if (g.richEdit) FreeLibrary(g.richEdit);
  g.richEdit = nullptr;
  return r;
}

}  // namespace kest
