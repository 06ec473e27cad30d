// The directory chooser over a folder tree and a second drive, check lists
// and space labels, on a modeless page driven by direct messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/core/variables.h"
#include "engine/kest/dialogs/check_list.h"
#include "engine/kest/dialogs/directory_chooser.h"
#include "engine/kest/dialogs/space_figures.h"
#include "engine/kest/dialogs/space_label.h"
#include "engine/kest/dialogs/tests/window_shot.h"
#include "engine/kest/system/free_space.h"
#include "test_context.h"

namespace kest {
namespace dialogs {
namespace {

constexpr int kEdit = 100, kTree = 101, kDrives = 102, kCheck = 104, kLabel = 105, kShort = 106;
int g_refreshes = 0;
// Page hands this to the chooser with every WM_COMMAND, so a test sets it before it sends any
// command that browses.
const char* g_default = "";

// Stands in for a dialog page: it passes measuring, drawing and commands to the functions under
// test and adds no behaviour except the refresh count.
INT_PTR CALLBACK Page(HWND d, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_MEASUREITEM:
      reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = UINT(OwnerDrawnItemHeight(d));
      return TRUE;
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (di->CtlID == kCheck)
        DrawCheckListItem(di);
      else
        DrawFolderItem(di);
      return TRUE;
    }
    case WM_COMMAND:
      // A refresh request is recognised by id 0xFFFF together with an lParam of -1. It is counted
      // and then still goes through the chooser's command handler.
      if (LOWORD(wp) == 0xFFFF && lp == -1) ++g_refreshes;
      DirectoryChooserCommand(d, kEdit, LOWORD(wp), HIWORD(wp), g_default, false);
      return TRUE;
  }
  return FALSE;
}

// Empties the message queue without waiting, so that anything posted by the controls has been
// handled before a test looks at the result.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

std::string Text(HWND d, int id) {
  char buf[512] = "";
  GetDlgItemTextA(d, id, buf, sizeof buf);
  return buf;
}

std::string Item(HWND list, int i) {
  char buf[512] = "";
  SendMessageA(list, LB_GETTEXT, i, LPARAM(buf));
  return buf;
}

// The current directory belongs to the whole process, and browsing moves it. The tests read it to
// see where the chooser has gone.
std::string Current() {
  char buf[MAX_PATH];
  GetCurrentDirectoryA(sizeof buf, buf);
  return buf;
}

// Each test gets a new page, the same folder tree and C:\qmtree\Apps as the current directory. The
// folders are left in place afterwards; creating one that exists fails, and that result is
// ignored.
class Chooser : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(200), nullptr, Page, 0);
    ASSERT_TRUE(page_);
    // Parents come before children because CreateDirectoryA makes a single level. ALLCAPS,
    // MixedCase and .hidden are there for the rules on how names are shown or left out.
    for (const char* dir : {"C:\\qmtree", "C:\\qmtree\\Apps", "C:\\qmtree\\Apps\\Tools",
                            "C:\\qmtree\\Apps\\ALLCAPS", "C:\\qmtree\\Apps\\MixedCase",
                            "C:\\qmtree\\Apps\\.hidden", "C:\\qmtree\\Apps\\Tools\\Bin"})
      CreateDirectoryA(dir, nullptr);
    HANDLE f = CreateFileA("C:\\qmtree\\Apps\\file.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           0, nullptr);
    CloseHandle(f);
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\qmtree\\Apps"));
  }
  void TearDown() override {
    DestroyWindow(page_);
    // Leaves the tree, so that the next test does not inherit a directory from this one.
    SetCurrentDirectoryA("C:\\");
  }
  void DoubleClick(int index) {
    // LB_SETCURSEL sends no notification to the parent, so the double click is delivered by hand
    // as a WM_COMMAND.
    SendDlgItemMessageA(page_, kTree, LB_SETCURSEL, index, 0);
    SendMessageA(page_, WM_COMMAND, MAKEWPARAM(kTree, LBN_DBLCLK),
                 LPARAM(GetDlgItem(page_, kTree)));
  }
  TestContext tc_;
  HWND page_ = nullptr;
};

