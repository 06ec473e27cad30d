#include "dialog_driver.h"

#include <algorithm>

namespace {

struct Find {
  const char* title;
  HWND found;
};

BOOL CALLBACK FindTop(HWND w, LPARAM p) {
  Find* f = reinterpret_cast<Find*>(p);
  char cls[32], title[256];
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, title, sizeof title);
  // Tests of the shared prefix run side by side on one display: only this
  // process's dialogs count.
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  // A dialog disabled under a box it opened is not the one to answer.
  if (pid == GetCurrentProcessId() && lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(w) &&
      IsWindowEnabled(w) && lstrcmpA(title, f->title) == 0) {
    f->found = w;
    return FALSE;
  }
  return TRUE;
}

struct Buttons {
  std::vector<std::pair<int, HWND>> list;
};

BOOL CALLBACK CollectButtons(HWND w, LPARAM p) {
  char cls[32];
  GetClassNameA(w, cls, sizeof cls);
  if (lstrcmpiA(cls, "Button") == 0 && IsWindowVisible(w)) {
    RECT r;
    GetWindowRect(w, &r);
    reinterpret_cast<Buttons*>(p)->list.push_back({int(r.left), w});
  }
  return TRUE;
}

BOOL CALLBACK CancelOwn(HWND w, LPARAM) {
  DWORD pid = 0;
  char cls[32];
  GetWindowThreadProcessId(w, &pid);
  GetClassNameA(w, cls, sizeof cls);
  if (pid == GetCurrentProcessId() && lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(w))
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  return TRUE;
}

// A step whose dialog never showed: the test fails, but must not hang on
// a dialog that shows later or a confirmation that Cancel opens.
void CloseOwnDialogs() {
  for (int i = 0; i < 100; ++i) {
    EnumWindows(CancelOwn, 0);
    Sleep(100);
  }
}

std::string TextOf(HWND w) {
  char t[1024];
  GetWindowTextA(w, t, sizeof t);
  return t;
}

}  // namespace

DialogDriver::DialogDriver(std::vector<DialogStep> steps, DWORD timeoutMs)
    : steps_(std::move(steps)), timeout_(timeoutMs), thread_([this] { Run(); }) {}

DialogDriver::~DialogDriver() {
  if (thread_.joinable()) thread_.join();
}

const std::vector<SeenDialog>& DialogDriver::Join() {
  if (thread_.joinable()) thread_.join();
  return seen_;
}

void DialogDriver::Run() {
  for (const DialogStep& step : steps_) {
    DWORD start = GetTickCount();
    HWND dialog = nullptr;
    while (!dialog && GetTickCount() - start < timeout_) {
      Find f = {step.title.c_str(), nullptr};
      EnumWindows(FindTop, LPARAM(&f));
      dialog = f.found;
      if (!dialog) Sleep(30);
    }
    if (!dialog) {
      CloseOwnDialogs();
      break;
    }
    Sleep(50);  // let the dialog finish its layout
    SeenDialog seen;
    seen.title = TextOf(dialog);
    HWND text = GetDlgItem(dialog, 1005);
    if (!text) text = GetDlgItem(dialog, 3829);
    if (text) seen.text = TextOf(text);
    Buttons b;
    EnumChildWindows(dialog, CollectButtons, LPARAM(&b));
    std::sort(b.list.begin(), b.list.end(),
              [](const std::pair<int, HWND>& x, const std::pair<int, HWND>& y) {
                return x.first < y.first;
              });
    for (auto& e : b.list) {
      seen.buttons.push_back(GetDlgCtrlID(e.second));
      seen.buttonTexts.push_back(TextOf(e.second));
    }
    seen_.push_back(seen);
    if (step.editId)
      SendMessageA(GetDlgItem(dialog, step.editId), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(step.editText.c_str()));
    HWND target = GetDlgItem(dialog, step.click);
    if (target)
      PostMessageA(target, BM_CLICK, 0, 0);
    else
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(step.click, BN_CLICKED), 0);
    // Wait until this dialog is gone before looking for the next one, or
    // until a box it opened over itself has disabled it.
    DWORD gone = GetTickCount();
    while (IsWindow(dialog) && IsWindowVisible(dialog) && IsWindowEnabled(dialog) &&
           GetTickCount() - gone < timeout_)
      Sleep(20);
    ++answered_;
  }
  finished_ = true;
}
