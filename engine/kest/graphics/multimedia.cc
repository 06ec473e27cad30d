/*
 * Plays or stops the sound or video that a Play Multimedia record names. The record is decoded and
 * its path expanded, then the flags choose between PlaySoundA and a video window stored in the
 * stub context. Both system libraries are looked up at run time, and a missing one leaves the
 * record without effect. g_media keeps the video function and whether a sound was started until
 * ReleaseMultimedia resets it.
 */
#include "engine/kest/graphics/multimedia.h"

#include <mmsystem.h>

#include "engine/core/interpreter.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/system/system_library.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace graphics {
namespace {

constexpr UINT kMciPlay = 0x0806;
constexpr UINT kMciWndGetDeviceId = WM_USER + 100;

typedef HWND(__cdecl* MciWndCreateFn)(HWND, HINSTANCE, DWORD, LPCSTR);

struct MediaState {
  HMODULE video = nullptr;   // MSVFW32.DLL, loaded once and kept
  // Remembers a failed lookup, so later videos do not try to load the library again.
  bool videoMissing = false;  // the library or its function is not there
  MciWndCreateFn create = nullptr;
  bool soundStarted = false;
};
MediaState g_media;

typedef BOOL(WINAPI* PlaySoundFn)(LPCSTR, HMODULE, DWORD);

// PlaySoundA of WINMM.DLL, loaded with the first sound; FALSE without it.
BOOL PlaySoundFile(LPCSTR file, DWORD mode) {
  PlaySoundFn play = SystemFunction<PlaySoundFn>("WINMM.DLL", "PlaySoundA");
  return play ? play(file, nullptr, mode) : FALSE;
}

// Stops whatever sound plays; none can before the library is loaded.
void StopSound() {
  // Asks for the module without loading it, so stopping silence does not bring in WINMM.
  if (!GetModuleHandleA("WINMM.DLL")) return;
  PlaySoundFile(nullptr, 0);
}

void CloseVideo() {
  if (!g.ctx) return;
  HWND w = static_cast<HWND>(g.ctx->videoWindow);
  // Cleared before the window is destroyed, so code reached by the messages of DestroyWindow no
  // longer finds it in the context.
  g.ctx->videoWindow = nullptr;
  // The window may be gone already, closed when its video ended.
  if (w && IsWindow(w)) DestroyWindow(w);
}

bool LoadVideoLibrary() {
  if (g_media.create) return true;
  if (g_media.videoMissing) return false;
  g_media.video = LoadLibraryA("MSVFW32.DLL");
  FARPROC p = g_media.video ? GetProcAddress(g_media.video, "MCIWndCreateA") : nullptr;
  // The library can be loaded and still lack the function; its handle then stays in g_media for
  // ReleaseMultimedia to free.
  if (!p) {
    g_media.videoMissing = true;
    return false;
  }
  g_media.create = reinterpret_cast<MciWndCreateFn>(reinterpret_cast<void*>(p));
  return true;
}

void PlayVideo(uint8_t flags, int16_t x, int16_t y, const char* file) {
  StubContext& c = Ctx();
  HWND parent = static_cast<HWND>(c.hwndMain);
  // The old video goes first, so it is closed even when the new one cannot be opened.
  CloseVideo();
  if (!LoadVideoLibrary()) return;
  HWND w = g_media.create(parent, static_cast<HINSTANCE>(c.hInstance), kVideoStyle, file);
  if (!w) return;
  // A window without a device (a missing or unreadable file) is closed.
  if (!SendMessageA(w, kMciWndGetDeviceId, 0, 0)) {
    DestroyWindow(w);
    return;
  }
  RECT r = {};
  GetClientRect(parent, &r);
  // The record counts in a 640 x 480 space: x 64 on a client area 960 wide becomes 96.
  SetWindowPos(w, nullptr, x * r.right / 640, y * r.bottom / 480, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Stored before play starts, because CloseVideo finds the window through this field if play
  // fails.
  c.videoWindow = w;
  if (flags & kMediaRepeat)
    c.displayFlags |= kDisplayLoopVideo;
  else
    c.displayFlags &= ~uint32_t(kDisplayLoopVideo);
  if (SendMessageA(w, kMciPlay, 0, 0) != 0) CloseVideo();
}

}  // namespace

void PlayMultimedia(uint8_t flags, int16_t x, int16_t y, const char* file) {
  if (!g.ctx) return;
  if (!*file) {
    if (flags & kMediaVideo) {
      CloseVideo();
    } else {
      StopSound();
      g_media.soundStarted = false;
    }
    return;
  }
  if (flags & kMediaVideo) {
    PlayVideo(flags, x, y, file);
    return;
  }
  DWORD mode = SND_ASYNC | SND_NODEFAULT | SND_FILENAME | ((flags & kMediaRepeat) ? SND_LOOP : 0);
  g_media.soundStarted = PlaySoundFile(file, mode) != FALSE;
}

int PlayMultimediaRecord() {
  const uint8_t* r = engine::g_ip;
  uint8_t flags = r[1];
  int16_t x = int16_t(layout::ReadU16(r + 2)), y = int16_t(layout::ReadU16(r + 4));
  char expanded[256], shortPath[256];
  engine::ExpandVariables(expanded, reinterpret_cast<const char*>(r + 6), sizeof expanded);
  const char* file = expanded;
  // The call returns 0 on failure and the needed size when the buffer is too small; in both cases
  // the expanded path is used.
  DWORD n = *expanded ? GetShortPathNameA(expanded, shortPath, sizeof shortPath) : 0;
  if (n > 0 && n < sizeof shortPath) file = shortPath;
  PlayMultimedia(flags, x, y, file);
  return engine::kContinue;
}

bool SoundPlaying() { return g_media.soundStarted; }

void ReleaseMultimedia() {
  // The window has to go before FreeLibrary, since its window procedure lives in that library.
  CloseVideo();
  if (g_media.soundStarted) StopSound();
  g_media.soundStarted = false;
  if (g_media.video) FreeLibrary(g_media.video);
  g_media = MediaState();
}

}  // namespace graphics
}  // namespace kest
