// Painting and palettes of the stub's windows.
#ifndef STUB_STUB_PAINT_H_
#define STUB_STUB_PAINT_H_

#include <windows.h>

// The billboard: the bitmap 1:1, the title and the status text in white.
void PaintBillboard(HWND window);

// The background window: the gradient unless displayFlags forbid it, then
// the engine's graphics.
void PaintBackground(HWND window);

// Realizes picturePalette, else backgroundPalette, for `window`; returns
// the number of entries that changed (0 without a palette).
LRESULT RealizeStubPalette(HWND window);

#endif  // STUB_STUB_PAINT_H_
