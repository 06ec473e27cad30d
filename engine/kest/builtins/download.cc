/*
 * Runs a download through two functions looked up by name in a helper DLL, which is loaded at the
 * first request and kept in the shared engine state. Each attempt lends the helper the run's
 * cancel flag and progress counter, then judges its result and, if a size is expected, the length
 * of the file on disk. A failure becomes a message text, goes into INSTALL_RESULT and may be
 * offered for another attempt. Window messages are passed on once the second function is known,
 * and shutting down forgets both pointers.
 */
#include "engine/kest/builtins/download.h"

#include <windows.h>

#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/logic/message_style.h"

namespace kest {
namespace {

constexpr UINT_PTR kDownloadTimerId = 1234;
constexpr UINT kDownloadTimerPeriod = 250;
// DownloadFile also uses this as the size of the caller's errorText, so a smaller buffer there
// would be overrun.
constexpr uint32_t kErrorTextSize = 2048;

// The cancel flag and the progress counter are volatile because they are shared with code outside
// this call while it runs.
typedef int32_t(__stdcall* DownloadFn)(volatile int32_t* cancel, const char* source,
                                       const char* target, HWND window,
                                       volatile int32_t* progress, int32_t expectedSize,
                                       int32_t a, int32_t b, int32_t c, char* errorText);

typedef void(__stdcall* MessageFn)(uint32_t message, uintptr_t wParam, intptr_t lParam);

DownloadFn g_t1 = nullptr;
MessageFn g_t2 = nullptr;

// A module that is already loaded is not loaded again, even if t1 was not found in it. A missing
// t2 does not count as a failure, as ForwardDownloadMessage tests for it.
bool LoadHelper() {
  if (g_t1) return true;
  SupportFile& helper = g.downloadHelper;
  if (!helper.module && !helper.path.empty()) helper.module = LoadLibraryA(helper.path.c_str());
  if (!helper.module) return false;
  g_t1 = reinterpret_cast<DownloadFn>(reinterpret_cast<void*>(GetProcAddress(helper.module, "t1")));
  g_t2 = reinterpret_cast<MessageFn>(reinterpret_cast<void*>(GetProcAddress(helper.module, "t2")));
  return g_t1 != nullptr;
}

// Message 15 with its number, then the reason.
void FailureText(int32_t number, const char* reason, contract::BoundedString<1024>* out) {
  out->Clear();
  const char* text = StandardMessage(15, "Download error %d.");
  const char* at = nullptr;
  for (const char* p = text; *p; ++p)
    if (p[0] == '%' && (p[1] == 'd' || p[1] == 'i')) {
      at = p;
      break;
    }
  // The number replaces the first placeholder alone: "Download error %d." with 5 gives "Download
  // error 5.". A text without one is used as it stands, without the number.
  if (at) {
    out->AppendN(text, uint32_t(at - text));
    out->AppendSigned(number);
    out->Append(at + 2);
  } else {
    out->Append(text);
  }
  out->Append(reason);
}

// Shows the failure with Abort and Retry; true for Retry.
bool AskRetry(const char* text) {
  return ShowMessage(nullptr, text, StandardMessage(kMsgInstallTitle, "Install"),
                     kStyleAbortRetry) == kResultSecond;
}

}  // namespace

int32_t DownloadFile(const char* source, const char* target, int32_t expectedSize, int32_t a,
                     int32_t b, int32_t c, char* errorText) {
  // A Retry comes back here with an empty reason and starts the whole download again; every other
  // path returns.
  for (;;) {
    if (!LoadHelper()) return kNoDownloadHelper;
    char reason[kErrorTextSize] = "";
    StubContext& ctx = Ctx();
    HWND window = g.hwndMain;
    if (window) SetTimer(window, kDownloadTimerId, kDownloadTimerPeriod, nullptr);
    int32_t r = g_t1(&ctx.cancelRequested, source, target, window, &ctx.progressBytes,
                     expectedSize, a, b, c, reason);
    if (window) KillTimer(window, kDownloadTimerId);
    // The helper filled this buffer, so the last byte is set to end the text before it is copied
    // or appended.
    reason[kErrorTextSize - 1] = '\0';
    if (errorText) lstrcpynA(errorText, reason, kErrorTextSize);
    // The query form hands back the raw result, negative or not, without a message and without
    // touching INSTALL_RESULT.
    if (!target) return r;
    contract::BoundedString<1024> text;
    if (r < 0) {
      // Failures arrive as negative numbers and are shown as positive ones: -5 is reported as 5.
      FailureText(-r, reason, &text);
      seam::SetVariable("INSTALL_RESULT", text.c_str());
      // f34 passes -1 - flags, so flags 0 and 2 arrive as -1 and -3 and stay quiet, while flags 1
      // gives -2 and goes on to ask.
      if (expectedSize == -1 || expectedSize == -3) return kDownloadFailed;
      if (AskRetry(text.c_str())) continue;
      return kDownloadFailed;
    }
    if (expectedSize < 1) return 0;
    // A target that cannot be opened after a reported success holds nothing
    // of the expected size: incomplete, like a short one.
    LARGE_INTEGER size = {};
    HANDLE h = CreateFileA(target, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      if (!GetFileSizeEx(h, &size)) size.QuadPart = 0;
      CloseHandle(h);
    }
    // A longer file passes as well; the expected size is a lower bound.
    if (size.QuadPart >= expectedSize) return 0;
    FailureText(0, " File not completely downloaded.", &text);
    seam::SetVariable("INSTALL_RESULT", text.c_str());
    if (AskRetry(text.c_str())) continue;
    return kDownloadFailed;
  }
}

void ForwardDownloadMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (g_t2) g_t2(message, wParam, lParam);
}

void ShutDownloadHelper() {
  // The pointers are cleared after this call, so that later window messages no longer reach the
  // helper.
  if (g_t1) g_t1(nullptr, nullptr, nullptr, g.hwndMain, nullptr, 0, 0, 0, 0, nullptr);
  g_t1 = nullptr;
  g_t2 = nullptr;
}

}  // namespace kest

// The stub forwards the background window's messages 0x401 and 0x402 here;
// they belong to the download helper once it is loaded.
extern "C" void __stdcall HandleFtp(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  kest::ForwardDownloadMessage(message, wParam, lParam);
}