TEST_F(Chooser, BrowsesATree) {
  g_default = "C:\\qmtree\\Apps\\Client";
  FillDirectoryTree(page_, kTree, g_default, false);
  Pump();
  // Browsing the parent of the default shows the whole default.
  EXPECT_EQ(Text(page_, kEdit), "C:\\qmtree\\Apps\\Client");
  HWND tree = GetDlgItem(page_, kTree);
  // Three rows for the path down to Apps and three for its sub-folders; .hidden and file.txt must
  // not appear.
  ASSERT_EQ(SendMessageA(tree, LB_GETCOUNT, 0, 0), 6);
  const char* names[] = {"c:\\", "qmtree", "Apps", "allcaps", "MixedCase", "Tools"};
  // The low word is the depth, from 0 for the drive to 3 for the sub-folders. The high word is a
  // bitmap number: 12 marks the current folder, 11 the folders above it, 10 those below.
  const uint32_t data[] = {11u << 16, (11u << 16) + 1, (12u << 16) + 2,
                           (10u << 16) + 3, (10u << 16) + 3, (10u << 16) + 3};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Item(tree, i), names[i]) << i;
    EXPECT_EQ(uint32_t(SendMessageA(tree, LB_GETITEMDATA, i, 0)), data[i]) << i;
  }
  EXPECT_EQ(SendMessageA(tree, LB_GETCURSEL, 0, 0), 2);
  // Pictures are taken only when this environment variable is set; no check depends on them.
  if (getenv("QM_SHOTS")) {
    ShowWindow(page_, SW_SHOW);
    SaveWindowShot(page_, "page-chooser");
  }
  // A sub-folder: it and the new folder's name.
  DoubleClick(5);
  EXPECT_EQ(Current(), "C:\\qmtree\\Apps\\Tools");
  EXPECT_EQ(Text(page_, kEdit), "C:\\qmtree\\Apps\\Tools\\Client");
  // The rows are now c:\, qmtree, Apps, Tools and Bin, so row 3 is the current folder and row 1 is
  // qmtree.
  EXPECT_EQ(Item(tree, 4), "Bin");
  // The current folder does nothing; a parent goes up.
  DoubleClick(3);
  EXPECT_EQ(Current(), "C:\\qmtree\\Apps\\Tools");
  DoubleClick(1);
  EXPECT_EQ(Current(), "C:\\qmtree");
  // At the drive root the whole default without its drive.
  DoubleClick(0);
  EXPECT_EQ(Current(), "C:\\");
  EXPECT_EQ(Text(page_, kEdit), "C:\\qmtree\\Apps\\Client");
  // Browse-default flag outside a root: the folder alone.
  SetCurrentDirectoryA("C:\\qmtree\\Apps");
  FillDirectoryTree(page_, kTree, g_default, true);
  EXPECT_EQ(Text(page_, kEdit), "C:\\qmtree\\Apps");
  // Painting the owner-drawn items with the folder bitmaps.
  UpdateWindow(page_);
  EXPECT_GT(OwnerDrawnItemHeight(page_), 0);
  EXPECT_TRUE(EngineBitmap(10) && EngineBitmap(11) && EngineBitmap(12) && EngineBitmap(2));
}

