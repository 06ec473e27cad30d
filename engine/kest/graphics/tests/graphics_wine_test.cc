// Pictures and multimedia on a visible background window of our own,
// painted the way the stub paints (gradient stand-in, then DisplayGraphics),
// read back pixel by pixel. Run on a display of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/graphics/graphic_slots.h"
#include "engine/kest/graphics/multimedia.h"
#include "media_files.h"
#include "picture_bytes.h"
#include "test_context.h"

namespace kest {
namespace graphics {
namespace {

using test::BitmapSpec;

constexpr COLORREF kGradient = RGB(0, 128, 0);
constexpr int32_t kW = 960, kH = 720;  // the 640 x 480 space at 1.5
// Stop messages received from the video window; the video test resets it and uses it to count the
// passes.
int g_videoStops = 0;

// Window procedure of the test's background window. It paints in the stub's order, gradient first
// and pictures over it, and answers the video's messages.
LRESULT CALLBACK Background(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_ERASEBKGND:
      // Reports the background as erased without touching it, so old pixels stay until the paint
      // code covers them.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      // With either flag set the gradient is left out, and what is already on the window stays
      // beneath the pictures.
      if (g.ctx && !(g.ctx->displayFlags & (kDisplayNoGradient | kDisplayGraphicPending))) {
        HBRUSH b = CreateSolidBrush(kGradient);
        FillRect(dc, &ps.rcPaint, b);
        DeleteObject(b);
      }
      DisplayGraphics(w, dc);
      EndPaint(w, &ps);
      return 0;
    }
    case 0x4C8:  // the video's mode changed: as the stub answers it
      if (lp == 0x20D) {
        ++g_videoStops;
        HWND video = reinterpret_cast<HWND>(wp);
        if (g.ctx->displayFlags & kDisplayLoopVideo) {
          // The video is sent back to its start before it is played again, or it would stop at
          // once and return here.
          SendMessageA(video, 0x807, 0, -1);
          SendMessageA(video, 0x806, 0, 0);
        } else {
          // The context's videoWindow is not cleared here, which is why CloseVideo tests the
          // handle with IsWindow.
          SendMessageA(video, WM_CLOSE, 0, 0);
        }
      }
      return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

// Runs the message loop for about ms milliseconds. The body runs before the test, so Pump(0) still
// empties the queue once.
void Pump(DWORD ms) {
  // The sum may wrap round 32 bits; the loop compares the signed difference, which stays right
  // across the wrap.
  DWORD end = GetTickCount() + ms;
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (ms) Sleep(10);
  } while (int32_t(GetTickCount() - end) < 0);
}

std::string WriteFile(const char* name, const std::string& bytes) {
  std::string path = TempPath(name);
  // The temporary stream is closed at the end of the statement, so the file is complete before its
  // path is used.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A picture of one colour at 24 bits, which needs no colour table.
BitmapSpec Solid(int32_t w, int32_t h, uint32_t rgb) {
  BitmapSpec b;
  b.width = w;
  b.height = h;
  b.bpp = 24;
  b.tableEntries = 0;
  b.pixel = rgb;
  return b;
}

// Gives each test a fresh visible window that takes the place of the context's main window. Show
// loads a picture and paints it, Capture reads the window back and Wrong counts the pixels that
// differ.
class Graphics : public ::testing::Test {
 protected:
  void SetUp() override {
    // A class name can be registered once per process, while SetUp runs for each test.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = Background;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "KestGraphicsBackground";
      RegisterClassA(&wc);
      registered = true;
    }
    window_ = CreateWindowExA(0, "KestGraphicsBackground", "Setup", WS_POPUP | WS_VISIBLE, 0, 0,
                              kW, kH, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(window_);
    DestroyWindow(static_cast<HWND>(tc_.ctx().hwndMain));
    // The context and the engine state both hold the main window, and the client size is kept
    // beside it; all of them have to describe the new window.
    tc_.ctx().hwndMain = window_;
    g.hwndMain = window_;
    g.ctx->clientWidth = kW;
    g.ctx->clientHeight = kH;
    SetForegroundWindow(window_);
    // Paints the bare gradient first, so a test starts from known pixels.
    Paint();
  }
  // The slots and the media state are global and would otherwise carry over into the next test.
  void TearDown() override { ReleaseGraphics(); }

  void Paint() {
    // UpdateWindow sends the paint message directly if part of the window is invalid; Pump then
    // handles what is left in the queue.
    UpdateWindow(window_);
    Pump(0);
  }
  void Show(uint16_t flags, uint16_t x, uint16_t y, const std::string& file) {
    GraphicRequest q = {};
    // Adds kFromFile, so the request's file is used and its package entry stays empty.
    q.flags = uint16_t(flags | kFromFile);
    q.x = x;
    q.y = y;
    // The pointer is borrowed from the caller's string, which outlives the call to ShowGraphic.
    q.file = file.c_str();
    ShowGraphic(q);
    Paint();
  }
  // The client pixels of the window, top-down, as 0x00RRGGBB.
  std::vector<uint32_t> Capture() {
    HDC dc = GetDC(window_);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = kW;
    // A negative height puts the top row first, so pixel x, y is at index y * kW + x.
    bi.bmiHeader.biHeight = -kH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, b);
    BitBlt(mem, 0, 0, kW, kH, dc, 0, 0, SRCCOPY);
    // GDI may still hold drawing calls in its batch; they must be done before the bits are read
    // directly.
    GdiFlush();
    std::vector<uint32_t> out(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + kW * kH);
    // The top byte of a 32-bit pixel has no defined value and would spoil the comparisons.
    for (uint32_t& p : out) p &= 0xFFFFFF;
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(mem, old);
    DeleteObject(b);
    DeleteDC(mem);
    ReleaseDC(window_, dc);
    return out;
  }
  // Counts the pixels of r that are not `rgb`.
  int Wrong(const std::vector<uint32_t>& px, RECT r, uint32_t rgb) {
    // Right and bottom are exclusive, as in GDI, so neighbouring rectangles share no pixels.
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (px[size_t(y) * kW + size_t(x)] != rgb) ++n;
    return n;
  }

  TestContext tc_;
  HWND window_ = nullptr;
};

// Written as 0xRRGGBB like the captured pixels. kGreen is the gradient's colour and thus means
// that no picture is there.
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x008000, kYellow = 0xFFFF00;

TEST_F(Graphics, PlacementScalingTilingTransparency) {
  std::string red = WriteFile("qmg_red.bmp", test::BitmapFile(Solid(20, 10, kRed)));
  // x 320 of 640 on a 960-wide window: pixel 480; own size without scaling.
  Show(0, 320, 240, red);
  EXPECT_TRUE(g_graphics.slots[0].picture);
  auto px = Capture();
  // The picture keeps its 20 x 10 pixels, so it ends at 500,370; the next two checks find the
  // gradient on both sides of it.
  EXPECT_EQ(Wrong(px, {480, 360, 500, 370}, kRed), 0);
  EXPECT_EQ(Wrong(px, {470, 350, 480, 380}, kGreen), 0);
  EXPECT_EQ(Wrong(px, {500, 360, 510, 370}, kGreen), 0);

  // Scaled by 1.5 and right/bottom-aligned: 30 x 15 touching the corner.
  Show(kScale, kFarEdge, kFarEdge, red);
  px = Capture();
  EXPECT_EQ(Wrong(px, {kW - 30, kH - 15, kW, kH}, kRed), 0);
  // The column just left of the picture is still gradient, so the scaled width is not above 30.
  EXPECT_EQ(Wrong(px, {kW - 31, kH - 16, kW - 30, kH}, kGreen), 0);

  // Transparent 8-bit picture: its pure blue entry lets the background through.
  BitmapSpec t;
  // The left half uses entry 0, blue, and the right half entry 1, red; the gradient should show
  // through on the left alone.
  t.width = 40;
  t.height = 20;
  t.colours = {0x0000FF, 0xFF0000};
  t.pixel = 0;
  t.rightPixel = 1;
  std::string trans = WriteFile("qmg_trans.bmp", test::BitmapFile(t));
  Show(kTransparent | kCentreX | kCentreY, 0, 0, trans);
  px = Capture();
  RECT left = {kW / 2 - 20, kH / 2 - 10, kW / 2, kH / 2 + 10};
  RECT right = {kW / 2, kH / 2 - 10, kW / 2 + 20, kH / 2 + 10};
  EXPECT_EQ(Wrong(px, left, kGreen), 0);
  EXPECT_EQ(Wrong(px, right, kRed), 0);
  // Its palette holds the colour table's entries.
  ASSERT_TRUE(g.ctx->picturePalette);
  PALETTEENTRY e[2];
  ASSERT_EQ(GetPaletteEntries(static_cast<HPALETTE>(g.ctx->picturePalette), 0, 2, e), 2u);
  EXPECT_EQ(RGB(e[0].peRed, e[0].peGreen, e[0].peBlue), RGB(0, 0, 255));
  EXPECT_EQ(RGB(e[1].peRed, e[1].peGreen, e[1].peBlue), RGB(255, 0, 0));
  // With no buffer and a count of 0 the call returns the number of entries in the palette.
  EXPECT_EQ(GetPaletteEntries(static_cast<HPALETTE>(g.ctx->picturePalette), 0, 0, nullptr), 256u);

  // Removing the three most recent pictures brings the gradient back.
  Show(kRemoveOne | kRemoveTwo, 0, 0, "");
  EXPECT_FALSE(g_graphics.slots[0].picture);
  // Invalidates everything, so the check below covers the full window and not merely what the
  // removal marked.
  InvalidateRect(window_, nullptr, FALSE);
  Paint();
  px = Capture();
  EXPECT_EQ(Wrong(px, {0, 0, kW, kH}, kGreen), 0);

  // A tiled opaque picture hides the gradient and covers the window.
  std::string blue = WriteFile("qmg_blue.bmp", test::BitmapFile(Solid(7, 5, kBlue)));
  Show(kTile, 0, 0, blue);
  // The test window reads this flag before it fills the gradient; kTile without kTransparent is
  // what HidesGradient accepts.
  EXPECT_TRUE(g.ctx->displayFlags & kDisplayNoGradient);
  InvalidateRect(window_, nullptr, FALSE);
  Paint();
  px = Capture();
  // 960 is 137 x 7 + 1, so the last column of tiles shows a single pixel and has to be painted as
  // well.
  EXPECT_EQ(Wrong(px, {0, 0, kW, kH}, kBlue), 0);
  // Removing all with no picture of its own clears every slot.
  GraphicRequest clear = {};
  // Without kFromFile and with size 0 the request names no picture, which leaves the removal as
  // its whole effect.
  clear.flags = kRemoveAll;
  ShowGraphic(clear);
  EXPECT_FALSE(g_graphics.slots[0].picture);
  EXPECT_FALSE(g.ctx->displayFlags & kDisplayNoGradient);
}

TEST_F(Graphics, BadPicturesAreSkipped) {
  BitmapSpec shortBits = Solid(20, 10, kRed);
  // A row of 20 pixels at 24 bits takes 60 bytes, so ten rows need 600; a block with fewer must be
  // refused.
  shortBits.bitsShort = 30;
  std::string path = test::BitmapFile(shortBits);
  path[2] = char(path.size());  // keep the file header's size honest
  Show(0, 0, 0, WriteFile("qmg_short.bmp", path));
  EXPECT_FALSE(g_graphics.slots[0].picture);
  // Long enough for a file header, but without the BM signature.
  Show(0, 0, 0, WriteFile("qmg_notbmp.bmp", "GIF89a........................"));
  EXPECT_FALSE(g_graphics.slots[0].picture);
  Show(0, 0, 0, TempPath("qmg_missing.bmp"));
  EXPECT_FALSE(g_graphics.slots[0].picture);
  // A good one still loads into the first slot after them.
  Show(0, 0, 0, WriteFile("qmg_ok.bmp", test::BitmapFile(Solid(4, 4, kRed))));
  EXPECT_TRUE(g_graphics.slots[0].picture);
}

TEST_F(Graphics, PackagePictureThroughTheDecompressor) {
  std::string block = test::PictureBlock(Solid(16, 8, kYellow), 0);
  // The scripted step emits the block as the decompressor's output, so the picture does not depend
  // on a real package.
  TestContext::ScriptInflate({[block](StubContext& c, int32_t out) { EmitBytes(c, out, block); }});
  GraphicRequest q = {};
  q.x = 0;
  q.y = 0;
  q.start = 100;
  q.end = 150;
  q.size = uint32_t(block.size());
  ShowGraphic(q);
  Paint();
  ASSERT_TRUE(g_graphics.slots[0].picture);
  // The memory target is reset after loading, so later decompressed output does not go into the
  // picture's block.
  EXPECT_EQ(g.ctx->memoryTarget, nullptr);
  EXPECT_EQ(g.ctx->readOffset, int32_t(g.entryBase + 100));
  EXPECT_EQ(Wrong(Capture(), {0, 0, 16, 8}, kYellow), 0);
  // An entry that delivers less than its size is no picture.
  std::string half = block.substr(0, block.size() / 2);
  TestContext::ScriptInflate({[half](StubContext& c, int32_t out) { EmitBytes(c, out, half); }});
  // The request still states the full size, which the halved output does not reach. Slot 0 is
  // taken, so slot 1 is the one to stay empty.
  ShowGraphic(q);
  EXPECT_FALSE(g_graphics.slots[1].picture);
}

TEST_F(Graphics, EffectsEndOnTheirTarget) {
  std::string red = WriteFile("qmg_big.bmp", test::BitmapFile(Solid(200, 120, kRed)));
  Show(uint16_t(kDissolve << 7), 100, 100, red);
  // x 100 of 640 -> 150, y 100 of 480 -> 150.
  auto px = Capture();
  EXPECT_EQ(Wrong(px, {150, 150, 350, 270}, kRed), 0) << "every pixel drawn";
  // With the effect bits cleared, a later paint draws the picture plainly.
  EXPECT_EQ(g_graphics.slots[0].flags & kEffectMask, 0) << "plays once";
  // Positions in the 640 x 480 space, chosen so that pictures and strips do not overlap; otherwise
  // an earlier picture would show where the gradient is expected.
  const struct { Effect e; uint16_t x, y; } slides[] = {
      {kSlideTop, 400, 40}, {kSlideBottom, 400, 300}, {kSlideLeft, 20, 300}, {kSlideRight, 200, 400}};
  for (auto s : slides) {
    std::string c = WriteFile("qmg_slide.bmp", test::BitmapFile(Solid(60, 40, kBlue)));
    Show(uint16_t(s.e << 7), s.x, s.y, c);
    int32_t x = s.x * kW / 640, y = s.y * kH / 480;
    px = Capture();
    EXPECT_EQ(Wrong(px, {x, y, x + 60, y + 40}, kBlue), 0) << "slide " << s.e;
    // The strip it crossed shows the background again.
    RECT before = {x, y, x + 60, y + 40};
    if (s.e == kSlideTop) before = {x, 0, x + 60, y};
    if (s.e == kSlideBottom) before = {x, y + 40, x + 60, kH};
    if (s.e == kSlideLeft) before = {0, y, x, y + 40};
    if (s.e == kSlideRight) before = {x + 60, y, kW, y + 40};
    EXPECT_EQ(Wrong(px, before, kGreen), 0) << "slide " << s.e;
  }
}

TEST_F(Graphics, ProgressSequence) {
  std::string a = WriteFile("qmg_seq_a.bmp", test::BitmapFile(Solid(10, 10, kRed)));
  std::string b = WriteFile("qmg_seq_b.bmp", test::BitmapFile(Solid(10, 10, kBlue)));
  std::string c = WriteFile("qmg_seq_c.bmp", test::BitmapFile(Solid(10, 10, kYellow)));
  // The thresholds are computed from this percentage while the pictures are being queued.
  g.lastPercent = 10;
  Show(0, kSequenceBit | 0, 0, a);
  Show(0, kSequenceBit | 0, 0, b);
  Show(0, kSequenceBit | 0, 0, c);
  // The first picture is shown at once; the other two wait in slots 31 and 30.
  EXPECT_EQ(g_graphics.queued, 2);
  EXPECT_EQ(g_graphics.threshold, 40);
  EXPECT_EQ(Wrong(Capture(), {0, 0, 10, 10}, kRed), 0);
  // One percent short of the threshold, so nothing may be revealed.
  ProgressSequenceStep(39);
  EXPECT_EQ(g_graphics.queued, 2);
  ProgressSequenceStep(40);
  Paint();
  EXPECT_EQ(g_graphics.queued, 1);
  // One picture is left after the step at 40: 40 + (100 - 40) / 2 = 70.
  EXPECT_EQ(g_graphics.threshold, 70);
  EXPECT_EQ(Wrong(Capture(), {0, 0, 10, 10}, kBlue), 0);
  // The percentage may jump past the threshold; it need not meet it exactly.
  ProgressSequenceStep(75);
  Paint();
  EXPECT_EQ(g_graphics.queued, 0);
  EXPECT_EQ(g_graphics.threshold, kNoThreshold);
  EXPECT_EQ(Wrong(Capture(), {0, 0, 10, 10}, kYellow), 0);
  // Revealed pictures do not pile up in the slots after the first.
  EXPECT_FALSE(g_graphics.slots[1].picture);
}

// Written by the watching thread and read once that thread has been waited for.
bool g_boxSeen = false;
BOOL CALLBACK CloseBoxes(HWND w, LPARAM) {
  // Only our own process: other tests' dialogs share the prefix.
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != GetCurrentProcessId()) return TRUE;
  char cls[16] = "";
  GetClassNameA(w, cls, sizeof cls);
  // #32770 is the system's window class for dialogs, message boxes included.
  if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(w)) {
    g_boxSeen = true;
    // Posted rather than sent, so the watcher does not wait for the box's thread.
    PostMessageA(w, WM_CLOSE, 0, 0);
  }
  // TRUE continues the enumeration with the next window.
  return TRUE;
}
// Runs on a thread of its own, because an error box would hold the test's thread until somebody
// closed it. It looks every 50 ms until *stop is set.
DWORD WINAPI BoxWatch(void* stop) {
  while (!*static_cast<volatile bool*>(stop)) {
    EnumWindows(CloseBoxes, 0);
    Sleep(50);
  }
  return 0;
}

