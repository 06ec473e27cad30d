/*
 * Paints the billboard and the background window and looks after their palettes. Both paint
 * routines select the shared backgroundPalette into their DC, draw with it and put the previous
 * palette back before EndPaint. CreateBillboardPalette builds that palette from the bitmap's
 * colour table, so g_bitmap must be filled before it runs. RealizeStubPalette serves the palette
 * messages and repaints a window when realizing changed entries.
 */
#include "stub_paint.h"

#include "gradient.h"
#include "stub_state.h"
#include "stub_windows.h"

namespace {

constexpr int kBillboardFontWeight = 700;
constexpr int kTextMargin = 8;
constexpr int kTitleTop = 6;

// The flag is separate from the handle, so restoring depends on whether a palette was selected,
// not on what SelectPalette returned.
struct PaletteSelection {
  HPALETTE previous = nullptr;
  bool selected = false;
};

PaletteSelection SelectBackgroundPalette(HDC dc) {
  PaletteSelection s;
  HPALETTE palette = static_cast<HPALETTE>(g_context.backgroundPalette);
  if (palette) {
    s.previous = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    s.selected = true;
  }
  return s;
}

void RestorePalette(HDC dc, const PaletteSelection& s) {
  if (s.selected) SelectPalette(dc, s.previous, TRUE);
}

int TextLength(const char* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

void CreateBillboardPalette() {
  const BillboardBitmap& b = g_bitmap;
  // A bitmap without palette entries, such as a 24-bit one, leaves backgroundPalette as it was.
  if (!g_context.bitmapData || b.paletteEntries == 0) return;
  // LOGPALETTE with up to 256 entries; built in static storage, no heap.
  static struct {
    WORD version;
    WORD count;
    PALETTEENTRY entries[256];
  } logical;
  logical.version = 0x300;
  logical.count = static_cast<WORD>(b.paletteEntries);
  // The table follows the header, four bytes an entry in the order blue, green, red, unused. An
  // 8-bit bitmap with 20 table entries still has 256 palette entries, so 20 to 255 become black.
  const uint8_t* table = g_context.bitmapData + b.headerSize;
  for (uint32_t i = 0; i < b.paletteEntries; ++i) {
    PALETTEENTRY& e = logical.entries[i];
    // Entries beyond the bitmap's own table have no colour of their own.
    if (i < b.tableEntries) {
      e.peRed = table[4 * i + 2];
      e.peGreen = table[4 * i + 1];
      e.peBlue = table[4 * i];
    } else {
      e.peRed = e.peGreen = e.peBlue = 0;
    }
    e.peFlags = 0;
  }
  g_context.backgroundPalette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&logical));
}

void PaintBillboard(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  PaletteSelection palette = SelectBackgroundPalette(dc);
  if (g_context.bitmapData) {
    const BillboardBitmap& b = g_bitmap;
    // A negative height asks for the character height rather than the cell height: 12 points at 96
    // pixels per inch give -16.
    HFONT font = CreateFontA(-MulDiv(g_context.fontPointSize, GetDeviceCaps(dc, LOGPIXELSY), 72),
                             0, 0, 0, kBillboardFontWeight, FALSE, FALSE, FALSE,
                             g_context.fontCharset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, TextBlockString(0));
    StretchDIBits(dc, 0, 0, b.width, b.height, 0, 0, b.width, b.height,
                  g_context.bitmapData + b.pixelOffset,
                  reinterpret_cast<const BITMAPINFO*>(g_context.bitmapData), DIB_RGB_COLORS,
                  SRCCOPY);
    HGDIOBJ previousFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    const char* title = TextBlockString(1);
    TextOutA(dc, kTextMargin, kTitleTop, title, TextLength(title));
    RECT status = {kTextMargin, b.height / 2, b.width - kTextMargin, b.height};
    DrawTextA(dc, TextBlockString(2), -1, &status, DT_CENTER | DT_WORDBREAK);
    // A font must be out of the DC before it is deleted.
    SelectObject(dc, previousFont);
    DeleteObject(font);
  }
  RestorePalette(dc, palette);
  EndPaint(window, &ps);
}

void PaintBackground(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  PaletteSelection palette = SelectBackgroundPalette(dc);
  // The bands below are computed from clientHeight, so the size is refreshed first.
  UpdateClientSize();
  if (!(g_context.displayFlags & (kDisplayNoGradient | kDisplayGraphicPending))) {
    // PALETTEINDEX refers to the palette selected above, so the bands have to be filled before
    // RestorePalette.
    bool indexed = g_context.backgroundPalette != nullptr;
    for (int i = 0; i < kGradientBands; ++i) {
      GradientBand band = ComputeGradientBand(g_context.gradient, i, g_context.clientHeight);
      // The engine's gradient palette holds the same colours in band order.
      COLORREF colour = indexed ? PALETTEINDEX(i) : RGB(band.red, band.green, band.blue);
      HBRUSH brush = CreateSolidBrush(colour);
      RECT r = {0, band.top, g_context.clientWidth, band.bottom};
      FillRect(dc, &r, brush);
      DeleteObject(brush);
    }
  }
  RestorePalette(dc, palette);
  // Runs even when the gradient is suppressed, after the DC's previous palette is back and while
  // the DC is still valid.
  if (g_context.displayGraphics) g_context.displayGraphics(window, dc);
  EndPaint(window, &ps);
}

LRESULT RealizeStubPalette(HWND window) {
  HPALETTE palette = static_cast<HPALETTE>(g_context.picturePalette);
  if (!palette) palette = static_cast<HPALETTE>(g_context.backgroundPalette);
  if (!palette) return 0;
  HDC dc = GetDC(window);
  HPALETTE previous = SelectPalette(dc, palette, FALSE);
  UINT changed = RealizePalette(dc);
  // Pixels already drawn were mapped through the old entries and need drawing again.
  if (changed) InvalidateRect(window, nullptr, TRUE);
  SelectPalette(dc, previous, TRUE);
  RealizePalette(dc);
  ReleaseDC(window, dc);
  return changed;
}
