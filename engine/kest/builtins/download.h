// The engine's download routine over the optional download helper DLL
// (exports "t1" and "t2"), which the package carries as a support file.
// The Install File record fetches URL sources and web pieces through it.
#ifndef ENGINE_KEST_BUILTINS_DOWNLOAD_H_
#define ENGINE_KEST_BUILTINS_DOWNLOAD_H_

#include <stdint.h>

namespace kest {

// No download helper: the package carries none, or it cannot be loaded.
constexpr int32_t kNoDownloadHelper = -11;
constexpr int32_t kDownloadFailed = 2;

// Fetches source into target (null: the query form) through the helper's
// t1, with the window timer 1234 running so that the progress display
// stays current. expectedSize >= 1: a shorter file is a failure; -1 and -3
// report a failure only in INSTALL_RESULT, other values also show it with
// Abort and Retry (Retry starts again). errorText (2,048 bytes, may be
// null) receives the helper's reason. Results: 0 success; 2 failure after
// the messages; with no target, the helper's own result (-11 without one).
int32_t DownloadFile(const char* source, const char* target, int32_t expectedSize, int32_t a,
                     int32_t b, int32_t c, char* errorText);

// Hands a window message to the helper's t2; nothing before it is loaded.
void ForwardDownloadMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
// The end of the run: t1 called with the background window and every other
// argument 0, so the helper can shut down before it is unloaded.
void ShutDownloadHelper();

}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_DOWNLOAD_H_