TEST_F(Chooser, DrivesAndAFailedChange) {
  g_default = "C:\\qmtree\\Apps\\Client";
  HWND combo = GetDlgItem(page_, kDrives);
  FillDriveCombo(combo, GetDlgItem(page_, 103));
  int count = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  ASSERT_GE(count, 2);  // c: and z: at least
  // Which drives exist depends on the machine, so the two rows are looked up by their letter
  // instead of being assumed.
  int c = -1, z = -1;
  for (int i = 0; i < count; ++i) {
    char text[256];
    SendMessageA(combo, CB_GETLBTEXT, i, LPARAM(text));
    uint32_t data = uint32_t(SendMessageA(combo, CB_GETITEMDATA, i, 0));
    if (text[0] == 'c') {
      c = i;
      // The low word is the drive's place in the alphabet counted from 0, hence 2 for c.
      EXPECT_EQ(data, (3u << 16) + 2) << text;
    }
    if (text[0] == 'z') z = i;
    EXPECT_EQ(std::string(text).substr(1, 3), ":  ") << text;
  }
  ASSERT_GE(c, 0);
  ASSERT_GE(z, 0);
  // The drive of the current directory is the one selected after filling.
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), c);
  // A second drive: browsing moves there.
  SendMessageA(combo, CB_SETCURSEL, z, 0);
  SendMessageA(page_, WM_COMMAND, MAKEWPARAM(kDrives, CBN_SELCHANGE), LPARAM(combo));
  EXPECT_EQ(toupper(Current()[0]), 'Z');
  EXPECT_EQ(Item(GetDlgItem(page_, kTree), 0), "z:\\");
  EXPECT_EQ(SendDlgItemMessageA(page_, kTree, LB_GETTOPINDEX, 0, 0), 0);
  // Back to a known folder on C, because the failed change below is expected to return there.
  SetCurrentDirectoryA("C:\\qmtree\\Apps");
  // A drive that cannot be made current: back to the previous one, silently.
  LRESULT bad = SendMessageA(combo, CB_ADDSTRING, 0, LPARAM("q:  dangling"));
  // Built like a real entry, with 'q' - 'a' = 16 in the low word, so that the chooser goes as far
  // as trying the drive.
  SendMessageA(combo, CB_SETITEMDATA, bad, LPARAM((3u << 16) + ('q' - 'a')));
  SendMessageA(combo, CB_SETCURSEL, bad, 0);
  SendMessageA(page_, WM_COMMAND, MAKEWPARAM(kDrives, CBN_SELCHANGE), LPARAM(combo));
  EXPECT_EQ(Current(), "C:\\qmtree\\Apps");
  char text[256];
  // The combo must have gone back as well, not only the current directory.
  SendMessageA(combo, CB_GETLBTEXT, SendMessageA(combo, CB_GETCURSEL, 0, 0), LPARAM(text));
  EXPECT_EQ(text[0], 'c');
}

TEST_F(Chooser, CheckListToggles) {
  HWND list = GetDlgItem(page_, kCheck);
  AttachCheckList(list);
  // The literal is split because a hex escape takes in every hex digit that follows; in one piece,
  // "\x7F100" would be read as a single character.
  SendMessageA(list, LB_ADDSTRING, 0, LPARAM("Alpha\x7F" "100 k"));
  SendMessageA(list, LB_ADDSTRING, 0, LPARAM("Beta"));
  // Item data 1 means checked. Beta starts checked, Alpha starts with the default 0.
  SendMessageA(list, LB_SETITEMDATA, 1, 1);
  UpdateWindow(page_);
  if (getenv("QM_SHOTS")) {
    ShowWindow(page_, SW_SHOW);
    SaveWindowShot(page_, "page-checklist");
  }
  // Click positions are derived from the row height. With h = 16, (2, 8) lies in the box of row 0
  // and (46, 24) on the text of row 1.
  int h = int(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  g_refreshes = 0;
  // A click in the box toggles and refreshes.
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, h / 2));
  SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(2, h / 2));
  Pump();
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 0, 0), 1);
  EXPECT_EQ(g_refreshes, 1);
  // A click on the text only selects.
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(h + 30, h + h / 2));
  SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(h + 30, h + h / 2));
  Pump();
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 1);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(g_refreshes, 1);
  // The space key toggles the current item.
  SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
  Pump();
  // The click before had made Beta the current item, so the key takes it from 1 to 0 and the count
  // from 1 to 2.
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 0);
  EXPECT_EQ(g_refreshes, 2);
  DetachCheckList(list);
  // Once detached, the key must do nothing: a toggle would turn Beta's 0 back into 1.
  SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 0);
}

