// A stand-in for the script engine KEST0001.DLL: exports the six entry
// points that the stub looks up, records what KestMain received in the file
// named by QM_STANDIN_LOG (one "key=value" line each) and returns what the
// test asks for:
//   QM_STANDIN_RESULT     KestMain's result (default 0)
//   QM_STANDIN_RESTART    the restart code (default 1)
//   QM_STANDIN_RUN        runProgram; QM_STANDIN_RUNARGS runArguments
//   QM_STANDIN_NEXT       "stored,size" of the entry behind the engine,
//                         inflated through the context into memory
//   QM_STANDIN_PUMP_MS    pump messages that long before ending, and record
//                         when the billboard's time was up
// Like the real engine it destroys the stub's windows, drains the queue and
// closes the package file before it returns.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "stub/stub_context.h"

extern "C" {
// Declared ahead of Run, which compares these addresses with the pointers in the context; the
// definitions stand at the end.
__declspec(dllexport) void WINAPI UpdateScreen(int32_t);
__declspec(dllexport) uint32_t WINAPI FileWrite(int32_t h, const void* b, uint32_t n);
}

namespace {

// Raised by the exports below and read by Run, which logs the rise over one inflateEntry call and
// the DisplayGraphics total.
int g_updateScreenCalls = 0;
int g_displayGraphicsCalls = 0;

// Returns an empty string both for an unset variable and for one that doesn't fit.
// GetEnvironmentVariableA then reports the size it needs, which is at least sizeof buf, so the
// upper bound on n keeps a buffer without a valid value from being read. The longest value that
// passes has 1023 characters.
std::string Env(const char* name) {
  char buf[1024];
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string();
}

// Base 0 lets a test write "0x42" as well as "66". The fallback applies to an unset or empty
// variable; text that is no number gives 0.
int EnvInt(const char* name, int fallback) {
  std::string v = Env(name);
  return v.empty() ? fallback : int(strtol(v.c_str(), nullptr, 0));
}

// Writes at most 128 bytes, the terminator included, and cuts longer text, so the caller's buffer
// must hold that many.
void Copy127(char* out, const std::string& s) {
  size_t n = s.size() < 127 ? s.size() : 127;
  memcpy(out, s.data(), n);
  out[n] = 0;
}

// Handles what is queued now and returns without waiting, so Run can call it inside a timed loop.
void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Gathers the log in memory and writes it near the end, after the windows and the package file are
// gone. The state that the stub handed over is recorded first, because the later steps change the
// context.
int32_t Run(StubContext* c, const char* args, int32_t* restartCode, char* runProgram,
            char* runArguments) {
  std::string log;
  char line[1200];
  auto put = [&](const char* key, const std::string& value) {
    log += key;
    log += "=";
    log += value;
    log += "\n";
  };
  auto num = [&](const char* key, long long v) { put(key, std::to_string(v)); };
  auto hex = [&](const char* key, uint32_t v) {
    snprintf(line, sizeof line, "%08X", v);
    put(key, line);
  };

  put("args", args);
  num("silent", c->silent);
  num("showAtOnce", c->showAtOnce);
  num("hasMain", c->hwndMain != nullptr);
  num("hasBillboard", c->hwndBillboard != nullptr);
  num("mainVisible", c->hwndMain && IsWindowVisible(static_cast<HWND>(c->hwndMain)));
  num("billboardPending", c->billboardPending);
  num("hasInstance", c->hInstance != nullptr);
  put("packagePath", c->packagePath ? c->packagePath : "");
  num("readOffset", c->readOffset);
  // A seek by 0 from the current position moves nothing and returns the position, so a test can
  // compare it with readOffset.
  num("filePosition", _llseek(static_cast<HFILE>(c->packageFile), 0, FILE_CURRENT));
  num("errorCode", c->errorCode);
  num("cancelRequested", c->cancelRequested);
  hex("headerFlags", c->headerFlags);
  num("displayFlags", c->displayFlags);
  num("clientWidth", c->clientWidth);
  num("clientHeight", c->clientHeight);
  num("scriptSize", c->entrySizes[0]);
  num("cancelEventOffset", c->cancelEventOffset);
  num("gradientRefOk", c->gradientRef == c->gradient);
  num("hasPalette", c->backgroundPalette != nullptr);
  c->crc32(nullptr, 0);
  hex("scriptCrc", c->scriptData ? c->crc32(c->scriptData, c->entrySizes[0]) : 0);
  c->crc32(nullptr, 0);
  hex("bitmapCrc", c->bitmapData ? c->crc32(c->bitmapData, c->entrySizes[15]) : 0);
  num("fileWriteIsEngine", c->fileWrite == FileWrite);
  num("updateScreenIsEngine", c->updateScreen == UpdateScreen);
  num("restartCodeIn", *restartCode);
  num("runBuffersEmpty", runProgram[0] == 0 && runArguments[0] == 0);
  char self[MAX_PATH];
  HMODULE me = nullptr;
  // Looking the module up by an address inside Run names this library rather than the process's
  // executable. The reference count stays unchanged, so no FreeLibrary has to follow.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&Run), &me);
  GetModuleFileNameA(me, self, sizeof self);
  put("engineFile", self);

  std::string next = Env("QM_STANDIN_NEXT");
  if (!next.empty()) {
    // strtoul stops at the comma: "1200,5000" gives 1200 stored bytes and a size of 5000. Without
    // a comma find returns npos, npos + 1 wraps to 0, and both numbers are read from the same
    // text.
    uint32_t stored = strtoul(next.c_str(), nullptr, 0);
    uint32_t size = strtoul(next.substr(next.find(',') + 1).c_str(), nullptr, 0);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size + 1);
    uint8_t* bytes = static_cast<uint8_t*>(GlobalLock(block));
    // With a memory target set the entry is inflated into the block. The target moves on with the
    // output, so its distance from bytes is logged as the length, and it must be cleared before
    // the block is freed.
    c->memoryTarget = bytes;
    int before = g_updateScreenCalls;
    uint32_t storedCrc = 0;
    int32_t r = c->inflateEntry(c->packageFile, -1, int32_t(stored), &storedCrc);
    num("nextResult", r);
    num("nextLength", c->memoryTarget - bytes);
    c->memoryTarget = nullptr;
    num("nextError", c->errorCode);
    num("nextUpdateScreens", g_updateScreenCalls - before);
    c->crc32(nullptr, 0);
    hex("nextCrc", c->crc32(bytes, size));
    hex("nextStoredCrc", storedCrc);
    GlobalUnlock(block);
    GlobalFree(block);
  }

