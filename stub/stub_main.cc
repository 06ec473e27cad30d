// STUB32.EXE: reads the package header behind its own image (or behind the
// image in the launcher's file), inflates the billboard bitmap and the
// script into memory and the engine into a temporary file, shows its
// windows, hands the StubContext to the engine's KestMain, and after the
// engine returns cleans up, restarts or logs off when asked, starts the
// program named for after exit and ends with the engine's result.
#include <windows.h>

#include "../launcher/stub_command_line.h"
#include "crc32.h"
#include "engine_file.h"
#include "init_error.h"
#include "inflate_core.h"
#include "shutdown.h"
#include "stub/layout/package_layout.h"
#include "stub_args.h"
#include "stub_platform.h"
#include "stub_state.h"
#include "stub_windows.h"

// The package builder patches the stub's own file size behind the tag.
extern "C" {
extern volatile layout::StubSizeMarker g_stubSizeMarker;
__attribute__((used)) volatile layout::StubSizeMarker g_stubSizeMarker = {
    {layout::kStubSizeTag[0], layout::kStubSizeTag[1], layout::kStubSizeTag[2],
     layout::kStubSizeTag[3], layout::kStubSizeTag[4], layout::kStubSizeTag[5],
     layout::kStubSizeTag[6], layout::kStubSizeTag[7]},
    0};
}

StubContext g_context;
BillboardBitmap g_bitmap;

namespace {

constexpr char kCrcDetail[] = "(CRC)";
// Every start-up failure ends the stub with this code, so that a silent
// setup that failed does not look like success to whatever started it.
constexpr UINT kExitStartFailed = 1;
// The system error of a failed entry allocation, for the "(CRC)" message:
// by the time that is shown, later calls have left other codes behind.
DWORD g_damageError = 0;
constexpr char kEngineMissing[] = "System DLLs corrupt or missing.";

// The command line behind its first token; the launcher's part behind the
// 0x7F is cut off in place. CreateProcess passes at most 32,767 characters.
bounded::BoundedString<32768> g_arguments;
bounded::BoundedString<kPackagePathSize> g_packagePath;
char g_textBlock[kTextBlockSize];
EngineFileName g_engineFile;
char g_runProgram[kRunBufferSize];
char g_runArguments[kRunBufferSize];

// Reads the header field by field into the context. Its bytes count in
// readOffset like the entries behind it: readOffset stays the file position
// of the next byte to be read (the first volume's base is 0).
void ReadPackageHeader(HFILE f) {
  uint8_t reserved;
  _lread(f, &reserved, 1);
  _lread(f, &g_context.headerFlags, 4);
  _lread(f, g_context.gradient, 12);
  _lread(f, &g_context.exitEventOffset, 8);  // and cancelEventOffset
  _lread(f, g_context.entrySizes, 64);
  _lread(f, &g_context.fontCharset, 3);  // point size and text length follow
  _lread(f, g_textBlock, g_context.textLength);
  g_context.readOffset = int32_t(_llseek(f, 0, FILE_CURRENT));
  g_textBlock[kTextBlockSize - 1] = 0;
  g_context.textBlock = g_textBlock;
  if (g_context.headerFlags & layout::HeaderFlags::kShowAtOnce) g_context.showAtOnce = 1;
}

uint32_t Slot(layout::EntrySlot s) { return g_context.entrySizes[s]; }

// Inflates a fixed entry into a new movable block of size + 1 bytes. A
// block that cannot be had leaves the entry unread and marks it damaged.
void InflateToMemory(HFILE f, uint32_t size, uint32_t stored, void** handle, uint8_t** data) {
  *handle = nullptr;
  *data = nullptr;
  HGLOBAL block = size < 0xFFFFFFFFu ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + 1)
                                     : nullptr;
  uint8_t* bytes = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
  if (!bytes) {
    if (!g_context.errorCode) {
      g_context.errorCode = kErrorDamaged;
      g_damageError = GetLastError() ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
    }
    return;
  }
  *handle = block;
  *data = bytes;
  g_context.memoryTarget = bytes;
  InflateEntry(f, 0, static_cast<int32_t>(stored), nullptr);
  g_context.memoryTarget = nullptr;
}

// The bitmap is painted only after this check; a bitmap that fails it is
// damage like a CRC failure and is dropped.
void CheckBitmap() {
  uint32_t size = Slot(layout::kBitmapSizeSlot);
  if (g_context.bitmapData && g_context.errorCode == kErrorNone &&
      CheckBillboardBitmap(g_context.bitmapData, size, &g_bitmap))
    return;
  g_context.bitmapData = nullptr;
  if (!g_context.errorCode) g_context.errorCode = kErrorDamaged;
}

// What the stub tried to open, for the message when the command line
// named no usable package.
const char* g_packageDetail = "";