TEST_F(Chooser, SpaceLabelsAndShortPaths) {
  // Static, so the table outlives the test even if the assertion on the free space leaves it
  // before the table is withdrawn.
  static engine::VariableTable table;
  engine::UseVariableTable(&table);
  engine::SetVariable("MAINDIR", "C:\\qmtree");
  engine::SetVariable("COMPONENTS", "B");
  // The disk is shared with other tests: free space may move a little
  // between our query and the label's.
  auto Roughly = [](const std::string& shown, int64_t want) {
    long long v = 0;
    // sscanf returns 1 as soon as the number is read, whether or not " k" follows, so the suffix
    // is compared separately.
    bool ok = sscanf(shown.c_str(), "%lld k", &v) == 1 && shown.size() > 2 &&
              shown.substr(shown.size() - 2) == " k";
    // Allows 65536 KB, that is 64 MB, in either direction.
    return ok && v > want - 65536 && v < want + 65536;
  };
  int64_t free = GetFreeDiskSpaceKb("C:\\qmtree", 0);
  ASSERT_GT(free, 0);
  UpdateSpaceLabel(page_, kLabel, "", "MAINDIR");
  EXPECT_TRUE(Roughly(Text(page_, kLabel), free)) << Text(page_, kLabel);
  // COMPONENTS is "B": A fails and 200 is skipped, B matches and 300 is added. No path variable is
  // named, so the label shows 1300 - 1000 = 300.
  UpdateSpaceLabel(page_, kLabel, "1000 COMPONENTS\tA 200 B 300", "");
  EXPECT_EQ(Text(page_, kLabel), "300 k");
  // The name behind 0x7F asks for free space, from which the whole total of 1300 is taken, base
  // included. The M ends the hex escape, so this literal needs no split.
  UpdateSpaceLabel(page_, kLabel, "1000 COMPONENTS\tA 200 B 300\x7FMAINDIR", "");
  EXPECT_TRUE(Roughly(Text(page_, kLabel), free - 1300)) << Text(page_, kLabel);
  // A marker text that shows whether a call with both fields empty leaves the label alone.
  SetDlgItemTextA(page_, kLabel, "kept");
  UpdateSpaceLabel(page_, kLabel, "", "");
  EXPECT_EQ(Text(page_, kLabel), "kept");
  engine::UseVariableTable(nullptr);

  // A narrow label: the path is shortened, never below four characters.
  SetPathTextToFit(GetDlgItem(page_, kShort), "C:\\Program Files\\Company\\Product\\bin");
  std::string shown = Text(page_, kShort);
  EXPECT_NE(shown, "C:\\Program Files\\Company\\Product\\bin");
  EXPECT_GE(shown.size(), 4u);
  EXPECT_NE(shown.find("..."), std::string::npos);
  // Nothing fits into one pixel, so this reaches the lower limit of the shortening: the first
  // character and the dots.
  MoveWindow(GetDlgItem(page_, kShort), 0, 0, 1, 10, FALSE);
  SetPathTextToFit(GetDlgItem(page_, kShort), "C:\\Program Files\\Company");
  EXPECT_EQ(Text(page_, kShort), "C...");
}

TEST_F(Chooser, RichTextStreamedOnce) {
  // Loading the library registers the "RichEdit" window class, so it has to come before
  // CreateWindowExA.
  HMODULE rich = LoadLibraryA("RICHED32.DLL");
  ASSERT_TRUE(rich);
  HWND edit = CreateWindowExA(0, "RichEdit", "", WS_CHILD | ES_MULTILINE, 0, 0, 200, 100, page_,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(edit);
  std::string rtf = "{\\rtf1\\ansi ";
  for (int i = 0; i < 3000; ++i) rtf += "word ";  // larger than one stream chunk
  rtf += "end}";
  StreamTextToRichEdit(edit, rtf.c_str());
  int n = GetWindowTextLengthA(edit);
  // One extra character for the NUL that GetWindowTextA writes; the resize below drops it again.
  std::string text(size_t(n) + 1, '\0');
  GetWindowTextA(edit, &text[0], n + 1);
  text.resize(size_t(n));
  EXPECT_EQ(text.substr(0, 10), "word word ");
  EXPECT_EQ(text.substr(text.size() - 3), "end");
  // The exact length, 3000 * 5 + 3 = 15003, shows that no part was lost or streamed twice, which
  // the checks of both ends alone would miss.
  EXPECT_EQ(text.size(), 3000u * 5 + 3);
  DestroyWindow(edit);
}

// Checks only the number of rows. The time is printed and not compared with a limit, so a slow
// machine does not fail the test.
TEST_F(Chooser, BenchmarkTwoThousandFolders) {
  CreateDirectoryA("C:\\qmwide", nullptr);
  char name[64];
  for (int i = 0; i < 2000; ++i) {
    wsprintfA(name, "C:\\qmwide\\Folder %04d", i);
    CreateDirectoryA(name, nullptr);
  }
  SetCurrentDirectoryA("C:\\qmwide");
  auto t0 = std::chrono::steady_clock::now();
  FillDirectoryTree(page_, kTree, "C:\\qmwide\\Client", false);
  UpdateWindow(page_);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(SendDlgItemMessageA(page_, kTree, LB_GETCOUNT, 0, 0), 2002);
  printf("benchmark: directory chooser over 2,000 sub-folders: %lld ms\n",
         static_cast<long long>(ms));
}

}  // namespace
}  // namespace dialogs
}  // namespace kest