TEST_F(Graphics, VideoPlaysLoopsAndCloses) {
  std::string avi = WriteFile("qmg_clip.avi", test::TinyAvi(10, 10));
  std::string shortAvi = WriteFile("qmg_short.avi", test::TinyAvi(3, 10));
  g_videoStops = 0;
  PlayMultimedia(kMediaVideo | kMediaRepeat, 64, 48, avi.c_str());
  HWND video = static_cast<HWND>(g.ctx->videoWindow);
  ASSERT_TRUE(video && IsWindow(video));
  EXPECT_EQ(GetParent(video), window_);
  // Masked, because the system may add style bits of its own.
  EXPECT_EQ(DWORD(GetWindowLongA(video, GWL_STYLE)) & kVideoStyle, kVideoStyle);
  RECT r;
  GetWindowRect(video, &r);
  // GetWindowRect returns screen coordinates; they equal client coordinates here because the
  // borderless window sits at 0,0. The expected position is 96,72.
  EXPECT_EQ(r.left, 64 * kW / 640);
  EXPECT_EQ(r.top, 48 * kH / 480);
  EXPECT_TRUE(g.ctx->displayFlags & kDisplayLoopVideo);
  // 1 s a pass: over 2.5 s it replays twice, each time from the start
  // (replayed from its end it would stop at once, dozens of times a second).
  Pump(2500);
  EXPECT_GE(g_videoStops, 2);
  EXPECT_LE(g_videoStops, 15);
  EXPECT_TRUE(IsWindow(video));
  // An empty file name with the video flag closes the video.
  PlayMultimedia(kMediaVideo, 0, 0, "");
  EXPECT_FALSE(IsWindow(video));
  EXPECT_EQ(g.ctx->videoWindow, nullptr);

  // Without repeat the video is closed when it ends.
  PlayMultimedia(kMediaVideo, 0, 0, shortAvi.c_str());
  video = static_cast<HWND>(g.ctx->videoWindow);
  ASSERT_TRUE(video);
  EXPECT_FALSE(g.ctx->displayFlags & kDisplayLoopVideo);
  // The stop message arrives during the pump, and the window procedure answers it with WM_CLOSE
  // because the loop flag is off.
  Pump(1500);
  EXPECT_FALSE(IsWindow(video));

  // A missing file: no error box, no window left.
  volatile bool stop = false;
  g_boxSeen = false;
  // Started before the play call, which would not return while an error box was open.
  HANDLE watch = CreateThread(nullptr, 0, BoxWatch, const_cast<bool*>(&stop), 0, nullptr);
  PlayMultimedia(kMediaVideo, 0, 0, TempPath("qmg_none.avi").c_str());
  stop = true;
  // The thread reads stop from this stack frame, so it has to end before the test returns.
  WaitForSingleObject(watch, 5000);
  CloseHandle(watch);
  EXPECT_FALSE(g_boxSeen);
  EXPECT_EQ(g.ctx->videoWindow, nullptr);
  // Looks for a child of any class, so a video window that the context no longer knows would be
  // found too.
  HWND child = FindWindowExA(window_, nullptr, nullptr, nullptr);
  EXPECT_EQ(child, nullptr);
}

