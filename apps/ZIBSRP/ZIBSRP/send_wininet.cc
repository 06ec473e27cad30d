#include <windows.h>
#include <wininet.h>

#include "apps/ZIBSRP/ZIBSRP/srp_log.h"
#include "apps/ZIBSRP/ZIBSRP/transports.h"

namespace zibsrp {
namespace {

using InternetOpenFn = HINTERNET(WINAPI*)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
using InternetOpenUrlFn = HINTERNET(WINAPI*)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
using InternetCloseHandleFn = BOOL(WINAPI*)(HINTERNET);
using InternetSetOptionFn = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, DWORD);
using InternetSetStatusCallbackFn = INTERNET_STATUS_CALLBACK(WINAPI*)(HINTERNET,
                                                                      INTERNET_STATUS_CALLBACK);

template <typename T>
T Proc(HMODULE m, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// A report must reach the server each time: never answered from the cache.
constexpr DWORD kUrlFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;

// The URL open runs on a thread of its own, because the library's timeout
// options are not honoured everywhere (Wine ignores them and waits for
// minutes on a server that accepts and never answers). The main thread
// waits for it until the report's deadline.
struct OpenUrlCall {
  InternetOpenUrlFn openUrl;
  InternetCloseHandleFn close;
  HINTERNET inet;
  Url url;
  volatile LONG sent;
  volatile LONG requestOut;  // the library told us the request was sent
};

// The library's progress: once the request is on its way, the server has
// the report even if its answer never comes.
void CALLBACK OnStatus(HINTERNET, DWORD_PTR, DWORD status, LPVOID, DWORD);

// Any nonzero context turns the status callback on for the request.
constexpr DWORD_PTR kStatusContext = 1;

DWORD WINAPI OpenUrlThread(void* arg) {
  OpenUrlCall* call = static_cast<OpenUrlCall*>(arg);
  HINTERNET request =
      call->openUrl(call->inet, call->url.c_str(), nullptr, 0, kUrlFlags, kStatusContext);
  if (request != nullptr) {
    InterlockedExchange(&call->sent, 1);
    call->close(request);
  }
  return 0;
}

// One report per process: an abandoned call keeps this until the process ends.
OpenUrlCall g_call;

void CALLBACK OnStatus(HINTERNET, DWORD_PTR, DWORD status, LPVOID, DWORD) {
  if (status == INTERNET_STATUS_SENDING_REQUEST || status == INTERNET_STATUS_REQUEST_SENT)
    InterlockedExchange(&g_call.requestOut, 1);
}

}  // namespace

WinInetOutcome SendReportWinInet(const char* baseUrl, const ReportFields& f, DWORD timeoutMs) {
  const WinInetOutcome kNotSent = WinInetOutcome::kNotSent;
  if (*baseUrl == '\0' || *f.guid == '\0' || *f.guidCrc == '\0' || f.timeT == 0) return kNotSent;
  OpenUrlCall& call = g_call;
  if (BuildReportUrl(baseUrl, f, &call.url) == kTooLong) return kNotSent;

  HMODULE lib = LoadLibraryA("wininet.dll");
  if (lib == nullptr) {
    SrpLog("Wininet library is not available, trying Winsock");
    return kNotSent;
  }
  auto open = Proc<InternetOpenFn>(lib, "InternetOpenA");
  auto setOption = Proc<InternetSetOptionFn>(lib, "InternetSetOptionA");
  call.openUrl = Proc<InternetOpenUrlFn>(lib, "InternetOpenUrlA");
  call.close = Proc<InternetCloseHandleFn>(lib, "InternetCloseHandle");
  auto setCallback = Proc<InternetSetStatusCallbackFn>(lib, "InternetSetStatusCallbackA");
  call.sent = 0;
  call.requestOut = 0;
  if (open == nullptr || call.openUrl == nullptr || call.close == nullptr) {
    FreeLibrary(lib);
    return kNotSent;
  }
  call.inet =
      open("Microsoft Internet Explorer", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (call.inet == nullptr) {
    FreeLibrary(lib);
    return kNotSent;
  }
  if (setCallback != nullptr) setCallback(call.inet, OnStatus);
  if (setOption != nullptr) {
    static const DWORD kOptions[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                                     INTERNET_OPTION_RECEIVE_TIMEOUT};
    for (DWORD option : kOptions) {
      DWORD ms = timeoutMs;
      setOption(call.inet, option, &ms, sizeof ms);
    }
  }
  HANDLE thread = CreateThread(nullptr, 0, &OpenUrlThread, &call, 0, nullptr);
  if (thread == nullptr) {
    call.close(call.inet);
    FreeLibrary(lib);
    return kNotSent;
  }
  if (WaitForSingleObject(thread, timeoutMs) != WAIT_OBJECT_0) {
    // Still blocked inside the library: leave the thread, its handle and
    // the library alone (freeing them under it could crash it); the process
    // ends soon and takes them along.
    CloseHandle(thread);
    if (call.requestOut) {
      SrpLog("Wininet : the server did not answer in time");
      return WinInetOutcome::kNoAnswer;
    }
    return kNotSent;
  }
  CloseHandle(thread);
  call.close(call.inet);
  FreeLibrary(lib);
  if (call.sent) return WinInetOutcome::kSent;
  return call.requestOut ? WinInetOutcome::kNoAnswer : kNotSent;
}

}  // namespace zibsrp
