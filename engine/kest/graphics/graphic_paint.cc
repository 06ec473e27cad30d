// Painting the graphic slots over the background window's gradient: every
// frame is built in a 32-bit work bitmap (background first, then the
// picture), so effects and transparency look the same at any display depth.
#include <string.h>

#include "engine/kest/dll/engine_state.h"
#include "engine/kest/graphics/graphic_slots.h"
#include "engine/kest/graphics/picture_format.h"

namespace kest {
namespace graphics {
namespace {


// Colour table entries store blue first, so 255, 0, 0 is full blue. DrawPicture treats it as
// see-through.
bool IsPureBlue(const uint8_t* entry) {
  return entry[0] == 255 && entry[1] == 0 && entry[2] == 0;
}

// A 32-bit top-down work bitmap with its own context.
struct Work {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* pixels = nullptr;
  int32_t width = 0, height = 0;

  // Call at most once per object, since a second call would overwrite handles still owned. The
  // negative height puts row 0 at the top, so pixel (x, y) is pixels[y * width + x]. On failure
  // the destructor releases whatever was created.
  bool Make(HDC like, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return false;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    dc = CreateCompatibleDC(like);
    bitmap = CreateDIBSection(like, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bitmap) return false;
    old = SelectObject(dc, bitmap);
    pixels = static_cast<uint32_t*>(bits);
    width = w;
    height = h;
    return true;
  }
  // A bitmap must not be deleted while selected, so the old one goes back first.
  ~Work() {
    if (dc && old) SelectObject(dc, old);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
};

// The 8-bit picture's palette from its colour table.
HPALETTE MakePalette(const BitmapView& v) {
  uint32_t n = v.head.colourCount ? v.head.colourCount : 256;
  if (n > 256) n = 256;
  struct {
    WORD version, count;
    PALETTEENTRY entries[256];
  } lp;
  lp.version = 0x300;
  lp.count = WORD(n);
  const uint8_t* table = v.info + v.headerSize;
  for (uint32_t i = 0; i < n; ++i) {
    // A table shorter than 256 entries ends where the head says.
    bool inside = i < v.head.colourCount;
    const uint8_t* e = table + i * v.entrySize;
    lp.entries[i].peBlue = inside ? e[0] : 0;
    lp.entries[i].peGreen = inside ? e[1] : 0;
    lp.entries[i].peRed = inside ? e[2] : 0;
    lp.entries[i].peFlags = 0;
  }
  return CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
}

// Draws the picture of `s` at (x, y) of `dc` in its display size.
void DrawPicture(HDC dc, const GraphicSlot& s, int32_t x, int32_t y) {
  if (s.metafile) {
    int saved = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, s.displayWidth * 50 / s.width, s.displayHeight * 50 / s.height, nullptr);
    SetViewportOrgEx(dc, x, y, nullptr);
    PlayMetaFile(dc, s.metafile);
    RestoreDC(dc, saved);
    return;
  }
  BitmapView v;
  if (!CheckBitmap(s.picture, s.size, &v)) return;
  int32_t srcW = v.infoWidth, srcH = v.infoHeight < 0 ? -v.infoHeight : v.infoHeight;
  const BITMAPINFO* bi = reinterpret_cast<const BITMAPINFO*>(v.info);
  // Transparency works by rewriting the colour table, so a picture without one is drawn opaque
  // even with the flag set.
  if (!(s.flags & kTransparent) || v.head.colourCount == 0) {
    StretchDIBits(dc, x, y, s.displayWidth, s.displayHeight, 0, 0, srcW, srcH, v.bits, bi,
                  DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  // Two passes over a copy of the information: an AND mask (pure blue white,
  // the rest black), then the picture with pure blue black, ORed in.
  uint8_t* info = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, v.head.infoSize));
  if (!info) return;
  memcpy(info, v.info, v.head.infoSize);
  uint8_t* table = info + v.headerSize;
  const uint8_t* original = v.info + v.headerSize;
  for (uint32_t i = 0; i < v.head.colourCount; ++i) {
    uint8_t* e = table + i * v.entrySize;
    uint8_t level = IsPureBlue(original + i * v.entrySize) ? 255 : 0;
    e[0] = e[1] = e[2] = level;
  }
  // ANDing with white keeps the background under pure blue, and ANDing with black clears the rest
  // for the OR below. A background pixel 203040 under blue stays 203040; under picture colour
  // 112233 it becomes 0, then 112233.
  StretchDIBits(dc, x, y, s.displayWidth, s.displayHeight, 0, 0, srcW, srcH, v.bits,
                reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS, SRCAND);
  for (uint32_t i = 0; i < v.head.colourCount; ++i) {
    uint8_t* e = table + i * v.entrySize;
    // Read from the original, because the first pass has overwritten the colours in the copy.
    const uint8_t* o = original + i * v.entrySize;
    if (IsPureBlue(o))
      e[0] = e[1] = e[2] = 0;
    else
      memcpy(e, o, 3);
  }
  StretchDIBits(dc, x, y, s.displayWidth, s.displayHeight, 0, 0, srcW, srcH, v.bits,
                reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS, SRCPAINT);
  HeapFree(GetProcessHeap(), 0, info);
}

// A frame of the picture at (px, py) over the window region r: background
// from `from` (the window, or a saved strip at strip origin sx, sy).
bool BuildFrame(Work* w, HDC from, int32_t fx, int32_t fy, const GraphicSlot& s, RECT r,
                int32_t px, int32_t py) {
  // The work bitmap starts at r's corner, the source at (fx, fy). With a strip saved from x = 100
  // and r.left = 120, copying starts at strip column 20, and a picture at px = 110 is drawn at -10
  // with its left part clipped.
  if (!w->Make(from, r.right - r.left, r.bottom - r.top)) return false;
  BitBlt(w->dc, 0, 0, w->width, w->height, from, r.left - fx, r.top - fy, SRCCOPY);
  DrawPicture(w->dc, s, px - r.left, py - r.top);
  // GDI may still hold drawing in its batch, and Dissolve reads the pixels directly.
  GdiFlush();
  return true;
}

uint32_t g_seed = 0;
uint32_t Random() {
  g_seed = g_seed * 1103515245u + 12345u;
  return g_seed >> 8;
}

// Copies the window area without and with the picture, then mixes the two in memory, so no pass
// has to read the window again. If a bitmap cannot be made, nothing is drawn.
void Dissolve(HDC dc, const GraphicSlot& s) {
  RECT r = {s.x, s.y, s.x + s.displayWidth, s.y + s.displayHeight};
  Work background, picture, frame;
  if (!background.Make(dc, r.right - r.left, r.bottom - r.top)) return;
  BitBlt(background.dc, 0, 0, background.width, background.height, dc, r.left, r.top, SRCCOPY);
  if (!BuildFrame(&picture, dc, 0, 0, s, r, s.x, s.y)) return;
  if (!frame.Make(dc, background.width, background.height)) return;
  GdiFlush();
  // The 64 mask bits in a random order; each pass clears the next two, so
  // after 32 passes every pixel shows the picture.
  uint8_t order[64];
  for (int i = 0; i < 64; ++i) order[i] = uint8_t(i);
  if (!g_seed) g_seed = GetTickCount() | 1;
  // A Fisher-Yates shuffle only swaps entries, so order still holds each of 0 to 63 once and the
  // passes clear every bit.
  for (int i = 63; i > 0; --i) {
    int j = int(Random() % uint32_t(i + 1));
    uint8_t t = order[i];
    order[i] = order[j];
    order[j] = t;
  }
  uint64_t mask = ~uint64_t(0);
  size_t count = size_t(frame.width) * size_t(frame.height);
  for (int pass = 0; pass < 32; ++pass) {
    mask &= ~(uint64_t(1) << order[2 * pass]);
    mask &= ~(uint64_t(1) << order[2 * pass + 1]);
    for (size_t i = 0; i < count; ++i) {
      uint32_t row = uint32_t(i / size_t(frame.width)), col = uint32_t(i % size_t(frame.width));
      // The mask is an 8 by 8 pattern repeated over the area: row 9, column 3 uses bit 1 * 8 + 3 =
      // 11. A set bit still shows the background.
      bool keep = (mask >> ((row & 7) * 8 + (col & 7))) & 1;
      frame.pixels[i] = keep ? background.pixels[i] : picture.pixels[i];
    }
    BitBlt(dc, r.left, r.top, frame.width, frame.height, frame.dc, 0, 0, SRCCOPY);
  }
}

// Saves the background of the whole strip before anything is drawn. Each frame starts from that
// copy, which wipes out the picture's previous position.
void Slide(HDC dc, const GraphicSlot& s, Effect e, Steps steps, int32_t W, int32_t H) {
  Point target = {s.x, s.y};
  Size shown = {s.displayWidth, s.displayHeight};
  Rect strip = SlideStrip(e, target, shown, W, H);
  Work saved;
  if (!saved.Make(dc, strip.right - strip.left, strip.bottom - strip.top)) return;
  BitBlt(saved.dc, 0, 0, saved.width, saved.height, dc, strip.left, strip.top, SRCCOPY);
  GdiFlush();
  Point at = SlideStart(e, target, shown, W, H, steps);
  for (;;) {
    Rect f = SlideFrame(e, at, shown, steps, strip);
    RECT r = {f.left, f.top, f.right, f.bottom};
    Work frame;
    if (r.right > r.left && r.bottom > r.top &&
        BuildFrame(&frame, saved.dc, strip.left, strip.top, s, r, at.x, at.y))
      BitBlt(dc, r.left, r.top, frame.width, frame.height, frame.dc, 0, 0, SRCCOPY);
    // Tested after drawing, so the final position is shown. The loop ends only on an exact match,
    // so SlideNext must land on the target and not step past it.
    if (at.x == target.x && at.y == target.y) break;
    at = SlideNext(e, at, target, steps);
  }
}

void Plain(HDC dc, const GraphicSlot& s) {
  RECT r = {s.x, s.y, s.x + s.displayWidth, s.y + s.displayHeight};
  Work frame;
  if (BuildFrame(&frame, dc, 0, 0, s, r, s.x, s.y))
    BitBlt(dc, r.left, r.top, frame.width, frame.height, frame.dc, 0, 0, SRCCOPY);
}

// Draws straight to the given context, without a work bitmap. At picture width 300 in a window 800
// wide, copies start at 0, 300 and 600, the last one clipped.
void Tile(HDC dc, const GraphicSlot& s, int32_t W, int32_t H) {
  // A picture without width or height would never leave its row.
  if (s.width <= 0 || s.height <= 0 || s.displayWidth <= 0 || s.displayHeight <= 0) return;
  for (int32_t y = 0; y < H; y += s.height)
    for (int32_t x = 0; x < W; x += s.width) DrawPicture(dc, s, x, y);
}

}  // namespace

void PaintGraphics(HWND window, HDC dc) {
  if (!g.ctx) return;
  StubContext& c = Ctx();
  RECT client = {};
  GetClientRect(window, &client);
  int32_t W = client.right, H = client.bottom;
  int bpp = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  Steps steps = SlideSteps(bpp);
  // With this bit set, only slots marked pending are drawn. ShowGraphic sets it when it adds a
  // picture without removing one.
  bool pendingOnly = (c.displayFlags & kDisplayGraphicPending) != 0;
  HPALETTE oldPalette = nullptr;
  bool paletteSelected = false;
  // Queued pictures sit at the top end of the array and stay unpainted until ProgressSequenceStep
  // moves them down.
  int limit = kSlotCount - g_graphics.queued;
  for (int i = 0; i < limit && g_graphics.slots[i].picture; ++i) {
    GraphicSlot& s = g_graphics.slots[i];
    if (pendingOnly && !s.pending) continue;
    if (!s.metafile) {
      BitmapView v;
      if (!CheckBitmap(s.picture, s.size, &v)) continue;
      if (v.bitsPerPixel == 8) {
        HPALETTE p = MakePalette(v);
        if (p) {
          HPALETTE was = SelectPalette(dc, p, FALSE);
          // Only the first selection returns the palette the context came with, which is the one
          // to restore at the end.
          if (!paletteSelected) oldPalette = was;
          paletteSelected = true;
          RealizePalette(dc);
          // The new palette is selected by now, so the previous picture's palette is no longer in
          // use by dc and can go. The context keeps the new one until it is replaced or
          // ReleaseGraphics runs.
          if (c.picturePalette) DeleteObject(static_cast<HPALETTE>(c.picturePalette));
          c.picturePalette = p;
        }
      }
    }
    Effect e = EffectOf(s.flags);
    if (s.flags & kTile)
      Tile(dc, s, W, H);
    else if (e == kDissolve)
      Dissolve(dc, s);
    else if (IsSlide(e))
      Slide(dc, s, e, steps, W, H);
    else
      Plain(dc, s);
    // An effect plays once; with its bits cleared, a later repaint does not replay it.
    s.flags &= uint16_t(~kEffectMask);
    s.pending = false;
  }
  if (paletteSelected) SelectPalette(dc, oldPalette, FALSE);
  c.displayFlags &= ~uint32_t(kDisplayGraphicPending);
}

}  // namespace graphics
}  // namespace kest

extern "C" void __stdcall DisplayGraphics(void* window, void* dc) {
  kest::graphics::PaintGraphics(static_cast<HWND>(window), static_cast<HDC>(dc));
}