TEST_F(Graphics, SoundStartsAndStops) {
  std::string wav = WriteFile("qmg_sound.wav", test::SilentWav(8000));
  PlayMultimedia(kMediaRepeat, 0, 0, wav.c_str());
  // Set from the result of PlaySoundA, so it also shows that the library was found and took the
  // file.
  EXPECT_TRUE(SoundPlaying());
  // Without the video flag the empty name stops the sound and leaves videos alone.
  PlayMultimedia(0, 0, 0, "");
  EXPECT_FALSE(SoundPlaying());
}

// Benchmarks: printed, not asserted.
TEST_F(Graphics, BenchmarkFullWindowEffects) {
  for (uint16_t bpp : {8, 32}) {
    BitmapSpec b = Solid(kW, kH, kRed);
    b.bpp = bpp;
    // An 8-bit picture needs a table; entry 0 is red and all pixels point to it.
    if (bpp == 8) {
      b.tableEntries = 256;
      b.colours = {0xFF0000};
      b.pixel = 0;
    }
    std::string path = WriteFile("qmg_full.bmp", test::BitmapFile(b));
    for (Effect e : {kDissolve, kSlideLeft}) {
      auto t0 = std::chrono::steady_clock::now();
      // Removes the previous picture first, so the runs do not add up in the slots. The time
      // includes reading the file and the paint made by Show.
      Show(uint16_t(kRemoveAll | (e << 7)), 0, 0, path);
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - t0).count();
      EXPECT_EQ(Wrong(Capture(), {0, 0, kW, kH}, kRed), 0);
      printf("benchmark: %s of a %d x %d picture at %d bits per pixel: %lld ms\n",
             e == kDissolve ? "dissolve" : "slide", int(kW), int(kH), int(bpp),
             static_cast<long long>(ms));
    }
  }
}

}  // namespace
}  // namespace graphics
}  // namespace kest

