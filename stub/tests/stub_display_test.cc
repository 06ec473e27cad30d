// The stub's windows on the virtual display: the billboard stays for its
// three seconds and shows the bitmap; /M4 shows the background window with
// the gradient at once; /S shows nothing. Pixels are read back from the
// screen.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "stub/layout/package_layout.h"
#include "stub_package_fixture.h"
#include "stub_run_harness.h"

namespace {

constexpr uint32_t kTop = 0x3366CC, kBottom = 0xCC6633;  // RGB

struct Colour {
  int r, g, b;
};

// Reads from the screen's device context, not the window's, so the test sees what is really
// displayed, including anything that covers the window. x and y are client coordinates. A point
// off the screen gives CLR_INVALID, which reads as white.
Colour ScreenPixel(HWND w, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(w, &p);
  HDC dc = GetDC(nullptr);
  COLORREF c = GetPixel(dc, p.x, p.y);
  ReleaseDC(nullptr, dc);
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

// Takes rgb with red in the high byte, the reverse of a COLORREF, and checks the channels one by
// one so that a failure names the wrong one.
void ExpectColour(Colour c, uint32_t rgb, const char* where) {
  EXPECT_EQ(c.r, int(rgb >> 16)) << where;
  EXPECT_EQ(c.g, int((rgb >> 8) & 0xFF)) << where;
  EXPECT_EQ(c.b, int(rgb & 0xFF)) << where;
}

// The stub's windows share a class, so the title tells them apart: the billboard carries the
// package title, the background window a single blank.
HWND FindStubWindow(const char* title) { return FindWindowA("QMRTInstall", title); }

// Joins the thread that runs the stub however the test leaves its scope.
struct Joiner {
  // A failed ASSERT returns from the test at once, and destroying a std::thread that is still
  // joinable would end the whole process.
  std::thread& t;
  ~Joiner() {
    if (t.joinable()) t.join();
  }
};

// Prepares a work directory, a patched stub and a small package for each test. Write joins stub
// and package into one setup file, and a test may pass a changed copy of the spec.
class StubDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = NewWorkDir();
    Bytes stub = PatchedStub(ReadFileBytes(BuildDir() + "STUB32T.exe"));
    // PatchedStub returns nothing for an unreadable file or one without exactly one size tag; the
    // test body is then skipped.
    ASSERT_FALSE(stub.empty());
    spec_.bitmap = MakeBitmap(240, 120, 24, kTop, kBottom);
    spec_.script = Bytes(1000, 'S');
    spec_.engine = ReadFileBytes(BuildDir() + "kest_standin.dll");
    spec_.next = Bytes(10, 'N');
    stub_ = stub;
  }
  std::string Write(const PackageSpec& spec) {
    PackageGeometry g;
    Bytes file = stub_;
    // The package follows the stub directly, so its start is the stub's size.
    Bytes p = BuildPackage(spec, uint32_t(stub_.size()), &g);
    file.insert(file.end(), p.begin(), p.end());
    std::string path = dir_ + "SETUP.EXE";
    EXPECT_TRUE(WriteFileBytes(path, file));
    return path;
  }
  std::string dir_;
  Bytes stub_;
  PackageSpec spec_;
};

TEST_F(StubDisplayTest, BillboardShowsTheBitmapForThreeSeconds) {
  std::string setup = Write(spec_);
  // Pumps longer than the billboard's three seconds, so the engine is still running when that time
  // ends.
  ScopedEnv env({{"QM_STANDIN_PUMP_MS", "4500"}});
  StubRun r;
  std::thread run([&] { r = RunStub(setup, "", dir_ + "engine.txt", false); });
  // Declared after r, env and the thread, so it is destroyed first and the thread has ended before
  // anything it uses goes away.
  Joiner joiner{run};

  HWND billboard = nullptr;
  DWORD start = GetTickCount();
  while (!billboard && GetTickCount() - start < 15000) {
    billboard = FindStubWindow(spec_.title.c_str());
    if (!billboard) Sleep(20);
  }
  DWORD seen = GetTickCount();
  ASSERT_NE(billboard, nullptr) << "no billboard";
  // Leaves time for painting before pixels are read.
  Sleep(1000);
  RECT rc;
  GetClientRect(billboard, &rc);
  EXPECT_EQ(rc.right, 240);
  EXPECT_EQ(rc.bottom, 120);
  RECT wr;
  GetWindowRect(billboard, &wr);
  int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_NEAR(wr.left, (screenW - 240) / 2, 8);  // centred on the background's client area
  EXPECT_NEAR(wr.top, (screenH - 120) / 2, 8);
  EXPECT_TRUE(IsWindowVisible(billboard));
  // Right edge, clear of the title and the status text.
  ExpectColour(ScreenPixel(billboard, 236, 3), kTop, "upper half");
  ExpectColour(ScreenPixel(billboard, 236, 116), kBottom, "lower half");
  // Waits for what is left of the three seconds since the window was seen, or not at all if that
  // time has passed.
  Sleep(seen + 3000 > GetTickCount() ? seen + 3000 - GetTickCount() : 0);
  EXPECT_TRUE(IsWindow(billboard)) << "billboard gone before three seconds";
  run.join();

  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.engine["billboardPending"], "1");
  EXPECT_EQ(r.engine["hasBillboard"], "1");
  EXPECT_EQ(r.engine["mainVisible"], "0");  // background mode 2
  ASSERT_FALSE(r.engine["billboardDoneTick"].empty()) << "the billboard's time never ran out";
  // Both ticks come from the same system-wide count. The range leaves room for the polling on both
  // sides and for a slow machine.
  long shown = long(std::stoul(r.engine["billboardDoneTick"]) - seen);
  EXPECT_GE(shown, 2800);
  EXPECT_LE(shown, 3800);
}

