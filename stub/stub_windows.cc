#include "stub_windows.h"

#include "stub/layout/package_layout.h"
#include "stub_paint.h"
#include "stub_state.h"

namespace {

constexpr char kClassName[] = "QMRTInstall";
constexpr WORD kIconId = 108;
constexpr UINT kVideoModeNotify = 0x4C8;  // the video window's mode changed
constexpr LPARAM kVideoModeStopped = 0x20D;
constexpr UINT kVideoPlay = 0x806;
constexpr UINT kVideoSeek = 0x807;
constexpr LPARAM kVideoStart = -1;

HWND Main() { return static_cast<HWND>(g_context.hwndMain); }
HWND Billboard() { return static_cast<HWND>(g_context.hwndBillboard); }

void PlaceBackground(int mode) {
  HWND w = Main();
  int width = g_context.clientWidth;
  int height = g_context.clientHeight;
  if (g_context.silent) {
    SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOZORDER);
    return;
  }
  switch (mode) {
    case layout::kBackgroundScreenMaximized:
      // The screen's size also when shown maximized: it is the restored
      // size, and some systems size a maximized popup from it.
      SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
      if (g_context.showAtOnce) ShowWindow(w, SW_SHOWMAXIMIZED);
      break;
    case layout::kBackgroundThreeQuarters:
      SetWindowPos(w, nullptr, 0, 0, width, height * 3 / 4, SWP_NOZORDER);
      if (g_context.showAtOnce) ShowWindow(w, SW_SHOWNORMAL);
      break;
    case layout::kBackgroundHidden:
      SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOZORDER);
      break;
    default:  // left as created
      break;
  }
}

void CreateBillboard(HINSTANCE instance) {
  // A bitmap that failed its check is gone: there is nothing to show.
  if (!g_context.bitmapData) return;
  CreateBillboardPalette();
  HWND b = CreateWindowExA(0, kClassName, TextBlockString(1), WS_POPUP | WS_VISIBLE,
                           CW_USEDEFAULT, 100, CW_USEDEFAULT, 100, nullptr, nullptr, instance,
                           nullptr);
  g_context.hwndBillboard = b;
  if (!b) return;
  int w = g_bitmap.width;
  int h = g_bitmap.height;
  SetWindowPos(b, nullptr, (g_context.clientWidth - w) / 2, (g_context.clientHeight - h) / 2, w,
               h, SWP_NOZORDER);
  UpdateWindow(b);
  g_context.billboardPending = 1;
  SetTimer(b, kStubTimerId, kBillboardMilliseconds, nullptr);
}

}  // namespace

ATOM RegisterStubClass(HINSTANCE instance) {
  WNDCLASSA wc;
  wc.style = 0;
  wc.lpfnWndProc = MainWndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconId));
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = kClassName;
  return RegisterClassA(&wc);
}

int CreateStubWindows(HINSTANCE instance) {
  DWORD style = (g_context.headerFlags & layout::HeaderFlags::kCaptionedBackground)
                    ? (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX)
                    : (WS_POPUP | WS_THICKFRAME);
  HWND main = CreateWindowExA(0, kClassName, " ", style, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                              nullptr, nullptr, instance, nullptr);
  if (!main) return 0;
  g_context.hwndMain = main;

  HDC dc = GetDC(main);
  g_context.clientWidth = GetDeviceCaps(dc, HORZRES);
  g_context.clientHeight = GetDeviceCaps(dc, VERTRES);
  ReleaseDC(main, dc);

  PlaceBackground(g_context.headerFlags & layout::HeaderFlags::kBackgroundModeMask);
  UpdateClientSize();
  UpdateWindow(main);

  if (!g_context.silent && !g_context.showAtOnce) CreateBillboard(instance);
  return 1;
}

void UpdateClientSize() {
  RECT r;
  if (GetClientRect(Main(), &r)) {
    g_context.clientWidth = r.right - r.left;
    g_context.clientHeight = r.bottom - r.top;
  }
}

extern "C" LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (window == Billboard()) {
        // The timer runs on until the engine destroys the billboard.
        g_context.billboardPending = 0;
      } else if (wParam == kStubTimerId) {
        g_context.waitFlag = 0;
      } else if (g_context.updateScreen) {
        g_context.updateScreen(0);
      }
      return 0;
    case WM_DESTROY:
      // Both windows post the quit message. The background window's ends
      // the engine's final pump; the billboard's, posted when the engine
      // destroys it early in the run, is swallowed by the engine's next pump.
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_PAINT:
      if (window == Billboard())
        PaintBillboard(window);
      else
        PaintBackground(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        // The window stays; the engine ends the run as on the user's cancel.
        g_context.cancelRequested = kCancelUser;
        return 0;
      }
      break;
    case WM_QUERYNEWPALETTE:
      return RealizeStubPalette(window);
    case WM_PALETTECHANGED:
      if (reinterpret_cast<HWND>(wParam) == window) return 0;
      return RealizeStubPalette(window);
    case WM_USER + 1:
    case WM_USER + 2:
      if (g_context.handleFtp) {
        g_context.handleFtp(message, wParam, lParam);
        return 0;
      }
      break;
    case kVideoModeNotify:
      if (lParam == kVideoModeStopped) {
        HWND video = reinterpret_cast<HWND>(wParam);
        if (g_context.displayFlags & kDisplayLoopVideo) {
          // Played from its end the video would stop at once, hundreds of
          // times a second: back to the start first.
          SendMessageA(video, kVideoSeek, 0, kVideoStart);
          SendMessageA(video, kVideoPlay, 0, 0);
        } else {
          SendMessageA(video, WM_CLOSE, 0, 0);
        }
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
