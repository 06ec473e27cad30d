// The client stand-in: holds the client's named mutex (so the setup's
// running-client check finds it), records its start and shows a window
// until it is closed or QM_CLIENT_SECONDS (default 30) have passed.
#include <stdlib.h>

#include "standin_record.h"

static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE prev, LPSTR cmdLine, int show) {
  (void)prev;
  HANDLE mutex = CreateMutexA(NULL, FALSE, "Quillford Zib Mutex");
  char self[MAX_PATH + 300];
  ModuleName(NULL, self, MAX_PATH);
  lstrcatA(self, " ");
  lstrcpynA(self + lstrlenA(self), cmdLine, 280);
  RecordLine("start", self);

  char seconds[16];
  DWORD n = GetEnvironmentVariableA("QM_CLIENT_SECONDS", seconds, sizeof(seconds));
  UINT lifetime = (n > 0 && n < sizeof(seconds)) ? (UINT)atoi(seconds) : 30;

  WNDCLASSA wc = {0};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.lpszClassName = "QmZibStandIn";
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowA("QmZibStandIn", "Zib", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            240, 120, NULL, NULL, instance, NULL);
  ShowWindow(hwnd, show);
  SetTimer(hwnd, 1, lifetime * 1000u, NULL);
  MSG msg;
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == hwnd) {
      DestroyWindow(hwnd);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  RecordLine("end", self);
  if (mutex) CloseHandle(mutex);
  return 0;
}