const char* ParseCommandLine() {
  g_arguments.Assign(launcher::FindUserArguments(GetCommandLineA()));
  StubArguments a;
  uint32_t stubSize = g_stubSizeMarker.stubImageSize;
  ArgsError e = ParseStubArguments(g_arguments.data(), int32_t(0x7FFFFFFF - stubSize),
                                   kPackagePathSize - 1, &a);
  g_context.silent = a.silent;
  g_context.showAtOnce = a.showAtOnce;
  g_context.readOffset = int32_t(stubSize) + a.imageOffset;  // packageStart
  if (a.fromLauncher) {
    const char* user = a.userArgs;
    while (*user) ++user;
    g_packageDetail = user + 1;  // the text behind the marker
  } else {
    g_packageDetail = g_packagePath.c_str();
  }
  if (e == ArgsError::kPathTooLong) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  if (e != ArgsError::kNone) {
    SetLastError(ERROR_BAD_PATHNAME);
    return nullptr;
  }
  if (a.fromLauncher) {
    g_packagePath.Assign(a.packagePath);
  } else {
    DWORD n = GetModuleFileNameA(nullptr, g_packagePath.data(), kPackagePathSize);
    g_packagePath.Adopt();
    if (n == 0 || n >= kPackagePathSize) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return nullptr;
    }
  }
  return a.userArgs;
}

// The end of a run that got as far as the engine file: cleanup, the
// restart or log-off, the program to run after exit, the exit code.
UINT Finish(UINT exitCode, int32_t restartCode) {
  FreeInflateBuffers();
  DeleteFileA(g_engineFile.c_str());
  if (g_context.backgroundPalette) DeleteObject(static_cast<HGDIOBJ>(g_context.backgroundPalette));
  ShutdownAction action = DecideShutdown(restartCode, IsNtFamily());
  if (action != ShutdownAction::kNone) PerformShutdown(action);
  StartRunAfterProgram(g_runProgram, g_runArguments);
  return exitCode;
}

UINT RunStub() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  const char* userArgs = ParseCommandLine();
  if (!userArgs) {
    ShowInitError(g_packageDetail);
    return kExitStartFailed;
  }

  HFILE f = _lopen(g_packagePath.c_str(), OF_READ | OF_SHARE_COMPAT);
  if (f == HFILE_ERROR) {
    ShowInitError(g_packagePath.c_str());
    return kExitStartFailed;
  }
  g_context.packageFile = f;
  BindDecompressor(&g_context);
  InitInflateBuffers();
  g_context.packagePath = g_packagePath.data();
  g_context.hwndBillboard = nullptr;
  _llseek(f, g_context.readOffset, FILE_BEGIN);
  ReadPackageHeader(f);

  g_context.inflateEntry = InflateEntry;
  g_context.crc32 = Crc32;
  g_context.fileWrite = StubFileWrite;

  InflateToMemory(f, Slot(layout::kBitmapSizeSlot), Slot(layout::kBitmapStoredSlot),
                  &g_context.bitmapHandle, &g_context.bitmapData);
  CheckBitmap();
  if (g_context.headerFlags & layout::HeaderFlags::kNoGradient)
    g_context.displayFlags = kDisplayNoGradient;

  if (!RegisterStubClass(instance) || !CreateStubWindows(instance)) return kExitStartFailed;
  g_context.hInstance = instance;
  g_context.gradientRef = g_context.gradient;

  uint32_t expected = Slot(layout::kExpectedLengthSlot);
  if (expected) {
    LONG here = _llseek(f, 0, FILE_CURRENT);
    LONG length = _llseek(f, 0, FILE_END);
    _llseek(f, here, FILE_BEGIN);
    if (static_cast<uint32_t>(length) != expected) {
      SetLastError(0);  // a wrong length has no system error of its own
      ShowInitError(kCrcDetail);
      return kExitStartFailed;
    }
  }

  InflateToMemory(f, Slot(layout::kScriptSizeSlot), Slot(layout::kScriptStoredSlot),
                  &g_context.scriptHandle, &g_context.scriptData);

  MakeEngineTempName(&g_engineFile);
  HFILE engine = _lcreat(g_engineFile.c_str(), 0);
  if (engine != HFILE_ERROR) {
    _lclose(engine);
    engine = _lopen(g_engineFile.c_str(), OF_READWRITE);
  }
  if (engine == HFILE_ERROR) {
    ShowInitError(g_engineFile.c_str());
    return kExitStartFailed;
  }
  InflateEntry(f, engine, static_cast<int32_t>(Slot(layout::kEngineStoredSlot)), nullptr);
  _lclose(engine);

  g_runProgram[0] = 0;
  g_runArguments[0] = 0;
  int32_t restartCode = kRestartNone;

  if (g_context.errorCode) {
    SetLastError(g_damageError);
    ShowInitError(kCrcDetail);
    return Finish(kExitStartFailed, kRestartNone);
  }
  HMODULE module = LoadEngine(g_engineFile.c_str(), &g_context);
  if (!module) {
    ShowInitError(kEngineMissing);
    return Finish(kExitStartFailed, kRestartNone);
  }
  int32_t result =
      g_context.kestMain(&g_context, userArgs, &restartCode, g_runProgram, g_runArguments);
  FreeLibrary(module);
  // The engine writes at most 127 characters into each; never trust that.
  g_runProgram[kRunBufferSize - 1] = 0;
  g_runArguments[kRunBufferSize - 1] = 0;
  return Finish(static_cast<UINT>(result) & 0xFFFF, restartCode);
}

}  // namespace

const char* TextBlockString(int index) {
  const char* p = g_textBlock;
  const char* end = g_textBlock + kTextBlockSize - 1;  // always NUL
  for (int i = 0; i < index && p < end; ++i) {
    while (p < end && *p) ++p;
    if (p < end) ++p;
  }
  return p;
}

extern "C" void WINAPI StubMain() { ExitProcess(RunStub()); }
