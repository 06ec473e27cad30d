// QMDLHELP.DLL: the download helper the package may carry (exports t1 and
// t2). t1 fetches an HTTP address with WinINet on a thread of its own while
// the caller's thread pumps messages, honours the cancel field, advances
// the progress field, and keeps a deadline of its own: WinINet's time-outs
// are set, but a server that accepts and then says nothing can still hold
// a read for minutes, so a transfer that receives nothing for
// kIdleLimitMs is abandoned (its handles closed, a thread that does not
// come back left alone).
#include <windows.h>
#include <wininet.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

constexpr DWORD kStepTimeoutMs = 15000;  // connect, send, receive
constexpr DWORD kIdleLimitMs = 20000;    // no byte received for this long
constexpr DWORD kErrorTextSize = 2048;

// Errors of t1 (negated): HTTP statuses of 400 and above stand for
// themselves.
enum DownloadError : int {
  kErrNoConnection = 12,
  kErrWrite = 13,
  kErrDeadline = 14,
  kErrCancelled = 15,
  kErrBadArguments = 16,
};

struct Transfer {
  // Copies of the caller's texts: an abandoned thread outlives them.
  std::string sourceText, targetText;
  const char* source;
  const char* target;
  HMODULE module;  // held by the thread, so that its code stays loaded
  volatile LONG* progress;
  HINTERNET session, request;
  volatile LONG lastActivity;  // GetTickCount of the last byte or step
  volatile LONG stop;
  volatile LONG refs;  // the caller and the thread; the last one frees it
  int result;
  DWORD status;
  char reason[kErrorTextSize];
};

void Reason(Transfer* t, const char* text) { lstrcpynA(t->reason, text, kErrorTextSize); }

void Release(Transfer* t) {
  if (InterlockedDecrement(&t->refs) == 0) delete t;
}

void FetchSteps(Transfer* t);

DWORD WINAPI Fetch(LPVOID p) {
  Transfer* t = static_cast<Transfer*>(p);
  HMODULE module = t->module;
  FetchSteps(t);
  Release(t);
  if (module) FreeLibraryAndExitThread(module, 0);
  return 0;
}

void FetchSteps(Transfer* t) {
  DWORD ms = kStepTimeoutMs;
  InternetSetOptionA(t->session, INTERNET_OPTION_CONNECT_TIMEOUT, &ms, sizeof ms);
  InternetSetOptionA(t->session, INTERNET_OPTION_SEND_TIMEOUT, &ms, sizeof ms);
  InternetSetOptionA(t->session, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
  HINTERNET r = InternetOpenUrlA(t->session, t->source, nullptr, 0,
                                 INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                     INTERNET_FLAG_NO_UI,
                                 0);
  InterlockedExchange(&t->lastActivity, LONG(GetTickCount()));
  if (!r) {
    t->result = -kErrNoConnection;
    Reason(t, " The server could not be reached.");
    return;
  }
  t->request = r;
  DWORD status = 0, size = sizeof status;
  if (HttpQueryInfoA(r, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
    t->status = status;
  if (status >= 400) {
    t->result = -int(status);
    snprintf(t->reason, kErrorTextSize, " The server answered %lu.", static_cast<unsigned long>(status));
    return;
  }
  HANDLE out = INVALID_HANDLE_VALUE;
  if (t->target) {
    out = CreateFileA(t->target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    if (out == INVALID_HANDLE_VALUE) {
      t->result = -kErrWrite;
      Reason(t, " The target file could not be written.");
      return;
    }
  }
  char buffer[8192];
  t->result = t->target ? 0 : int(status);
  for (;;) {
    // Only what has arrived, so that progress and a stop follow each chunk.
    DWORD available = 0, n = 0;
    if (!InternetQueryDataAvailable(r, &available, 0, 0)) available = 1;
    if (available == 0) available = 1;
    if (available > sizeof buffer) available = sizeof buffer;
    if (t->stop) break;
    if (!InternetReadFile(r, buffer, available, &n)) {
      if (!t->stop) {
        t->result = -kErrNoConnection;
        Reason(t, " The transfer broke off.");
      }
      break;
    }
    if (n == 0) break;
    InterlockedExchange(&t->lastActivity, LONG(GetTickCount()));
    if (out != INVALID_HANDLE_VALUE) {
      DWORD w = 0;
      if (!WriteFile(out, buffer, n, &w, nullptr) || w != n) {
        t->result = -kErrWrite;
        Reason(t, " The target file could not be written.");
        break;
      }
    }
    if (t->progress) InterlockedExchangeAdd(t->progress, LONG(n));
    if (t->stop) break;
  }
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (t->stop && t->target) DeleteFileA(t->target);  // an abandoned transfer leaves nothing
}

void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

}  // namespace

extern "C" __declspec(dllexport) int __stdcall t1(volatile LONG* cancel, const char* source,
                                                  const char* target, HWND window,
                                                  volatile LONG* progress, int expected, int a,
                                                  int b, int c, char* errorText) {
  (void)window;
  (void)expected;
  (void)a;
  (void)b;
  (void)c;
  if (errorText) errorText[0] = '\0';
  if (!source) return 0;  // the end of the run: nothing is kept between calls
  if (!*source) return -kErrBadArguments;
  Transfer* t = new Transfer();
  t->refs = 2;
  t->sourceText = source;
  t->source = t->sourceText.c_str();
  if (target) t->targetText = target;
  t->target = target ? t->targetText.c_str() : nullptr;
  t->progress = progress;
  t->session = InternetOpenA("QMRT Setup", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!t->session) {
    delete t;
    if (errorText) lstrcpynA(errorText, " No network library.", kErrorTextSize);
    return -kErrNoConnection;
  }
  t->lastActivity = LONG(GetTickCount());
  // The thread's own reference: the engine frees the library at the end of
  // the run, while an abandoned read may still return into it.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(&Fetch)), &t->module);
  HANDLE thread = CreateThread(nullptr, 0, Fetch, t, 0, nullptr);
  if (!thread) {
    if (t->module) FreeLibrary(t->module);
    InternetCloseHandle(t->session);
    delete t;
    return -kErrNoConnection;
  }
  int abandon = 0;
  for (;;) {
    DWORD w = MsgWaitForMultipleObjects(1, &thread, FALSE, 50, QS_ALLINPUT);
    if (w == WAIT_OBJECT_0) break;
    Pump();
    if (cancel && *cancel) abandon = kErrCancelled;
    if (GetTickCount() - DWORD(t->lastActivity) > kIdleLimitMs) abandon = kErrDeadline;
    if (abandon) break;
  }
  int result;
  if (abandon) {
    // Closing the handles ends a blocked open or read where the library
    // allows it; a thread that stays blocked is left alone and cleans up
    // (and frees the transfer) when its read returns.
    InterlockedExchange(&t->stop, 1);
    InternetCloseHandle(t->session);
    WaitForSingleObject(thread, 300);
    result = -abandon;
    if (errorText)
      lstrcpynA(errorText, abandon == kErrCancelled ? " The download was cancelled."
                                                    : " The server did not answer in time.",
                kErrorTextSize);
  } else {
    if (t->request) InternetCloseHandle(t->request);
    InternetCloseHandle(t->session);
    result = t->result;
    if (errorText) lstrcpynA(errorText, t->reason, kErrorTextSize);
  }
  CloseHandle(thread);
  Release(t);
  return result;
}

extern "C" __declspec(dllexport) void __stdcall t2(UINT message, WPARAM wParam, LPARAM lParam) {
  (void)message;
  (void)wParam;
  (void)lParam;  // the helper posts no messages of its own
}
