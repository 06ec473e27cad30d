// The language, file-list, path and wait dialogs, answered from a thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/kest/dialogs/engine_dialogs.h"
#include "engine/kest/dialogs/tests/window_shot.h"
#include "engine/kest/dll/resource_ids.h"
#include "engine/kest/logic/message_style.h"
#include "test_context.h"

namespace kest {
namespace dialogs {
namespace {

// Search state handed to FindOwn through the LPARAM: title goes in, and found stays null unless a
// window matches.
struct Find {
  const char* title;
  HWND found;
};
// EnumWindows callback; returning FALSE ends the enumeration at the first match. The process check
// keeps out windows of other programs with the same title. The enabled check matters for the order
// of steps: a dialog disabled beneath a modal box is not matched until that box has closed.
BOOL CALLBACK FindOwn(HWND w, LPARAM p) {
  Find* f = reinterpret_cast<Find*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char title[256] = "";
  GetWindowTextA(w, title, sizeof title);
  if (pid == GetCurrentProcessId() && IsWindowVisible(w) && IsWindowEnabled(w) &&
      lstrcmpA(title, f->title) == 0) {
    f->found = w;
    return FALSE;
  }
  return TRUE;
}

// Waits (at most 10 s) for our visible, enabled window titled `title`.
HWND WaitFor(const char* title) {
  for (int i = 0; i < 500; ++i) {
    Find f = {title, nullptr};
    EnumWindows(FindOwn, LPARAM(&f));
    if (f.found) {
      // A window can be visible before its thread has finished bringing it up, so the answering
      // step starts a little later.
      Sleep(50);
      return f.found;
    }
    Sleep(20);
  }
  return nullptr;
}

// Posts the command instead of sending it, so the answering thread does not wait for the handler.
// A handler that opens a message box would otherwise hold the very thread that has to answer that
// box.
void Click(HWND dialog, int id) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Runs the answering steps on a thread while the dialog runs on ours.
class Answers {
 public:
  // Must be constructed before the dialog call, which blocks the test's thread until a step closes
  // the dialog. Steps run in order, and the first one returning false ends the sequence. The steps
  // capture the test's locals by reference, so Join must come before those locals are read or go
  // out of scope.
  explicit Answers(std::vector<std::function<bool()>> steps)
      : thread_([this, steps] {
          for (auto& s : steps) {
            if (!s()) return;
            ++done_;
          }
        }) {}
  // Returns how many steps succeeded, so a test compares it with the number of steps it supplied.
  // It has to be called once on every Answers: destroying a std::thread that is still joinable
  // terminates the program.
  int Join() {
    thread_.join();
    return done_;
  }

 private:
  // Declared before thread_ on purpose: members are initialized in declaration order, and the
  // thread starts inside the constructor and may increment this counter straight away.
  std::atomic<int> done_{0};
  std::thread thread_;
};

// Gives an empty string when the control is missing, and cuts text beyond 511 characters.
std::string ItemText(HWND d, int id) {
  char buf[512] = "";
  GetDlgItemTextA(d, id, buf, sizeof buf);
  return buf;
}

class EngineDialogs : public ::testing::Test {
 protected:
  // The text of message 21 is compared word for word in PathEntries, so change both together.
  void SetUp() override {
    t_.SetMessage(kMsgQuitConfirm, "Are you sure you want to quit?");
    t_.SetMessage(21, "The directory is not valid.");
    t_.SetMessage(kMsgFileList, "Choose the files to extract.");
    t_.SetMessage(16, "Press the OK button to continue.");
  }
  TestContext t_;
};

TEST_F(EngineDialogs, LanguageChoice) {
  const char* names[] = {"English", "Deutsch", "Français"};
  engine::LanguageDialogRequest r = {"Language", "Choose a language", 3, names, 1};
  std::string prompt;
  bool fileListHidden = false;
  LRESULT count = 0;
  Answers a({[&] {
    HWND d = WaitFor("Language");
    if (!d) return false;
    prompt = ItemText(d, IDC_DIALOG_PROMPT);
    fileListHidden = !IsWindowVisible(GetDlgItem(d, IDC_FILE_LIST));
    count = SendDlgItemMessageA(d, IDC_LANGUAGE_LIST, LB_GETCOUNT, 0, 0);
    SaveWindowShot(d, "page-language");
    Click(d, IDOK);
    return true;
  }});
  // Blocks here until the posted OK arrives. Nothing was clicked in the list, so the result is the
  // preselected index, 1.
  EXPECT_EQ(ChooseLanguage(&r, false), 1);
  EXPECT_EQ(a.Join(), 1);
  EXPECT_EQ(prompt, "Choose a language");
  EXPECT_TRUE(fileListHidden);
  EXPECT_EQ(count, 3);

  // Nothing selected: OK keeps the dialog, a double click on a line is OK.
  r.preselected = -1;
  bool stayed = false;
  Answers b({[&] {
    HWND d = WaitFor("Language");
    if (!d) return false;
    // Sent, not posted: the call returns only after OK has been handled, so the visibility test on
    // the next line sees its effect.
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    stayed = IsWindowVisible(d) != FALSE;
    SendDlgItemMessageA(d, IDC_LANGUAGE_LIST, LB_SETCURSEL, 2, 0);
    // LB_SETCURSEL sends no notification to the dialog, so the double click is imitated with the
    // message a list box sends its parent, the list's handle included.
    PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_LANGUAGE_LIST, LBN_DBLCLK),
                 LPARAM(GetDlgItem(d, IDC_LANGUAGE_LIST)));
    return true;
  }});
  EXPECT_EQ(ChooseLanguage(&r, false), 2);
  EXPECT_EQ(b.Join(), 1);
  EXPECT_TRUE(stayed);