namespace kest {
namespace graphics {
namespace {

// The record itself: the chosen language's entry of a two-language script,
// and the sequence step run from UpdateScreen.
TEST_F(Graphics, RecordPicksTheChosenLanguage) {
  std::string block = test::PictureBlock(Solid(8, 8, kBlue), 0);
  // Builds the record by hand: the opcode, then flags, x and y as 16-bit words, one entry of
  // start, end and size for each language, and the file name.
  std::string record(1, '\x06');
  test::Put16(&record, 0);
  test::Put16(&record, 0);
  test::Put16(&record, 0);
  // The two entries differ in their offsets alone, so the read offset tells which one was used.
  for (uint32_t start : {500u, 900u}) {
    test::Put32(&record, start);
    test::Put32(&record, start + 40);
    test::Put32(&record, uint32_t(block.size()));
  }
  // The length is given because a literal holding a zero byte would otherwise make an empty
  // string; the byte is the empty file name.
  record += std::string("\0", 1);
  // Script header and instruction pointer are global and are put back below for the tests that
  // follow.
  int languages = engine::g_header.languageCount, chosen = engine::g_header.chosenLanguage;
  engine::g_header.languageCount = 2;
  // Counted from 0, so the second entry, at 900, is expected.
  engine::g_header.chosenLanguage = 1;
  uint8_t* saved = engine::g_ip;
  engine::g_ip = reinterpret_cast<uint8_t*>(&record[0]);
  TestContext::ScriptInflate({[block](StubContext& c, int32_t out) { EmitBytes(c, out, block); }});
  EXPECT_EQ(ShowGraphicRecord(), 0);
  Paint();
  EXPECT_EQ(g.ctx->readOffset, int32_t(g.entryBase + 900));
  EXPECT_EQ(Wrong(Capture(), {0, 0, 8, 8}, kBlue), 0);
  // The pointer leads into the local record string and must not outlive it.
  engine::g_ip = saved;
  engine::g_header.languageCount = languages;
  engine::g_header.chosenLanguage = chosen;

  // A queued sequence picture is revealed by UpdateScreen once the run's
  // percentage reaches its threshold.
  std::string a = WriteFile("qmg_up_a.bmp", test::BitmapFile(Solid(10, 10, kRed)));
  std::string b = WriteFile("qmg_up_b.bmp", test::BitmapFile(Solid(10, 10, kYellow)));
  g.lastPercent = 0;
  // Clears the slots first; a is then shown at once, so b is the one that has to wait.
  Show(kRemoveAll, kSequenceBit, 0, a);
  Show(0, kSequenceBit, 0, b);
  ASSERT_EQ(g_graphics.queued, 1);
  EXPECT_TRUE(SequenceWaiting());
  // No percentage is below 0, so the next step reveals the picture whatever progress the run has
  // made.
  g_graphics.threshold = 0;  // due now
  UpdateScreen(0);
  EXPECT_EQ(g_graphics.queued, 0);
  EXPECT_FALSE(SequenceWaiting());
}

}  // namespace
}  // namespace graphics
}  // namespace kest

