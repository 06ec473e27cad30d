// The wizard frame with pages inside it, its system commands, the wizard
// picture, and f31 walking a sequence over the engine's variables.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/core/variables.h"
#include "engine/kest/dialogs/wizard_frame.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/graphics/tests/picture_bytes.h"
#include "engine/kest/logic/message_style.h"
#include "test_context.h"

namespace kest {
namespace dialogs {
namespace {

// Returning TRUE for WM_INITDIALOG lets the dialog manager give the page its default focus; FALSE
// for the rest leaves them to the default handling.
INT_PTR CALLBACK PageProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Answers the next visible box of ours titled `title` with `button`.
std::thread AnswerBox(const char* title, int button) {
  // The answer has to come from a second thread: SC_CLOSE is sent with SendMessageA, which returns
  // only once the question box has been answered. The caller therefore starts this thread first
  // and joins it afterwards.
  return std::thread([title, button] {
    // 500 tries with 20 ms between them wait about 10 seconds for the box; after that the thread
    // ends without having answered anything.
    for (int i = 0; i < 500; ++i) {
      HWND w = FindWindowA("#32770", title);
      DWORD pid = 0;
      if (w) GetWindowThreadProcessId(w, &pid);
      // "#32770" is the class of every standard dialog, so a box of another process could carry
      // the same title; the process id rules that out.
      if (w && pid == GetCurrentProcessId() && IsWindowVisible(w)) {
        Sleep(50);
        // Posted rather than sent, so this thread does not wait while the box handles the click.
        PostMessageA(w, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        return;
      }
      Sleep(20);
    }
  });
}

class Wizard : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs for each test, but a window class can be registered only once per process under
    // the same name and module, hence the static flag.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = WizardDlg;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      // EnsureWizardFrame creates its window by this class name, so the two strings must stay
      // equal.
      wc.lpszClassName = "QMRTWizard";
      RegisterClassA(&wc);
      registered = true;
    }
    t_.SetMessage(kMsgQuitConfirm, "Are you sure you want to quit?");
    // The frame is owned by the main window only while that is visible, and the first test checks
    // the owner.
    ShowWindow(g.hwndMain, SW_SHOWNA);
    engine::UseVariableTable(&table_);
    engine::SetVariable("CMDLINE", "");
  }
  void TearDown() override {
    // g_wizard is global and outlives the fixture. Releasing it here gives the next test a zeroed
    // state, and detaching the table keeps the engine from pointing into table_ after the fixture
    // is gone.
    ReleaseWizard();
    engine::UseVariableTable(nullptr);
  }
  TestContext t_;
  engine::VariableTable table_ = {};
};

TEST_F(Wizard, ThreePagesInOneFrame) {
  HWND frame = EnsureWizardFrame();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(g_wizard.frameIsNew);
  EXPECT_FALSE(IsWindowEnabled(g.hwndMain)) << "the background waits while the wizard runs";
  EXPECT_EQ(GetWindow(frame, GW_OWNER), g.hwndMain);
  EXPECT_EQ(seam::WizardFrame(), frame);
  // The frame is made 1 x 1, so it gets a real size here; this rectangle is what the ignored
  // system commands must leave unchanged.
  SetWindowPos(frame, nullptr, 10, 10, 420, 300, SWP_NOZORDER | SWP_SHOWWINDOW);
  RECT before;
  GetWindowRect(frame, &before);
  for (int page = 0; page < 3; ++page) {
    // A second call must find the living window and hand it back, which also turns frameIsNew off.
    EXPECT_EQ(EnsureWizardFrame(), frame);
    EXPECT_FALSE(g_wizard.frameIsNew);
    HWND p = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(201), frame,
                                PageProc, 0);
    ASSERT_TRUE(p);
    SetWizardLevelDialog(p);
    EXPECT_EQ(GetParent(p), frame);
    SetFocus(frame);
    // The page may pass the focus on to one of its controls, so a child of the page counts as
    // well.
    EXPECT_TRUE(GetFocus() == p || IsChild(p, GetFocus())) << "the focus goes to the page";
    // Maximize, minimize and size do nothing.
    SendMessageA(frame, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    SendMessageA(frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Pump();
    RECT now;
    GetWindowRect(frame, &now);
    EXPECT_TRUE(EqualRect(&now, &before));
    EXPECT_FALSE(IsZoomed(frame) || IsIconic(frame));
    // g_wizard.levelDialog keeps this dead handle until the next page is set; the IsWindow test in
    // WizardDlg stops the frame from focusing it.
    DestroyWindow(p);
  }
  // The close box asks; No keeps the frame, Yes cancels the run.
  std::thread no = AnswerBox("Install", 2);
  SendMessageA(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
  no.join();
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_EQ(t_.ctx().cancelRequested, 0);
  std::thread yes = AnswerBox("Install", 3);
  // Once confirmed, WizardDlg records the cancel and destroys the window; its WM_DESTROY clears
  // the stored handle and enables the main window, which the checks below follow one by one.
  SendMessageA(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
  yes.join();
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(t_.ctx().cancelRequested, kCancelUser);
  EXPECT_EQ(seam::WizardFrame(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(g.hwndMain));
  // Destroying the frame through the seam always gives the background back.
  EnsureWizardFrame();
  EXPECT_FALSE(IsWindowEnabled(g.hwndMain));
  seam::DestroyWizardFrame();
  EXPECT_TRUE(IsWindowEnabled(g.hwndMain));
  // Disabled by hand, because without a frame no WM_DESTROY will run: DestroyWizardFrame has to
  // enable the window itself.
  EnableWindow(g.hwndMain, FALSE);
  seam::DestroyWizardFrame();  // no frame at all: still enabled afterwards
  EXPECT_TRUE(IsWindowEnabled(g.hwndMain));
}

TEST_F(Wizard, PictureInItsBox) {
  graphics::test::BitmapSpec b;
  b.width = 10;
  b.height = 10;
  b.bpp = 24;
  b.tableEntries = 0;
  b.pixel = 0xFF0000;
  std::string block = graphics::test::PictureBlock(b, 0);
  // ReleaseWizard frees the picture with HeapFree on the process heap, so it must be allocated
  // from that heap.
  g_wizard.picture = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, block.size()));
  memcpy(g_wizard.picture, block.data(), block.size());
  g_wizard.pictureSize = uint32_t(block.size());
  g_wizard.x = 0;
  g_wizard.y = 0;
  g_wizard.colour = RGB(0, 0, 255);
  g_wizard.flags = kPictureInBox;
  HWND frame = EnsureWizardFrame();
  HWND p = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(201), frame, PageProc, 0);
  ASSERT_TRUE(p);
  HDC screen = GetDC(p);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 300, 300);
  HGDIOBJ old = SelectObject(mem, bm);
  RECT r;
  ASSERT_TRUE(DrawWizardPicture(p, mem, &r));
  // With x and y at 0 this is the same conversion DrawWizardPicture makes. If 100 units map to 180
  // pixels across, the box for the 10 pixel picture is 10 * 180 / 150 = 12 pixels wide.
  RECT units = {0, 0, 100, 100};
  MapDialogRect(p, &units);
  EXPECT_EQ(r.right - r.left, 10 * units.right / 150);
  EXPECT_EQ(r.bottom - r.top, 10 * units.bottom / 163);
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // A COLORREF keeps red in its low byte, so the picture's pixel 0xFF0000 reads back as RGB(255,
  // 0, 0).
  EXPECT_EQ(GetPixel(mem, cx, cy), RGB(255, 0, 0));
  // The corner shows the box colour only if the centred picture leaves it free. At 11 pixels the
  // offset is (11 - 10) / 2 = 0 and the picture covers it; above 12 at least one column stays
  // blue.
  if (r.right - r.left > 12) {
    EXPECT_EQ(GetPixel(mem, r.left, r.top), RGB(0, 0, 255));
  }
  // A damaged picture is not drawn.
  g_wizard.pictureSize = 12;
  EXPECT_FALSE(DrawWizardPicture(p, mem, &r));
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
  ReleaseDC(p, screen);
}

TEST_F(Wizard, F31WalksTheSequence) {
  engine::SetVariable("DIALOG", "");
  engine::SetVariable("DIR", "N");
  // Nine fixed fields come first, then the pages L, Y and B. The literals are split after \x7F
  // because a following D or B would be read as another hex digit. The last fixed field, the size,
  // is 0, so no picture is loaded.
  std::string params =
      std::string("1\x7F" "DIR\x7F" "DIALOG\x7F" "5\x7F" "6\x7F" "255\x7F" "0\x7F" "0\x7F" "0\x7F") +
      "L\x7FY\x7F" "B";
  contract::CompactDllCallParams p = {};
  p.parameterString = params.c_str();
  char page[64];
  auto Page = [&] {
    engine::GetVariable("DIALOG", page, sizeof page);
    return std::string(page);
  };
  // The page variable is empty, so the walk begins at the first page.
  EXPECT_EQ(f31(&p), 1);
  EXPECT_EQ(Page(), "L");
  EXPECT_TRUE(g_wizard.mode);
  EXPECT_EQ(g_wizard.x, 5);
  EXPECT_EQ(g_wizard.colour, COLORREF(255));
  EXPECT_EQ(p.wizardValue, 255u);
  EXPECT_EQ(f31(&p), 1);
  EXPECT_EQ(Page(), "Y");
  engine::SetVariable("DIR", "B");
  EXPECT_EQ(f31(&p), 1);
  EXPECT_EQ(Page(), "L");
  EXPECT_EQ(f31(&p), 1);  // back from the first page: stays
  EXPECT_EQ(Page(), "L");
  engine::SetVariable("DIR", "X");  // another direction while running: nothing
  EXPECT_EQ(f31(&p), 1);
  EXPECT_EQ(Page(), "L");
  engine::SetVariable("DIR", "N");
  // f31 makes no frame itself; this one is here so that the end of the sequence has a window to
  // destroy.
  EnsureWizardFrame();
  f31(&p);
  f31(&p);
  EXPECT_EQ(Page(), "B");
  EXPECT_FALSE(IsWindowEnabled(g.hwndMain));
  EXPECT_EQ(f31(&p), 0);  // next from the last page ends the sequence
  EXPECT_EQ(Page(), "");
  EXPECT_FALSE(g_wizard.mode);
  EXPECT_EQ(seam::WizardFrame(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(g.hwndMain));
  // A silent run shows no sequence.
  t_.ctx().silent = 1;
  EXPECT_EQ(f31(&p), 0);
  t_.ctx().silent = 0;
}

}  // namespace
}  // namespace dialogs
}  // namespace kest