  int pumpMs = EnvInt("QM_STANDIN_PUMP_MS", 0);
  if (pumpMs > 0) {
    DWORD start = GetTickCount();
    long billboardMs = -1;
    // The unsigned difference stays right when the tick count wraps.
    while (GetTickCount() - start < DWORD(pumpMs)) {
      Pump();
      // Taken once, at the first pass that finds the billboard no longer pending. If that doesn't
      // happen within the time, billboardDoneMs is logged as -1.
      if (billboardMs < 0 && c->billboardPending == 0) {
        billboardMs = long(GetTickCount() - start);
        // The absolute tick lets the test measure from its own GetTickCount reading, since the
        // count is system-wide; billboardDoneMs counts from the start of this loop.
        num("billboardDoneTick", GetTickCount());
      }
      Sleep(10);
    }
    num("billboardDoneMs", billboardMs);
    num("displayGraphicsCalls", g_displayGraphicsCalls);
  }

  // The end of a run: the engine destroys the windows and closes the file.
  if (c->hwndBillboard) DestroyWindow(static_cast<HWND>(c->hwndBillboard));
  // Cleared so that the context holds no handle of a destroyed window. The pump after both
  // DestroyWindow calls handles messages that are still queued.
  c->hwndBillboard = nullptr;
  if (c->hwndMain) DestroyWindow(static_cast<HWND>(c->hwndMain));
  Pump();
  _lclose(static_cast<HFILE>(c->packageFile));
  c->packageFile = -1;

  std::string path = Env("QM_STANDIN_LOG");
  // Without a log name the run leaves no record, but the results below are still returned.
  if (!path.empty()) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written;
    WriteFile(f, log.data(), DWORD(log.size()), &written, nullptr);
    CloseHandle(f);
  }
  *restartCode = EnvInt("QM_STANDIN_RESTART", 1);
  Copy127(runProgram, Env("QM_STANDIN_RUN"));
  Copy127(runArguments, Env("QM_STANDIN_RUNARGS"));
  return EnvInt("QM_STANDIN_RESULT", 0);
}

}  // namespace

extern "C" {

#ifndef QM_STANDIN_NO_MAIN
// Left out when QM_STANDIN_NO_MAIN is defined, which gives a library that lacks this entry point.
// The catch keeps C++ exceptions from crossing the exported call and turns them into result 1.
__declspec(dllexport) int32_t WINAPI KestMain(StubContext* c, const char* args,
                                              int32_t* restartCode, char* runProgram,
                                              char* runArguments) {
  try {
    return Run(c, args, restartCode, runProgram, runArguments);
  } catch (...) {
    return 1;
  }
}
#endif

__declspec(dllexport) void WINAPI UpdateScreen(int32_t) { ++g_updateScreenCalls; }
__declspec(dllexport) void WINAPI DisplayGraphics(void*, void*) { ++g_displayGraphicsCalls; }
__declspec(dllexport) int32_t WINAPI DiskPrompt(int32_t, int32_t) { return 1; }
// _lwrite reports failure as HFILE_ERROR; the caller gets 0 bytes written instead of a huge
// unsigned count.
__declspec(dllexport) uint32_t WINAPI FileWrite(int32_t h, const void* b, uint32_t n) {
  UINT w = _lwrite(static_cast<HFILE>(h), static_cast<LPCCH>(b), n);
  return w == UINT(HFILE_ERROR) ? 0 : w;
}
// Does nothing; it exists so that the lookup of its name succeeds.
__declspec(dllexport) void WINAPI HandleFtp(uint32_t, uintptr_t, intptr_t) {}

}  // extern "C"