namespace kest {
namespace graphics {
namespace {

TEST_F(Graphics, GradientPaletteOfNinetySixBands) {
  // Three start values for red, green and blue, then the change of each over the whole gradient.
  int16_t gradient[6] = {0, 0, 255, 0, 0, -255};  // blue to black
  g.ctx->gradientRef = gradient;
  CreateGradientPalette();
  HPALETTE p = static_cast<HPALETTE>(g.ctx->backgroundPalette);
  ASSERT_TRUE(p);
  EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 96u);
  PALETTEENTRY e[96];
  ASSERT_EQ(GetPaletteEntries(p, 0, 96, e), 96u);
  EXPECT_EQ(e[0].peBlue, 255);
  EXPECT_EQ(e[95].peBlue, 0);
  // Band i gets the start plus change x i / 95, so band 95 has the full change; band 48 is 255 -
  // 128 = 127.
  EXPECT_EQ(e[48].peBlue, 255 - 255 * 48 / 95);
  // No change in any channel: no palette is made.
  int16_t flat[6] = {10, 20, 30, 0, 0, 0};
  g.ctx->gradientRef = flat;
  CreateGradientPalette();
  // The earlier palette is still in place: a flat gradient neither replaces nor clears it.
  EXPECT_EQ(g.ctx->backgroundPalette, p);
  DeleteObject(p);
  g.ctx->backgroundPalette = nullptr;
  // Cleared because it points to a local array.
  g.ctx->gradientRef = nullptr;
}

}  // namespace
}  // namespace graphics
}  // namespace kest

