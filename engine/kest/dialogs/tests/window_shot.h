// A picture of a window as the screen shows it, for the README: with
// QM_SHOTS set, SaveWindowShot writes QM_SHOTS/NAME.bmp (24 bits). Nothing
// is asserted on it; without the variable it does nothing.
#ifndef ENGINE_KEST_DIALOGS_TESTS_WINDOW_SHOT_H_
#define ENGINE_KEST_DIALOGS_TESTS_WINDOW_SHOT_H_

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline void SaveWindowShot(HWND w, const char* name) {
  const char* dir = getenv("QM_SHOTS");
  if (!dir || !*dir || !w) return;
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(200);  // the display shows what was painted
  RECT r;
  if (!GetWindowRect(w, &r)) return;
  int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    GdiFlush();
    DWORD stride = (DWORD(width) * 3 + 3) & ~3u;
    DWORD size = stride * DWORD(height);
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + size;
    std::string path = std::string("Z:") + dir + "/" + name + ".bmp";
    if (FILE* f = fopen(path.c_str(), "wb")) {
      fwrite(&fh, sizeof fh, 1, f);
      fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
      fwrite(bits, 1, size, f);
      fclose(f);
    }
    DeleteObject(bmp);
  }
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

#endif  // ENGINE_KEST_DIALOGS_TESTS_WINDOW_SHOT_H_