TEST_F(StubDisplayTest, ShowAtOnceShowsTheGradient) {
  PackageSpec spec = spec_;
  spec.headerFlags &= ~layout::HeaderFlags::kBackgroundModeMask;  // mode 0: maximized
  std::string setup = Write(spec);
  ScopedEnv env({{"QM_STANDIN_PUMP_MS", "2500"}});
  StubRun r;
  std::thread run([&] { r = RunStub(setup, "/M4", dir_ + "engine.txt", false); });
  Joiner joiner{run};

  HWND main = nullptr;
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 15000) {
    // The window can exist before it is shown, so finding it isn't enough to leave the loop.
    main = FindStubWindow(" ");
    if (main && IsWindowVisible(main)) break;
    Sleep(50);
  }
  ASSERT_TRUE(main && IsWindowVisible(main)) << "background window not shown";
  Sleep(800);
  EXPECT_EQ(FindStubWindow(spec.title.c_str()), nullptr) << "a billboard with /M4";
  RECT rc, wr;
  GetClientRect(main, &rc);
  GetWindowRect(main, &wr);
  // The gradient has 96 bands; a lower window would leave some without a row of their own to
  // sample.
  ASSERT_GT(rc.bottom, 96) << "window " << wr.left << "," << wr.top << "," << wr.right << ","
                           << wr.bottom << " zoomed " << IsZoomed(main);
  int x = rc.right / 2;
  // Band 0 is the start colour; band 95 the start plus the whole change.
  ExpectColour(ScreenPixel(main, x, 1), 0x8000FF, "band 0");
  ExpectColour(ScreenPixel(main, x, rc.bottom - 1), 0x000000, "band 95");
  // The middle of band 48, away from its edges: a client height of 960 gives (480 + 490) / 2 =
  // 485.
  int band48 = (48 * rc.bottom / 96 + 49 * rc.bottom / 96) / 2;
  // Red is 128 - 128 * 48 / 95 = 128 - 64 = 0x40 and blue 255 - 255 * 48 / 95 = 255 - 128 = 0x7F,
  // with each quotient truncated.
  ExpectColour(ScreenPixel(main, x, band48), 0x40007F, "band 48");
  run.join();

  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.engine["showAtOnce"], "1");
  EXPECT_EQ(r.engine["hasBillboard"], "0");
  EXPECT_EQ(r.engine["mainVisible"], "1");
  EXPECT_GE(std::stoi(r.engine["displayGraphicsCalls"]), 1);  // the engine paints over it
}

TEST_F(StubDisplayTest, SilentRunShowsNoWindow) {
  std::string setup = Write(spec_);
  ScopedEnv env({{"QM_STANDIN_PUMP_MS", "1500"}});
  StubRun r;
  std::thread run([&] { r = RunStub(setup, "/S", dir_ + "engine.txt", false); });
  Joiner joiner{run};
  bool sawVisible = false;
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 1500) {
    HWND b = FindStubWindow(spec_.title.c_str());
    HWND m = FindStubWindow(" ");
    // A hidden window is allowed in a silent run; a visible one is what fails the test.
    if ((b && IsWindowVisible(b)) || (m && IsWindowVisible(m))) sawVisible = true;
    Sleep(50);
  }
  run.join();
  EXPECT_FALSE(sawVisible);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.engine["hasBillboard"], "0");
  EXPECT_EQ(r.engine["billboardPending"], "0");
  // Nothing is pending from the start, so the engine's first pass through its pump loop records
  // the time.
  EXPECT_LE(std::stoi(r.engine["billboardDoneMs"]), 100);  // nothing to wait for
  EXPECT_EQ(r.engine["mainVisible"], "0");
}

}  // namespace
