// The stub's window procedure and window creation, in this process: the
// message table, the placement of the background window per mode, and the
// billboard with its palette.
#include "stub/stub_windows.h"

#include <gtest/gtest.h>

#include <vector>

#include "stub/layout/package_layout.h"
#include "stub/stub_state.h"

// The stub's state, which stub_main.cc defines in the shipped program.
StubContext g_context;
BillboardBitmap g_bitmap;
// Strings lie end to end, each closed by its NUL; the rest of the array is zero.
static char g_text[kTextBlockSize] = "MS Sans Serif\0Billboard Title\0Status";
// Steps over index strings, each by its length plus the NUL. Index 1 skips 13 + 1 = 14 bytes and
// lands on "Billboard Title". The index is not checked against the block's size.
const char* TextBlockString(int index) {
  const char* p = g_text;
  for (int i = 0; i < index; ++i) p += lstrlenA(p) + 1;
  return p;
}

namespace {

// The force value starts at -1 so that a call with 0 can be told from no call at all.
int g_updateCalls = 0, g_updateForce = -1;
void WINAPI Update(int32_t force) {
  ++g_updateCalls;
  g_updateForce = force;
}
std::vector<uintptr_t> g_ftp;
void WINAPI Ftp(uint32_t message, uintptr_t w, intptr_t l) {
  g_ftp = {message, w, uintptr_t(l)};
}

// A window that records the messages it is sent.
std::vector<UINT> g_received;
// Returns 0 for both messages without passing them on, so WM_CLOSE does not destroy the window and
// it can still receive the next message.
LRESULT CALLBACK Recorder(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CLOSE || m == 0x806) {
    g_received.push_back(m);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

// Empties this thread's queue. PM_REMOVE takes WM_QUIT out too, so a quit posted by one test does
// not show up in a later one; sawQuit may be null when the caller does not care.
void DrainQueue(bool* sawQuit) {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT && sawQuit) *sawQuit = true;
    DispatchMessageA(&m);
  }
}

// Zeroing the context also forgets its window and palette handles, so DestroyAll has to run first
// when windows exist.
void Reset() {
  memset(&g_context, 0, sizeof g_context);
  g_context.textBlock = g_text;
  g_context.headerFlags = layout::kBackgroundHidden;
}

// The palette goes after the windows that may use it, and the queue is drained last to remove what
// their destruction posted.
void DestroyAll() {
  if (g_context.hwndBillboard) DestroyWindow(static_cast<HWND>(g_context.hwndBillboard));
  if (g_context.hwndMain) DestroyWindow(static_cast<HWND>(g_context.hwndMain));
  if (g_context.backgroundPalette) DeleteObject(static_cast<HGDIOBJ>(g_context.backgroundPalette));
  DrainQueue(nullptr);
}

class StubWindowsTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, since Windows refuses to register a class name again while it
  // is still registered in the same module.
  static void SetUpTestSuite() { ASSERT_NE(RegisterStubClass(GetModuleHandleA(nullptr)), 0); }
  void SetUp() override { Reset(); }
  void TearDown() override { DestroyAll(); }
  HWND Main() { return static_cast<HWND>(g_context.hwndMain); }
};

