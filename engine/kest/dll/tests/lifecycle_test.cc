// The hand-over of the stub's billboard: its palette and bitmap go, and the
// quit message its destruction posts does not reach the first dialog.
#include <gtest/gtest.h>

#include "engine/kest/dll/pump.h"
#include "engine/kest/dll/run_lifecycle.h"
#include "test_context.h"

namespace {

LRESULT CALLBACK QuitOnDestroy(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DESTROY) PostQuitMessage(0);  // as the stub's window procedure does
  if (m == WM_TIMER && kest::g.ctx) kest::g.ctx->billboardPending = 0;
  return DefWindowProcA(w, m, wp, lp);
}

TEST(ReplaceBillboard, FreesPaletteAndBitmapAndSwallowsTheQuit) {
  TestContext t;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = QuitOnDestroy;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KestTestBillboard";
  RegisterClassA(&wc);
  HWND billboard = CreateWindowExA(0, "KestTestBillboard", "Billboard", WS_POPUP | WS_VISIBLE, 0,
                                   0, 100, 100, nullptr, nullptr, wc.hInstance, nullptr);
  StubContext& c = t.ctx();
  c.hwndBillboard = billboard;
  c.billboardPending = 1;
  SetTimer(billboard, 1, 300, nullptr);
  struct {
    LOGPALETTE p;
    PALETTEENTRY more[1];
  } pal = {{0x300, 2, {{1, 2, 3, 0}}}, {{4, 5, 6, 0}}};
  HPALETTE palette = CreatePalette(&pal.p);
  c.backgroundPalette = palette;
  c.bitmapHandle = GlobalAlloc(GMEM_MOVEABLE, 64);
  c.bitmapData = static_cast<uint8_t*>(GlobalLock(c.bitmapHandle));
  c.headerFlags = 2;  // background never shown

  DWORD start = GetTickCount();
  kest::ReplaceBillboard();
  EXPECT_GE(GetTickCount() - start, 250u);  // waited for the billboard's timer
  EXPECT_FALSE(IsWindow(billboard));
  EXPECT_EQ(c.hwndBillboard, nullptr);
  EXPECT_EQ(c.backgroundPalette, nullptr);  // the stub deletes only what is set
  EXPECT_EQ(GetObjectType(palette), 0u);
  EXPECT_EQ(c.bitmapHandle, nullptr);
  EXPECT_EQ(c.bitmapData, nullptr);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST(FailStartUp, ClosesThePackageAndDestroysTheStubsWindows) {
  TestContext t;
  StubContext& c = t.ctx();
  std::string path = TempPath("kest_failstart.bin");
  CloseHandle(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  c.packageFile = int32_t(_lopen(path.c_str(), OF_READ));
  ASSERT_NE(c.packageFile, -1);
  // A background window that posts the quit on destruction, as the stub's.
  WNDCLASSA wc = {};
  wc.lpfnWndProc = QuitOnDestroy;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KestTestMain";
  RegisterClassA(&wc);
  HWND main = CreateWindowExA(0, "KestTestMain", " ", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              wc.hInstance, nullptr);
  HWND testMain = static_cast<HWND>(c.hwndMain);
  c.hwndMain = main;
  kest::g.hwndMain = main;
  kest::g.tempFiles = new contract::BoundedString<256>[kest::kTempListSize];
  EXPECT_EQ(kest::FailStartUp(), 1);
  EXPECT_EQ(c.packageFile, -1);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_TRUE(DeleteFileA(path.c_str()));  // no handle left open on it
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  c.hwndMain = testMain;
}

}  // namespace
