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
// waits for connect, send and receive, one step timeout each.
struct OpenUrlCall {
  InternetOpenUrlFn openUrl;
  InternetCloseHandleFn close;
  HINTERNET inet;
  Url url;
  volatile LONG sent;
};

DWORD WINAPI OpenUrlThread(void* arg) {
  OpenUrlCall* call = static_cast<OpenUrlCall*>(arg);
  HINTERNET request = call->openUrl(call->inet, call->url.c_str(), nullptr, 0, kUrlFlags, 0);
  if (request != nullptr) {
    InterlockedExchange(&call->sent, 1);
    call->close(request);
  }
  return 0;
}

// One report per process: an abandoned call keeps this until the process ends.
OpenUrlCall g_call;

}  // namespace

bool SendReportWinInet(const char* baseUrl, const ReportFields& f, DWORD timeoutMs) {
  if (*baseUrl == '\0' || *f.guid == '\0' || *f.guidCrc == '\0' || f.timeT == 0) return false;
  OpenUrlCall& call = g_call;
  if (BuildReportUrl(baseUrl, f, &call.url) == kTooLong) return false;

  HMODULE lib = LoadLibraryA("wininet.dll");
  if (lib == nullptr) {
    SrpLog("Wininet library is not available, trying Winsock");
    return false;
  }
  auto open = Proc<InternetOpenFn>(lib, "InternetOpenA");
  auto setOption = Proc<InternetSetOptionFn>(lib, "InternetSetOptionA");
  call.openUrl = Proc<InternetOpenUrlFn>(lib, "InternetOpenUrlA");
  call.close = Proc<InternetCloseHandleFn>(lib, "InternetCloseHandle");
  call.sent = 0;
  if (open == nullptr || call.openUrl == nullptr || call.close == nullptr) {
    FreeLibrary(lib);
    return false;
  }
  call.inet =
      open("Microsoft Internet Explorer", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (call.inet == nullptr) {
    FreeLibrary(lib);
    return false;
  }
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
    return false;
  }
  if (WaitForSingleObject(thread, 3 * timeoutMs) != WAIT_OBJECT_0) {
    // Still blocked inside the library: leave the thread, its handle and
    // the library alone (freeing them under it could crash it); the process
    // ends soon and takes them along.
    CloseHandle(thread);
    return false;
  }
  CloseHandle(thread);
  call.close(call.inet);
  FreeLibrary(lib);
  return call.sent != 0;
}

}  // namespace zibsrp
