// The setup's two top-level windows, both of class "QMRTInstall": the
// background window (owner of every dialog, painted with the gradient and
// the engine's graphics) and the billboard (the package's bitmap with a
// title and a status line, for at least three seconds). The stub has no
// message loop: the engine's pumps dispatch their messages.
#ifndef STUB_STUB_WINDOWS_H_
#define STUB_STUB_WINDOWS_H_

#include <windows.h>

// Timer of the billboard's minimum time; on the background window the same
// identifier belongs to the engine's timed waits.
constexpr UINT_PTR kStubTimerId = 0x2069;
constexpr UINT kBillboardMilliseconds = 3000;

// Nonzero on success.
ATOM RegisterStubClass(HINSTANCE instance);

// Creates the background window and, unless silent or shown at once, the
// billboard. 1 on success; 0 when the background window could not be made.
int CreateStubWindows(HINSTANCE instance);

// Stores the background window's client size in the context.
void UpdateClientSize();

// The billboard's palette from the bitmap's colour table (8 bits per pixel
// or fewer); stored in backgroundPalette.
void CreateBillboardPalette();

extern "C" LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif  // STUB_STUB_WINDOWS_H_