TEST_F(StubWindowsTest, MessageTable) {
  // A silent run creates the background window but no billboard.
  g_context.silent = 1;
  ASSERT_EQ(CreateStubWindows(GetModuleHandleA(nullptr)), 1);
  HWND w = Main();
  EXPECT_EQ(g_context.hwndBillboard, nullptr);

  // Close does not close: it asks the engine to cancel.
  EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
  EXPECT_EQ(g_context.cancelRequested, kCancelUser);
  EXPECT_TRUE(IsWindow(w));

  // updateScreen is still null after Reset, so the first two timer messages also show that the
  // procedure does not call through a null pointer.
  g_context.waitFlag = 1;
  SendMessageA(w, WM_TIMER, kStubTimerId, 0);
  EXPECT_EQ(g_context.waitFlag, 0);
  EXPECT_EQ(g_updateCalls, 0);
  SendMessageA(w, WM_TIMER, 1234, 0);  // engine timers reach UpdateScreen
  EXPECT_EQ(g_updateCalls, 0);         // ... once it is loaded
  g_context.updateScreen = Update;
  SendMessageA(w, WM_TIMER, 1234, 0);
  EXPECT_EQ(g_updateCalls, 1);
  EXPECT_EQ(g_updateForce, 0);

  g_context.handleFtp = Ftp;
  // The handler gets the message number and both parameters unchanged.
  EXPECT_EQ(SendMessageA(w, WM_USER + 2, 7, 9), 0);
  EXPECT_EQ(g_ftp, (std::vector<uintptr_t>{WM_USER + 2, 7, 9}));

  // Nonzero tells Windows that the background needs no further erasing.
  EXPECT_EQ(SendMessageA(w, WM_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(SendMessageA(w, WM_QUERYNEWPALETTE, 0, 0), 0);  // no palette yet
  // The window passes itself as the one that changed the palette; answering its own change by
  // realizing the palette again could go on without end.
  EXPECT_EQ(SendMessageA(w, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(w), 0), 0);

  // A stopped video restarts when it loops, else it is closed.
  WNDCLASSA rc = {};
  rc.lpfnWndProc = Recorder;
  rc.hInstance = GetModuleHandleA(nullptr);
  rc.lpszClassName = "QmVideoRecorder";
  RegisterClassA(&rc);
  HWND video = CreateWindowExA(0, "QmVideoRecorder", "", 0, 0, 0, 1, 1, nullptr, nullptr,
                               rc.hInstance, nullptr);
  SendMessageA(w, 0x4C8, reinterpret_cast<WPARAM>(video), 0x20E);  // playing: nothing
  // displayFlags is still 0 here, so this stop sends WM_CLOSE; the same message after the loop
  // flag is set sends 0x806. The recorder's list therefore holds exactly these two, in this order.
  SendMessageA(w, 0x4C8, reinterpret_cast<WPARAM>(video), 0x20D);
  g_context.displayFlags = kDisplayLoopVideo;
  SendMessageA(w, 0x4C8, reinterpret_cast<WPARAM>(video), 0x20D);
  EXPECT_EQ(g_received, (std::vector<UINT>{WM_CLOSE, 0x806}));
  DestroyWindow(video);

  // Destroying the background window ends the engine's final pump.
  DrainQueue(nullptr);
  // The queue was emptied just before, so a WM_QUIT found afterwards comes from this call.
  // Clearing hwndMain keeps TearDown from destroying the window a second time.
  DestroyWindow(w);
  g_context.hwndMain = nullptr;
  bool quit = false;
  DrainQueue(&quit);
  EXPECT_TRUE(quit);
}

TEST_F(StubWindowsTest, BackgroundPlacementByMode) {
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    const char* what;
    uint32_t flags;
    int silent, showAtOnce;
    bool visible;
    int height;  // window height; -1: left as created
    bool caption;
  };
  // The mode sits in the low bits of flags, and the caption bit is added to it in the last case.
  // Mode 1 takes three quarters of the screen height, 576 of 768, but a silent run gets the full
  // height and stays hidden even with showAtOnce set.
  const Case cases[] = {
      {"mode 0", 0, 0, 0, false, sh, false},
      {"mode 1", 1, 0, 0, false, sh * 3 / 4, false},
      {"mode 1 at once", 1, 0, 1, true, sh * 3 / 4, false},
      {"mode 2 at once", 2, 0, 1, false, sh, false},
      {"mode 3", 3, 0, 1, false, -1, false},
      {"silent wins over at once", 1, 1, 1, false, sh, false},
      {"caption", 2 | layout::HeaderFlags::kCaptionedBackground, 0, 0, false, sh, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    g_context.headerFlags = c.flags;
    g_context.silent = c.silent;
    g_context.showAtOnce = c.showAtOnce;
    ASSERT_EQ(CreateStubWindows(GetModuleHandleA(nullptr)), 1);
    HWND w = Main();
    EXPECT_EQ(IsWindowVisible(w) != 0, c.visible);
    RECT r;
    GetWindowRect(w, &r);
    if (c.height >= 0) {
      EXPECT_EQ(r.left, 0);
      EXPECT_EQ(r.top, 0);
      EXPECT_EQ(r.right, sw);
      EXPECT_EQ(r.bottom, c.height);
    } else {
      EXPECT_LT(r.bottom - r.top, 50);  // created with height 0
    }
    // WS_CAPTION is made of two style bits, one of them WS_BORDER, so the whole mask is compared;
    // a plain border would pass a test for nonzero.
    EXPECT_EQ((GetWindowLongA(w, GWL_STYLE) & WS_CAPTION) == WS_CAPTION, c.caption);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(g_context.clientWidth, client.right);
    EXPECT_EQ(g_context.clientHeight, client.bottom);
    EXPECT_EQ(g_context.hwndBillboard, nullptr);  // silent, at once, or no bitmap
    // Has to come before the next Reset, which would lose the handles.
    DestroyAll();
  }
}

// Sizes a 40-byte header, 256 palette entries of 4 bytes for 8 bits, and rows padded to 4 bytes.
// At 60 by 40 a row takes 60 bytes with 8 bits and 180 with 24, giving 3464 and 7240 bytes in all.
std::vector<uint8_t> Dib(int w, int h, int bits) {
  std::vector<uint8_t> b(40 + (bits == 8 ? 1024 : 0) + ((w * bits + 31) / 32) * 4 * h, 0);
  b[0] = 40;
  // Only the low byte of width and height is written, so both must stay below 256.
  b[4] = uint8_t(w);
  b[8] = uint8_t(h);
  b[12] = 1;
  b[14] = uint8_t(bits);
  if (bits == 8) {
    // Palette entries are stored as blue, green, red and a spare byte, so red is at offset 2.
    b[40 + 4 * 5 + 2] = 0x12;  // entry 5: red 0x12, green 0x34, blue 0x56
    b[40 + 4 * 5 + 1] = 0x34;
    b[40 + 4 * 5 + 0] = 0x56;
  }
  return b;
}

TEST_F(StubWindowsTest, BillboardTakesTheBitmapsSizeAndPalette) {
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    Reset();
    std::vector<uint8_t> dib = Dib(60, 40, bits);
    ASSERT_TRUE(CheckBillboardBitmap(dib.data(), uint32_t(dib.size()), &g_bitmap));
    // The context keeps a pointer into dib, which is freed at the end of the iteration; DestroyAll
    // therefore runs while it still exists.
    g_context.bitmapData = dib.data();
    ASSERT_EQ(CreateStubWindows(GetModuleHandleA(nullptr)), 1);
    HWND b = static_cast<HWND>(g_context.hwndBillboard);
    ASSERT_NE(b, nullptr);
    char title[64];
    GetWindowTextA(b, title, sizeof title);
    EXPECT_STREQ(title, "Billboard Title");
    RECT r;
    GetWindowRect(b, &r);
    EXPECT_EQ(r.right - r.left, 60);
    EXPECT_EQ(r.bottom - r.top, 40);
    // Centred in the client area: a client width of 1024 gives a left edge of (1024 - 60) / 2 =
    // 482.
    EXPECT_EQ(r.left, (g_context.clientWidth - 60) / 2);
    EXPECT_EQ(r.top, (g_context.clientHeight - 40) / 2);
    EXPECT_EQ(g_context.billboardPending, 1);
    HPALETTE p = static_cast<HPALETTE>(g_context.backgroundPalette);
    if (bits == 8) {
      ASSERT_NE(p, nullptr);
      // With no buffer the call returns the number of entries in the palette.
      EXPECT_EQ(GetPaletteEntries(p, 0, 0, nullptr), 256u);
      PALETTEENTRY e;
      GetPaletteEntries(p, 5, 1, &e);
      EXPECT_EQ(e.peRed, 0x12);
      EXPECT_EQ(e.peGreen, 0x34);
      EXPECT_EQ(e.peBlue, 0x56);
      // The billboard's timer is for the billboard alone.
      SendMessageA(b, WM_TIMER, kStubTimerId, 0);
      // The same timer id clears waitFlag when it is sent to the background window, as
      // MessageTable checks, and billboardPending when it is sent to the billboard.
      EXPECT_EQ(g_context.billboardPending, 0);
    } else {
      // A 24-bit bitmap carries no colour table, so no palette is made from it.
      EXPECT_EQ(p, nullptr);
    }
    DestroyAll();
  }
}

}  // namespace