  // Cancel: no language, the run is cancelled.
  Answers c({[&] {
    HWND d = WaitFor("Language");
    if (d) Click(d, IDCANCEL);
    return d != nullptr;
  }});
  EXPECT_EQ(ChooseLanguage(&r, false), -1);
  EXPECT_EQ(c.Join(), 1);

  // A silent run closes at once: the matched language, or the first.
  r.preselected = 2;
  // No Answers object is needed, since the silent call returns by itself.
  EXPECT_EQ(ChooseLanguage(&r, true), 2);
  r.preselected = -1;
  EXPECT_EQ(ChooseLanguage(&r, true), 0);
}

TEST_F(EngineDialogs, FileList) {
  ExtractListItem items[3] = {};
  lstrcpyA(items[0].name, "one.txt");
  // Packed DOS date: years since 1980 from bit 9, the month from bit 5, the day below. 26 gives
  // 2006.
  items[0].date = (26u << 9) | (3u << 5) | 7u;  // 2006-03-07
  // Packed DOS time: hours from bit 11, minutes from bit 5, and seconds halved in the low bits, so
  // this is 14:05:00.
  items[0].time = (14u << 11) | (5u << 5);
  items[0].size = 1234;
  lstrcpyA(items[1].name, "two.dll");
  lstrcpyA(items[2].name, "three.exe");
  bool selected[3] = {};
  std::string line;
  bool languageHidden = false;
  Answers a({[&] {
    HWND d = WaitFor("Install");
    if (!d) return false;
    HWND list = GetDlgItem(d, IDC_FILE_LIST);
    char buf[256] = "";
    SendMessageA(list, LB_GETTEXT, 0, LPARAM(buf));
    line = buf;
    languageHidden = !IsWindowVisible(GetDlgItem(d, IDC_LANGUAGE_LIST));
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // none chosen: stays
    SendMessageA(list, LB_SETSEL, TRUE, 0);
    SendMessageA(list, LB_SETSEL, TRUE, 2);
    Click(d, IDOK);
    return true;
  }});
  EXPECT_EQ(ChooseFiles(items, 3, selected), 1);
  EXPECT_EQ(a.Join(), 1);
  // Columns are separated by tabs, with the date as month/day/year and the size as a plain number.
  EXPECT_EQ(line, "one.txt\t03/07/06\t   14:05\t1234");
  EXPECT_TRUE(languageHidden);
  EXPECT_TRUE(selected[0]);
  EXPECT_FALSE(selected[1]);
  EXPECT_TRUE(selected[2]);
}

TEST_F(EngineDialogs, PathEntries) {
  // Both the initial text and the result: the dialog shows it first, and an accepted entry
  // replaces it.
  char value[256] = "C:\\Program Files\\Old";
  std::string shown, refusedBox;
  bool passwordHidden = false;
  LRESULT limit = 0;
  auto Type = [](HWND d, const char* text) { SetDlgItemTextA(d, IDC_PATH_VALUE, text); };
  Answers a({[&] {
               HWND d = WaitFor("Manual Installation");
               if (!d) return false;
               shown = ItemText(d, IDC_PATH_VALUE);
               passwordHidden = !IsWindowVisible(GetDlgItem(d, IDC_PATH_PASSWORD));
               limit = SendDlgItemMessageA(d, IDC_PATH_VALUE, EM_GETLIMITTEXT, 0, 0);
               SaveWindowShot(d, "page-path");
               Type(d, "C:\\bad:name");
               Click(d, IDOK);
               return true;
             },
             [&] {
               HWND box = WaitFor("Error");  // message 21, the dialog stays
               if (!box) return false;
               // Control 1005 of the box holds its message text.
               refusedBox = ItemText(box, 1005);
               Click(box, IDOK);
               return true;
             },
             [&] {
               // Matches only once the error box is gone and the dialog is enabled again.
               HWND d = WaitFor("Manual Installation");
               if (!d) return false;
               Type(d, "");  // empty: OK does nothing
               // Sent so that the empty entry has been dealt with before visibility is checked; a
               // closed dialog ends the steps here and Join returns 2 instead of 3.
               SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
               if (!IsWindowVisible(d)) return false;
               Type(d, "D:\\Apps\\Client");
               Click(d, IDOK);
               return true;
             }});
  EXPECT_TRUE(AskDirectory("Manual Installation", "Select Pathname for the Main Directory:",
                           value, sizeof value));
  EXPECT_EQ(a.Join(), 3);
  EXPECT_EQ(shown, "C:\\Program Files\\Old");
  EXPECT_TRUE(passwordHidden);
  // 255 characters plus the terminator fill the 256 bytes of value.
  EXPECT_EQ(limit, 255);
  EXPECT_EQ(refusedBox, "The directory is not valid.");
  EXPECT_STREQ(value, "D:\\Apps\\Client");

  // A relative path is refused too; Cancel asks, and Yes ends with 2.
  Answers b({[&] {
               HWND d = WaitFor("Manual Installation");
               if (!d) return false;
               Type(d, "relative\\dir");
               Click(d, IDOK);
               return true;
             },
             [&] {
               HWND box = WaitFor("Error");
               if (box) Click(box, IDOK);
               return box != nullptr;
             },
             [&] {
               HWND d = WaitFor("Manual Installation");
               if (d) Click(d, IDCANCEL);
               return d != nullptr;
             },
             [&] {
               // The question after Cancel has the title "Install"; its button 3 is the Yes that
               // makes AskDirectory return false.
               HWND box = WaitFor("Install");
               if (box) Click(box, 3);
               return box != nullptr;
             }});
  EXPECT_FALSE(AskDirectory("Manual Installation", "x", value, sizeof value));
  EXPECT_EQ(b.Join(), 4);

  // Password form: the hidden edit, any entry taken as typed.
  char password[256] = "";
  bool plainHidden = false;
  Answers c({[&] {
    HWND d = WaitFor("Password");
    if (!d) return false;
    plainHidden = !IsWindowVisible(GetDlgItem(d, IDC_PATH_VALUE));
    // The colon would be refused in the path form, as "C:\bad:name" was above, so this shows that
    // the password form skips the path check.
    SetDlgItemTextA(d, IDC_PATH_PASSWORD, "not:a path?");
    Click(d, IDOK);
    return true;
  }});
  EXPECT_EQ(AskPathOrPassword("Password", "Enter the password", "Password:", password,
                              sizeof password, true),
            1);
  EXPECT_EQ(c.Join(), 1);
  EXPECT_TRUE(plainHidden);
  EXPECT_STREQ(password, "not:a path?");
}

struct TaskRun {
  bool ran;
  bool dialogShown;
  std::string text;
};
// Called by RunWaitDialog while its dialog is up. It searches once, without waiting, so the dialog
// must already be visible when the task starts. The dialog is looked up by an empty title, and the
// presence of IDC_SEARCH_TEXT then tells that the window found is the right one.
void Task(void* user) {
  TaskRun* t = static_cast<TaskRun*>(user);
  t->ran = true;
  Find f = {"", nullptr};
  EnumWindows(FindOwn, LPARAM(&f));
  HWND d = f.found;
  t->dialogShown = d && GetDlgItem(d, IDC_SEARCH_TEXT);
  if (d) t->text = ItemText(d, IDC_SEARCH_TEXT);
  SaveWindowShot(d, "page-wait");
}

TEST_F(EngineDialogs, WaitDialogRunsItsTaskOnce) {
  TaskRun run = {false, false, ""};
  EXPECT_EQ(RunWaitDialog("Searching for the files of an older version, please wait...", Task,
                          &run),
            1);
  // The fields can be read straight after the call because the task has finished by the time
  // RunWaitDialog returns.
  EXPECT_TRUE(run.ran);
  EXPECT_TRUE(run.dialogShown);
  EXPECT_EQ(run.text, "Searching for the files of an older version, please wait...");
}

}  // namespace
}  // namespace dialogs
}  // namespace kest