namespace kest {
namespace graphics {
namespace {

// A metafile of the package: its bits with width and height behind them,
// played scaled by display size x 50 / own size.
TEST_F(Graphics, MetafileFromThePackage) {
  // Without a file name the metafile is recorded in memory.
  HDC meta = CreateMetaFileA(nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(255, 255, 0));
  SelectObject(meta, brush);
  // The null pen draws no outline, which leaves the yellow fill alone.
  SelectObject(meta, GetStockObject(NULL_PEN));
  Rectangle(meta, 0, 0, 3, 3);
  HMETAFILE m = CloseMetaFile(meta);
  DeleteObject(brush);
  // Called without a buffer it returns the size; the second call copies the bits.
  UINT n = GetMetaFileBitsEx(m, 0, nullptr);
  std::string block(n, '\0');
  GetMetaFileBitsEx(m, n, &block[0]);
  DeleteMetaFile(m);
  // Width and height go behind the bits, where CheckMetafile reads them from the last four bytes.
  test::Put16(&block, 100);
  test::Put16(&block, 100);
  TestContext::ScriptInflate({[block](StubContext& c, int32_t out) { EmitBytes(c, out, block); }});
  GraphicRequest q = {};
  q.flags = kMetafile;
  q.start = 0;
  q.end = 10;
  q.size = uint32_t(block.size());
  ShowGraphic(q);
  Paint();
  ASSERT_TRUE(g_graphics.slots[0].metafile);
  EXPECT_EQ(g_graphics.slots[0].width, 100);
  EXPECT_EQ(Wrong(Capture(), {10, 10, 90, 90}, kYellow), 0);
  // A metafile without a size is refused: it would divide by zero.
  block[block.size() - 1] = 0;
  block[block.size() - 2] = 0;
  TestContext::ScriptInflate({[block](StubContext& c, int32_t out) { EmitBytes(c, out, block); }});
  ShowGraphic(q);
  EXPECT_FALSE(g_graphics.slots[1].picture);
}

}  // namespace
}  // namespace graphics
}  // namespace kest
