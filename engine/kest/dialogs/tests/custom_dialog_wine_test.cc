// Custom dialogs from compiled sets, answered from a second thread as a
// user would: controls filled and read back, Back, go-to, nested dialogs,
// cancel and Esc, links, path checks, damaged sets, the disk prompt.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dialogs/custom_dialog.h"
#include "engine/kest/dialogs/dialog_set_record.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/log/install_log.h"
#include "test_context.h"

namespace {

using namespace kest::dialogs;

std::vector<uint8_t> ReadSet(const char* name) {
  const char* dir = getenv("QM_DIALOG_SETS");
  std::string path = std::string("Z:") + (dir ? dir : ".") + "/" + name;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Find {
  const std::string* title;
  HWND found;
};
BOOL CALLBACK FindProc(HWND w, LPARAM lp) {
  Find* f = reinterpret_cast<Find*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char t[256];
  if (pid == GetCurrentProcessId() && IsWindowVisible(w) && GetWindowTextA(w, t, sizeof t) &&
      *f->title == t) {
    f->found = w;
    return FALSE;
  }
  return TRUE;
}
HWND FindOwnWindow(const std::string& title) {
  Find f = {&title, nullptr};
  EnumWindows(FindProc, LPARAM(&f));
  return f.found;
}

BOOL CALLBACK CloseOwn(HWND w, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == GetCurrentProcessId() && IsWindowVisible(w)) PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
  return TRUE;
}

// The window a step acts on: ours, visible, titled so, and enabled (one
// with a box over it is not the one to answer).
struct FindActive {
  const std::string* title;
  HWND found;
};
BOOL CALLBACK FindActiveProc(HWND w, LPARAM lp) {
  FindActive* f = reinterpret_cast<FindActive*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char t[256];
  if (pid == GetCurrentProcessId() && IsWindowVisible(w) && IsWindowEnabled(w) &&
      GetWindowTextA(w, t, sizeof t) && *f->title == t) {
    f->found = w;
    return FALSE;
  }
  return TRUE;
}
HWND FindActiveOwnWindow(const std::string& title) {
  FindActive f = {&title, nullptr};
  EnumWindows(FindActiveProc, LPARAM(&f));
  return f.found;
}

// Steps run on a thread of their own, each when its dialog shows. A window
// a step acted on is answered again only after it was seen gone, hidden or
// disabled (under a box it opened) since: on a slow machine the driver
// would otherwise find the same window, not yet ended, for the next step.
struct Step {
  std::string title;
  std::function<void(HWND)> act;
};
class Driver {
 public:
  explicit Driver(std::vector<Step> steps) : steps_(std::move(steps)) {
    thread_ = std::thread([this] {
      std::map<HWND, bool> acted;  // window -> changed since the step
      auto ready = [&](const std::string& title) -> HWND {
        for (auto& a : acted)
          if (!IsWindow(a.first) || !IsWindowVisible(a.first) || !IsWindowEnabled(a.first))
            a.second = true;
        HWND w = FindActiveOwnWindow(title);
        auto it = w ? acted.find(w) : acted.end();
        return it == acted.end() || it->second ? w : nullptr;
      };
      for (Step& s : steps_) {
        HWND w = nullptr;
        // Only a bound for a failing test: a dialog shows in well under a
        // second, but a loaded machine may take many.
        for (DWORD start = GetTickCount(); !(w = ready(s.title)) && GetTickCount() - start < 60000;)
          Sleep(20);
        if (!w) {
          // Close whatever is left, so that a failing test does not hang.
          fprintf(stderr, "no dialog \"%s\"\n", s.title.c_str());
          for (int k = 0; k < 100; ++k) {
            HWND c = FindOwnWindow("Install");
            if (c) PostMessageA(GetDlgItem(c, 3), BM_CLICK, 0, 0);
            EnumWindows(CloseOwn, 0);
            Sleep(200);
          }
          return;
        }
        Sleep(50);
        s.act(w);
        acted[w] = false;
        ++done_;
        if (getenv("QM_DRIVER_TRACE")) fprintf(stderr, "answered \"%s\"\n", s.title.c_str());
      }
    });
  }
  ~Driver() { Join(); }
  size_t Join() {
    if (thread_.joinable()) thread_.join();
    return done_;
  }

 private:
  std::vector<Step> steps_;
  std::atomic<size_t> done_{0};
  std::thread thread_;
};

void Click(HWND dialog, int id) { PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// A click that keeps its page, sent: it has been handled when this returns,
// however slow the machine (bounded, should it open a box after all).
void ClickAndWait(HWND dialog, int id) {
  DWORD_PTR r = 0;
  SendMessageTimeoutA(GetDlgItem(dialog, id), BM_CLICK, 0, 0, SMTO_NORMAL, 20000, &r);
}

// Waits until `w` is gone or hidden; false when it still shows after 20 s.
bool WaitGone(HWND w) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < 20000; Sleep(20))
    if (!IsWindow(w) || !IsWindowVisible(w)) return true;
  return false;
}
std::string Text(HWND dialog, int id) {
  char t[70000];
  SendMessageA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof t, LPARAM(t));
  return t;
}

class CustomDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine's own table, which its seams make on first use.
    char unused[2];
    kest::seam::GetVariable("UNUSED", unused, sizeof unused);
    engine::g_header.languageCount = 1;
    engine::g_header.chosenLanguage = 0;
    LoadLibraryA("riched20.dll");
    t_.SetMessage(12, "The directory %s already exists, would you like to install into that directory anyway?");
    t_.SetMessage(20, "A file with that name already exists.");
    t_.SetMessage(21, "Invalid directory name specified or the removable media specified is not properly inserted.");
  }
  void TearDown() override { kest::seam::ReleaseRecordResources(); }
  void Hold(const char* name) {
    std::vector<uint8_t> bytes = ReadSet(name);
    ASSERT_FALSE(bytes.empty()) << name;
    ReleaseHeldDialogSet();
    g_held.data = AllocateSetBlock(uint32_t(bytes.size()));
    memcpy(g_held.data, bytes.data(), bytes.size());
    g_held.size = uint32_t(bytes.size());
    g_held.offset = 1;
  }
  std::string Var(const char* name) {
    char v[0x10000];
    engine::GetVariable(name, v, sizeof v);
    return v;
  }
  TestContext t_;
};

TEST_F(CustomDialogs, EveryControlKindFilledAndReadBack) {
  Hold("kinds.set");
  engine::SetVariable("PAGE", "one");
  engine::SetVariable("NAME", "Ann");
  engine::SetVariable("BANG", "!");
  engine::SetVariable("R", "aB");
  engine::SetVariable("C", "B");
  engine::SetVariable("COMBO", "green");
  engine::SetVariable("L", "03");
  engine::SetVariable("SHORT", "x");
  engine::SetVariable("BIG", std::string(32768, 'z').c_str());
  struct Seen {
    std::string hello, rich, name, big;
    bool bangEnabled, radio0Enabled, radio1Checked, checkBeta, checkAlpha;
    int listSel;
    std::string combo;
    bool focusOnShort;
  } seen = {};
  Driver d({{"Kinds one", [&](HWND w) {
               seen.hello = Text(w, 3);
               seen.name = Text(w, 4);
               seen.rich = Text(w, 5);
               seen.big = Text(w, 14);
               seen.bangEnabled = IsWindowEnabled(GetDlgItem(w, 6)) != 0;
               seen.radio0Enabled = IsWindowEnabled(GetDlgItem(w, 7)) != 0;
               seen.radio1Checked = SendMessageA(GetDlgItem(w, 8), BM_GETCHECK, 0, 0) == BST_CHECKED;
               seen.checkAlpha = SendMessageA(GetDlgItem(w, 10), BM_GETCHECK, 0, 0) == BST_CHECKED;
               seen.checkBeta = SendMessageA(GetDlgItem(w, 11), BM_GETCHECK, 0, 0) == BST_CHECKED;
               seen.listSel = int(SendMessageA(GetDlgItem(w, 13), LB_GETCURSEL, 0, 0));
               seen.combo = Text(w, 12);
               // Radio item 2, the first check box, the name; Next is kept
               // back once by the short entry.
               Click(w, 9);
               Click(w, 10);
               SendMessageA(GetDlgItem(w, 4), WM_SETTEXT, 0, LPARAM("Bob"));
               ClickAndWait(w, 15);
               // The short entry keeps the page; its value is stored already.
               seen.focusOnShort = IsWindow(w) && IsWindowVisible(w) && Var("SHORT") == "x";
               SendMessageA(GetDlgItem(w, 16), WM_SETTEXT, 0, LPARAM("long"));
               Click(w, 15);
             }}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ(1u, d.Join());
  EXPECT_EQ("Hello Ann", seen.hello);
  EXPECT_EQ("Ann", seen.name);
  EXPECT_EQ("Rich Ann", seen.rich.substr(0, 8));
  EXPECT_EQ(32768u, seen.big.size());
  EXPECT_FALSE(seen.bangEnabled) << "a button whose variable holds ! is disabled";
  EXPECT_FALSE(seen.radio0Enabled) << "lowercase a disables item 0";
  EXPECT_TRUE(seen.radio1Checked);
  EXPECT_TRUE(seen.checkBeta);
  EXPECT_FALSE(seen.checkAlpha);
  EXPECT_EQ(2, seen.listSel) << "digits 03 select the third item";
  EXPECT_EQ("green", seen.combo);
  EXPECT_TRUE(seen.focusOnShort);
  EXPECT_EQ("aC", Var("R")) << "flags 4 keep the lowercase letters";
  EXPECT_EQ("AB", Var("C"));
  EXPECT_EQ("03 three", Var("L"));
  EXPECT_EQ("Bob", Var("NAME"));
  EXPECT_EQ("long", Var("SHORT"));
  EXPECT_EQ("N", Var("DIR"));
  EXPECT_EQ("VERIFY", Var("DLG_EVENT_TYPE"));
}

TEST_F(CustomDialogs, BackGoToNestedAndCancel) {
  Hold("three.set");
  bool firstDisabledUnderNested = false;
  Driver d({{"First", [](HWND w) { Click(w, 4); }},          // go to Third
            {"Third", [](HWND w) { Click(w, 3); }},          // Back: First again
            {"First", [](HWND w) { Click(w, 5); }},          // nested Second
            {"Second", [&](HWND w) {
               firstDisabledUnderNested = !IsWindowEnabled(FindOwnWindow("First"));
               Click(w, 3);                                   // its Next finishes
             }}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ(4u, d.Join());
  EXPECT_TRUE(firstDisabledUnderNested);
  EXPECT_EQ("finish", Var("WHERE"));

  // Back on the first dialog ends the set normally.
  Driver back({{"First", [](HWND w) { Click(w, 9); }}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ("back", Var("WHERE"));

  // Cancel asks; Exit Setup aborts. Esc asks too; Resume keeps the page.
  Driver cancel({{"First", [](HWND w) { Click(w, 6); }},
                 {"Install", [](HWND w) { Click(w, 3); }}});
  EXPECT_EQ(1, RunHeldSetLoop());
  EXPECT_EQ(2u, cancel.Join());
  Driver esc({{"First", [](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }},
              {"Install", [](HWND w) { Click(w, 1); }},
              {"First", [](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }},
              {"Install", [](HWND w) { Click(w, 3); }}});
  EXPECT_EQ(1, RunHeldSetLoop());
  EXPECT_EQ(4u, esc.Join());
}

TEST_F(CustomDialogs, LinksHoverAndClick) {
  Hold("three.set");
  engine::SetVariable("OFF", "!");
  uint16_t hoverOn = 0, hoverOff = 0;
  Driver d({{"First", [&](HWND w) {
    HWND link = GetDlgItem(w, 7), off = GetDlgItem(w, 8);
    RECT r;
    GetWindowRect(off, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(w, WM_MOUSEMOVE, 0, 0);
    // The disabled link: no hover bit, and a click does nothing.
    DialogLayout layout;
    ControlRecord c;
    ReadDialogLayout(HeldView(), 0, 1, 0, &layout);
    ReadControlRecord(HeldView(), layout, 5, 1, 0, &c);
    hoverOff = c.flags & kButtonLinkHover;
    SendMessageA(w, WM_LBUTTONDOWN, 0, 0);
    GetWindowRect(link, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(w, WM_MOUSEMOVE, 0, 0);
    ReadControlRecord(HeldView(), layout, 4, 1, 0, &c);
    hoverOn = c.flags & kButtonLinkHover;
    PostMessageA(w, WM_LBUTTONDOWN, 0, 0);
  }}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ(1u, d.Join());
  EXPECT_EQ(kButtonLinkHover, hoverOn);
  EXPECT_EQ(0, hoverOff);
  EXPECT_EQ("link", Var("WHERE")) << "the click ran the link's action, not the disabled one's";
  EXPECT_EQ("!", Var("OFF"));
}

TEST_F(CustomDialogs, PathChecks) {
  Hold("path.set");
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string base = std::string(temp) + "qmpathcheck";
  std::string file = base + "file";
  CreateDirectoryA(base.c_str(), nullptr);
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(h);
  std::string deep = base + "\\a\\b\\c";
  std::string logPath = base + "log.txt";
  ASSERT_TRUE(kest::OpenInstallLog(logPath.c_str()));
  std::vector<std::string> messages;
  auto message = [&](HWND w) {
    messages.push_back(kest::g.messageText ? kest::g.messageText : "");
    Click(w, 1);
  };
  auto type = [](const std::string& text) {
    return [text](HWND w) {
      SendMessageA(GetDlgItem(w, 3), WM_SETTEXT, 0, LPARAM(text.c_str()));
      Click(w, 4);
    };
  };
  Driver d({{"Path", type(file)},                       // a file: message 20
            {"Install", message},
            {"Path", type(base + "\\bad|name")},        // refused name: 21
            {"Install", message},
            {"Path", type(base + "\\" + std::string(300, 'x'))},  // too long: 21
            {"Install", message},
            {"Path", type("")},                          // empty: refused
            {"Install", message},
            {"Path", type(base)},                        // exists: asked, No
            {"Install", [&](HWND w) {
               messages.push_back(kest::g.messageText ? kest::g.messageText : "");
               Click(w, 3);
             }},
            {"Path", type(deep)}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ(11u, d.Join());
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_NE(std::string::npos, messages[0].find("already exists")) << messages[0];
  for (int i = 1; i < 4; ++i)
    EXPECT_NE(std::string::npos, messages[i].find("Invalid directory")) << messages[i];
  EXPECT_EQ("The directory " + base + " already exists, would you like to install into that directory anyway?",
            messages[4]);
  DWORD a = GetFileAttributesA((base + "\\a\\b").c_str());
  EXPECT_TRUE(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(deep.c_str())) << "the last level is removed again";
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((base + "\\bad|name").c_str()));
  EXPECT_EQ(deep, Var("P"));
  // The made levels are logged, the removed last one is not.
  std::string finalLog = base + "final.txt";
  DeleteFileA(finalLog.c_str());
  kest::SetFinalLogPath(finalLog.c_str());
  kest::CloseInstallLog();
  std::string log = ReadWholeFile(finalLog);
  DeleteFileA(finalLog.c_str());
  EXPECT_NE(std::string::npos,
            log.find("Made Dir: " + base + "\\a\r\nMade Dir: " + base + "\\a\\b\r\n")) << log;
  EXPECT_EQ(std::string::npos, log.find("\\c\r\n")) << log;
  DeleteFileA(logPath.c_str());

  // Test mode creates nothing.
  kest::g.runMode = kest::kRunTest;
  std::string other = base + "\\t\\u";
  Driver test({{"Path", type(other)}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((base + "\\t").c_str()));
  kest::g.runMode = kest::kRunNormal;
  RemoveDirectoryA((base + "\\a\\b").c_str());
  RemoveDirectoryA((base + "\\a").c_str());
  DeleteFileA(file.c_str());
  RemoveDirectoryA(base.c_str());
}

TEST_F(CustomDialogs, DamagedSetsAndTheDiskPrompt) {
  std::vector<uint8_t> damaged = ReadSet("damaged.set");
  ASSERT_FALSE(damaged.empty());
  // Via the set loop: "Internal Error" and an abort.
  Hold("damaged.set");
  std::string error;
  Driver d({{"Error", [&](HWND w) { Click(w, 1); }}});
  EXPECT_EQ(1, RunHeldSetLoop());
  d.Join();
  EXPECT_EQ("Internal Error", std::string(kest::g.errorText.c_str()));
  // Sixteen levels are the most: a seventeenth cannot be created.
  Hold("three.set");
  g_levels.current = kMaxDialogLevels;
  EXPECT_LT(ShowDialogFromSet(0), 0);
  g_levels.current = 0;
  // A set block is fixed global memory, whose size bounds the stub's
  // inflate into it.
  EXPECT_EQ(HGLOBAL(g_held.data), GlobalHandle(g_held.data));
  EXPECT_GE(GlobalSize(GlobalHandle(g_held.data)), g_held.size);
  // Via the disk prompt: a cancel, no dialog.
  bool cancel = false;
  EXPECT_LT(kest::seam::ShowCustomDialog(damaged.data(), uint32_t(damaged.size()), &cancel), 0);
  EXPECT_TRUE(cancel);

  // A sound disk prompt over the progress dialog: OK, the held set back,
  // and the progress dialog's font still usable.
  Hold("three.set");
  uint8_t* held = g_held.data;
  std::vector<uint8_t> disk = ReadSet("disk.set");
  kest::OpenProgressDialog();
  HFONT font = kest::g.dialogFont;
  Driver ok({{"Insert New Disk", [](HWND w) {
    SendMessageA(GetDlgItem(w, 6), WM_SETTEXT, 0, LPARAM("D:\\"));
    Click(w, 7);
  }}});
  EXPECT_EQ(1, kest::seam::ShowCustomDialog(disk.data(), uint32_t(disk.size()), &cancel));
  EXPECT_FALSE(cancel);
  EXPECT_EQ("D:\\", Var("INST"));
  EXPECT_EQ(held, g_held.data);
  EXPECT_EQ(font, kest::g.dialogFont);
  LOGFONTA lf;
  if (font) {
    EXPECT_NE(0, GetObjectA(font, sizeof lf, &lf)) << "the font was not deleted";
  }
  Driver no({{"Insert New Disk", [](HWND w) { Click(w, 8); }},
             {"Install", [](HWND w) { Click(w, 3); }}});
  kest::seam::ShowCustomDialog(disk.data(), uint32_t(disk.size()), &cancel);
  EXPECT_TRUE(cancel);
  kest::CloseProgressDialog();
}

}  // namespace

namespace {

TEST_F(CustomDialogs, EventScriptFillsHidesAndRefuses) {
  Hold("events.set");
  std::string edit;
  bool hidden = false, keptAfterNext = false;
  Driver d({{"Events", [&](HWND w) {
    edit = Text(w, 3);
    hidden = !IsWindowVisible(GetDlgItem(w, 6));
    ClickAndWait(w, 4);  // VERIFY empties DLG_EVENT_TYPE: the page stays
    keptAfterNext = IsWindow(w) && IsWindowVisible(w);
    Click(w, 5);  // no checks: leaves
  }}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ(1u, d.Join());
  EXPECT_EQ("from INIT", edit);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(keptAfterNext);
  EXPECT_EQ("leave", Var("WHERE"));
}

// Get System Information and Call DLL Function run inside the dialog set's
// bytes: the fact lands in its variable, the built-in is called with the
// expanded parameter, its If form skips on 0; a DLL that cannot be loaded
// shows the load error and cancels the run.
TEST_F(CustomDialogs, EventScriptCallsSystemFactsAndFunctions) {
  char probe[MAX_PATH];
  GetTempPathA(MAX_PATH, probe);
  lstrcatA(probe, "qm_event_probe.bin");
  HANDLE f = CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  DWORD written = 0;
  WriteFile(f, "1234567", 7, &written, nullptr);
  CloseHandle(f);
  engine::SetVariable("PROBE", probe);
  engine::SetVariable("INBLOCK", "");
  engine::SetVariable("MISSING", "0");
  Hold("calls.set");
  std::string edit;
  Driver d({{"Calls", [&](HWND w) {
    edit = Text(w, 3);
    Click(w, 4);
  }}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ(1u, d.Join());
  EXPECT_EQ("7", Var("SIZE"));
  EXPECT_EQ("size 7", Var("CALLED"));
  EXPECT_EQ("size 7", edit);
  EXPECT_EQ("no", Var("SKIPPED"));
  EXPECT_EQ("", Var("INBLOCK")) << "f16 answered 0: the If block is skipped";
  EXPECT_EQ("next", Var("WHERE"));

  engine::SetVariable("MISSING", "1");
  Driver e({{"Calls", [](HWND w) { Click(w, 4); }},
            {"Error", [](HWND w) { Click(w, 1); }}});
  EXPECT_EQ(1, RunHeldSetLoop());
  EXPECT_EQ(2u, e.Join());
  DeleteFileA(probe);
}

// Program-group lists show the Start-menu groups, each once, and not the
// control's text; the event script's Browse opens the file chooser owned
// by the dialog and stores the choice.
TEST_F(CustomDialogs, ProgramGroupListsAndBrowse) {
  char programs[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, TRUE));
  std::string group = std::string(programs) + "\\Qm Group Probe";
  CreateDirectoryA(group.c_str(), nullptr);
  engine::SetVariable("BROWSE", "0");
  Hold("groups.set");
  struct Seen {
    int listFound = -1, listNotText = -1, comboFound = -1;
    std::string comboText;
  } seen;
  Driver d({{"Groups", [&](HWND w) {
    HWND list = GetDlgItem(w, 3), combo = GetDlgItem(w, 4);
    seen.listFound = int(SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("Qm Group Probe")));
    seen.listNotText = int(SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("not a group")));
    seen.comboFound = int(SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("Qm Group Probe")));
    seen.comboText = Text(w, 4);
    Click(w, 5);
  }}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ(1u, d.Join());
  RemoveDirectoryA(group.c_str());
  EXPECT_GE(seen.listFound, 0);
  EXPECT_EQ(LB_ERR, seen.listNotText);
  EXPECT_GE(seen.comboFound, 0);
  EXPECT_EQ("New Group", seen.comboText);

  char chosen[MAX_PATH];
  GetTempPathA(MAX_PATH, chosen);
  lstrcatA(chosen, "qm_chosen.txt");
  engine::SetVariable("BROWSE", "1");
  engine::SetVariable("CHOSE", "");
  std::string owner;
  Driver b({{"Pick One", [&](HWND w) {
              char t[64] = {};
              GetWindowTextA(GetWindow(w, GW_OWNER), t, sizeof t);
              owner = t;
              SetDlgItemTextA(w, 0x47C, chosen);  // the file name box
              SetDlgItemTextA(w, 0x480, chosen);
              PostMessageA(w, WM_COMMAND, IDOK, 0);
            }},
            {"Groups", [&](HWND w) { Click(w, 5); }}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ(2u, b.Join());
  EXPECT_EQ("Groups", owner) << "the dialog owns the chooser";
  EXPECT_EQ("yes", Var("CHOSE"));
  EXPECT_EQ(0, lstrcmpiA(chosen, Var("FILE").c_str())) << Var("FILE");
}

// The remote end request closes every open custom dialog, nested ones
// first, without the quit confirmation.
TEST_F(CustomDialogs, RemoteEndClosesOpenDialogs) {
  Hold("three.set");
  bool asked = true, firstGone = false;
  Driver d({{"First", [](HWND w) { Click(w, 5); }},
            {"Second", [&](HWND) {
               HWND first = FindOwnWindow("First");
               t_.ctx().cancelRequested = 4;
               CloseCustomDialogs();
               // A confirmation would show before the dialogs went.
               firstGone = first && WaitGone(first);
               asked = FindOwnWindow("Install") != nullptr;
             }}});
  EXPECT_EQ(1, RunHeldSetLoop());
  EXPECT_EQ(2u, d.Join());
  EXPECT_FALSE(asked) << "the end request asks nothing";
  EXPECT_TRUE(firstGone);
  t_.ctx().cancelRequested = 0;
}

// The record through the interpreter's cursor: silent and condition skips,
// one read of the entry for two records of the same set, a damaged set.
TEST_F(CustomDialogs, DialogSetRecord) {
  std::vector<uint8_t> set = ReadSet("three.set");
  std::vector<uint8_t> damaged = ReadSet("damaged.set");
  auto record = [](uint32_t start, uint32_t size, const char* var, const char* value) {
    std::vector<uint8_t> r = {0x14};
    for (uint32_t v : {start, start + 10, size})
      for (int i = 0; i < 4; ++i) r.push_back(uint8_t(v >> (8 * i)));
    r.insert(r.end(), var, var + strlen(var) + 1);
    r.insert(r.end(), value, value + strlen(value) + 1);
    return r;
  };
  auto run = [&](std::vector<uint8_t> r) {
    static std::vector<uint8_t> script;
    script = r;
    script.push_back(0);  // room for the end mark
    engine::AttachScript(script.data(), uint32_t(r.size()));
    engine::g_ip = script.data();
    return RunDialogSetRecord();
  };
  std::string setBytes(set.begin(), set.end());
  auto emit = [setBytes](StubContext& c, int32_t out) { EmitBytes(c, out, setBytes); };
  TestContext::ScriptInflate({emit, emit});
  t_.ctx().silent = 1;
  EXPECT_EQ(0, run(record(100, uint32_t(set.size()), "", "")));
  t_.ctx().silent = 0;
  engine::SetVariable("COND", "no");
  EXPECT_EQ(0, run(record(100, uint32_t(set.size()), "COND", "yes")));
  EXPECT_EQ(0, TestContext::Calls());
  engine::SetVariable("COND", "YES");
  {
    Driver d({{"First", [](HWND w) { Click(w, 3); }}, {"First", [](HWND w) { Click(w, 3); }}});
    EXPECT_EQ(0, run(record(100, uint32_t(set.size()), "COND", "yes")));
    EXPECT_EQ(0, run(record(100, uint32_t(set.size()), "COND", "yes")));
    EXPECT_EQ(2u, d.Join());
  }
  EXPECT_EQ(1, TestContext::Calls()) << "the held set is reused";
  EXPECT_EQ("next", Var("WHERE"));

  std::string bad(damaged.begin(), damaged.end());
  TestContext::ScriptInflate({[bad](StubContext& c, int32_t out) { EmitBytes(c, out, bad); }});
  Driver e({{"Error", [](HWND w) { Click(w, 1); }}});
  EXPECT_EQ(1, run(record(500, uint32_t(damaged.size()), "", "")));
  EXPECT_EQ(1u, e.Join());
}

}  // namespace

namespace {

// Benchmark (printed, not checked): one keystroke in an edit of a page of
// 60 controls with space labels: the read of every control, UPDATE and
// the refresh of the figures.
TEST_F(CustomDialogs, KeystrokeOnSixtyControls) {
  Hold("big.set");
  double perKey = 0;
  Driver d({{"Big", [&](HWND w) {
    HWND edit = GetDlgItem(w, 3);
    const int n = 200;
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    for (int i = 0; i < n; ++i) {
      char text[16];
      wsprintfA(text, "%d", i);
      SendMessageA(edit, WM_SETTEXT, 0, LPARAM(text));
    }
    QueryPerformanceCounter(&b);
    perKey = double(b.QuadPart - a.QuadPart) * 1e6 / double(f.QuadPart) / n;
    Click(w, 62);
  }}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ(1u, d.Join());
  EXPECT_EQ("199", Var("E0"));
  printf("benchmark: one keystroke on a 60-control page: %.0f us\n", perKey);
}

}  // namespace

#include "engine/kest/dialogs/wizard_frame.h"

namespace {

// A page shown in wizard mode is a child of the frame only in that show:
// the held set keeps its own style, so a later page of the set shown
// outside wizard mode is a visible top-level dialog.
TEST_F(CustomDialogs, WizardStyleStaysInTheShowsCopy) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WizardDlg;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QMRTWizard";
    RegisterClassA(&wc);
    registered = true;
  }
  Hold("three.set");
  uint32_t style = ReadU32(g_held.data + ReadU32(g_held.data));
  bool child = false, topLevel = false;
  g_wizard.mode = true;
  {
    // The frame takes the page's title; the page is its child.
    Driver d({{"First", [&](HWND frame) {
      HWND w = GetWindow(frame, GW_CHILD);
      child = w && (GetWindowLongA(w, GWL_STYLE) & WS_CHILD) != 0;
      Click(w, 3);
    }}});
    EXPECT_EQ(0, RunHeldSetLoop());
    d.Join();
  }
  EXPECT_TRUE(child);
  EXPECT_EQ(style, ReadU32(g_held.data + ReadU32(g_held.data))) << "the held set is unchanged";
  EndWizardSequence();
  EXPECT_FALSE(g_wizard.mode);
  Driver d({{"First", [&](HWND w) {
    topLevel = (GetWindowLongA(w, GWL_STYLE) & WS_CHILD) == 0 && IsWindowVisible(w);
    Click(w, 3);
  }}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ(1u, d.Join());
  EXPECT_TRUE(topLevel);
  ReleaseWizard();
}

}  // namespace

namespace {

TEST_F(CustomDialogs, RunButtonStartsItsProgramAndThePageStays) {
  Hold("run.set");
  char temp[MAX_PATH], comspec[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string out = std::string(temp) + "qmrunbutton.txt";
  DeleteFileA(out.c_str());
  GetEnvironmentVariableA("COMSPEC", comspec, sizeof comspec);
  engine::SetVariable("COMSPEC", comspec);
  engine::SetVariable("OUT", out.c_str());
  bool stayed = false;
  Driver d({{"Run", [&](HWND w) {
    Click(w, 3);
    for (int i = 0; i < 100 && GetFileAttributesA(out.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
      Sleep(50);
    stayed = IsWindowVisible(w) != 0;
    Click(w, 4);
  }}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ(1u, d.Join());
  EXPECT_TRUE(stayed);
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(out.c_str())) << "the program ran";
  DeleteFileA(out.c_str());
}

}  // namespace

namespace {

// Counts the pixels of `colour` inside a control, as the screen shows it.
int PixelsOf(HWND item, COLORREF colour) {
  RECT r;
  GetClientRect(item, &r);
  HDC dc = GetDC(item);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (GetPixel(dc, x, y) == colour) ++n;
  ReleaseDC(item, dc);
  return n;
}

// Puts the pointer at x, y and waits until it stays there: on a loaded
// machine a late motion event from the display can move Wine's idea of it
// back to where the pointer was before.
void SettlePointer(int x, int y) {
  int steady = 0;
  for (DWORD start = GetTickCount(); steady < 5 && GetTickCount() - start < 5000; Sleep(20)) {
    POINT p;
    GetCursorPos(&p);
    if (p.x == x && p.y == y) {
      ++steady;
    } else {
      steady = 0;
      SetCursorPos(x, y);
    }
  }
}

void PointAt(HWND dialog, HWND item) {
  RECT r;
  GetWindowRect(item, &r);
  SettlePointer((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessageA(dialog, WM_MOUSEMOVE, 0, 0);
  RedrawWindow(item, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  Sleep(100);
}

}  // namespace

TEST_F(CustomDialogs, LinkColoursOnTheScreen) {
  Hold("three.set");
  const COLORREF colour = 0x00FF0000, hover = 0x000000FF;  // as three.dlg's link
  int plain[2] = {0, 0}, hovered[2] = {0, 0};
  SettlePointer(1, 1);  // not where the dialog's link will show
  Driver d({{"First", [&](HWND w) {
    HWND link = GetDlgItem(w, 7), away = GetDlgItem(w, 3);
    PointAt(w, away);
    plain[0] = PixelsOf(link, colour);
    plain[1] = PixelsOf(link, hover);
    PointAt(w, link);
    hovered[0] = PixelsOf(link, colour);
    hovered[1] = PixelsOf(link, hover);
    PostMessageA(w, WM_LBUTTONDOWN, 0, 0);
  }}});
  EXPECT_EQ(0, RunHeldSetLoop());
  EXPECT_EQ(1u, d.Join());
  EXPECT_GT(plain[0], 10) << "the link is not drawn in its colour";
  EXPECT_EQ(0, plain[1]);
  EXPECT_EQ(0, hovered[0]) << "the hovered link kept its plain colour";
  EXPECT_GT(hovered[1], 10) << "the hovered link is not drawn in its hover colour";
  EXPECT_EQ("link", Var("WHERE"));
}

// 300 go-to steps between two dialogs keep the first 256 in the history:
// 256 Backs walk them back, the 257th ends the set as Back on the first
// dialog does. A history that took more would need more Backs (the driver
// then ends the set with End, which marks WHERE).
TEST_F(CustomDialogs, BackHistoryHoldsAtMost256Steps) {
  Hold("hist.set");
  engine::SetVariable("WHERE", "");
  const int kGoTos = 300, kBacks = 257;
  std::atomic<int> clicks{0};
  std::atomic<bool> wrongTitle{false}, over{false};
  std::thread driver([&] {
    HWND last = nullptr;
    auto endWhatShows = [] {
      HWND left = FindOwnWindow("Hist A");
      if (!left) left = FindOwnWindow("Hist B");
      if (left) PostMessageA(GetDlgItem(left, 5), BM_CLICK, 0, 0);
    };
    for (int step = 0; step < kGoTos + kBacks; ++step) {
      // The titles alternate both ways; a new window each time.
      HWND w = nullptr;
      for (DWORD start = GetTickCount(); !w && GetTickCount() - start < 60000;) {
        w = FindOwnWindow(step % 2 ? "Hist B" : "Hist A");
        if (w == last) w = nullptr;
        if (!w) Sleep(5);
      }
      if (!w) {
        wrongTitle = true;
        endWhatShows();
        return;
      }
      last = w;
      PostMessageA(GetDlgItem(w, step < kGoTos ? 3 : 4), BM_CLICK, 0, 0);
      ++clicks;
    }
    // The set should be over; when it is not, end whatever still shows.
    for (DWORD start = GetTickCount(); !over && GetTickCount() - start < 30000;) Sleep(20);
    if (!over) endWhatShows();
  });
  EXPECT_EQ(0, RunHeldSetLoop());
  over = true;
  driver.join();
  EXPECT_FALSE(wrongTitle) << "after " << clicks << " clicks the expected dialog did not show";
  EXPECT_EQ(kGoTos + kBacks, clicks.load());
  EXPECT_EQ("", Var("WHERE")) << "the set did not end with the 257th Back";
}

namespace {

// Stands in for the help viewer: the help call finds its window by class and
// hands it the request by WM_COPYDATA, whose bytes hold the context.
struct HelpCalls {
  int count = 0;
  bool sawContext = false;
  uint32_t context = 0;
};
HelpCalls* g_help = nullptr;
LRESULT CALLBACK HelpViewerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA && g_help) {
    const COPYDATASTRUCT* cd = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    ++g_help->count;
    const uint8_t* b = static_cast<const uint8_t*>(cd->lpData);
    for (DWORD i = 0; b && i + 4 <= cd->cbData; ++i)
      if (memcmp(b + i, &g_help->context, 4) == 0) g_help->sawContext = true;
    return TRUE;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

TEST_F(CustomDialogs, HelpKeyOpensTheOneHelpButtonsContext) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HelpViewerProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "MS_WINHELP";
  RegisterClassA(&wc);
  HWND viewer = CreateWindowExA(0, "MS_WINHELP", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                wc.hInstance, nullptr);
  ASSERT_NE(nullptr, viewer);
  Hold("help.set");
  struct Case {
    int dialog;
    const char* title;
    const char* helpFile;
    int calls;
  } cases[] = {
      {0, "One Help", "C:\\setup.hlp", 1},  // one help button: its context
      {0, "One Help", "", 0},               // no HELPFILE: nothing
      {1, "Two Help", "C:\\setup.hlp", 0},  // two help buttons: nothing
  };
  for (const Case& c : cases) {
    HelpCalls calls;
    calls.context = 0x1234ABCD;
    g_help = &calls;
    engine::SetVariable("HELPFILE", c.helpFile);
    Driver d({{c.title, [](HWND w) {
      SendMessageA(w, WM_HELP, 0, 0);
      Click(w, 4);
    }}});
    ShowDialogFromSet(c.dialog);
    EXPECT_EQ(1u, d.Join());
    EXPECT_EQ(c.calls, calls.count) << c.title << " with HELPFILE \"" << c.helpFile << "\"";
    if (c.calls) {
      EXPECT_TRUE(calls.sawContext) << "the help call does not carry the button's context";
    }
  }
  g_help = nullptr;
  DestroyWindow(viewer);
  engine::SetVariable("HELPFILE", "");
}
