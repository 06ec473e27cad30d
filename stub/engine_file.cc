/*
 * Picks the path for the engine's temporary copy, then loads the library from a path and spreads
 * its exports over the stub context and the decompressor. A name from GetTempFileNameA already
 * exists as an empty file; the fallback name is not created here.
 */
#include "engine_file.h"

#include "engine_exports.h"
#include "inflate_core.h"

namespace {

constexpr char kFallbackName[] = "C:\\~QMC1034.TMP";

// The system fills whole MAX_PATH buffers; the name is then copied, bounded.
char g_directory[MAX_PATH + 1];
char g_tempName[MAX_PATH + 1];

template <typename T>
T Lookup(HMODULE module, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

void MakeEngineTempName(EngineFileName* name) {
  DWORD n = GetTempPathA(MAX_PATH, g_directory);
  // A result of MAX_PATH or more is the size needed, not a length, so the buffer holds no usable
  // path.
  if (n == 0 || n >= MAX_PATH) {
    n = GetWindowsDirectoryA(g_directory, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) g_directory[0] = 0;
  }
  if (g_directory[0] && GetTempFileNameA(g_directory, "QMC", 0, g_tempName)) {
    g_tempName[MAX_PATH] = 0;
    if (name->Assign(g_tempName)) return;
    DeleteFileA(g_tempName);  // made, but too long to keep
  }
  name->Assign(kFallbackName);
}

HMODULE LoadEngine(const char* path, StubContext* context) {
  HMODULE engine = LoadLibraryA(path);
  if (!engine) return nullptr;
  context->kestMain = Lookup<KestMainFn>(engine, QM_EXPORT_KEST_MAIN);
  context->updateScreen = Lookup<UpdateScreenFn>(engine, QM_EXPORT_UPDATE_SCREEN);
  context->displayGraphics = Lookup<DisplayGraphicsFn>(engine, QM_EXPORT_DISPLAY_GRAPHICS);
  // The decompressor itself calls DiskPrompt when a read fails, so the pointer goes there and not
  // into the context.
  SetDiskPrompt(Lookup<DiskPromptFn>(engine, QM_EXPORT_DISK_PROMPT));
  if (FileWriteFn write = Lookup<FileWriteFn>(engine, QM_EXPORT_FILE_WRITE))
    context->fileWrite = write;
  context->handleFtp = Lookup<HandleFtpFn>(engine, QM_EXPORT_HANDLE_FTP);
  if (!context->kestMain) {
    FreeLibrary(engine);
    return nullptr;
  }
  return engine;
}
