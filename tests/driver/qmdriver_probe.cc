// A window for qmdriver's own test: an edit, a check box, a list and a
// combo. Enter (through the dialog keys) ends it, printing what the controls
// hold and which notifications arrived, so that the driver's effects can be
// checked from outside.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

enum { kEdit = 10, kCheck = 11, kList = 12, kCombo = 13, kHidden = 14 };
std::string g_seen;

LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    int id = LOWORD(wp), code = HIWORD(wp);
    if (id == kEdit && code == EN_CHANGE) g_seen += " edit-change";
    if (id == kList && code == LBN_SELCHANGE) g_seen += " list-change";
    if (id == kCombo && code == CBN_SELCHANGE) g_seen += " combo-change";
    if (id == IDOK) {
      char text[256];
      GetDlgItemTextA(w, kEdit, text, sizeof text);
      printf("text=%s check=%d list=%d combo=%d seen=%s\n", text,
             int(SendDlgItemMessageA(w, kCheck, BM_GETCHECK, 0, 0)),
             int(SendDlgItemMessageA(w, kList, LB_GETCURSEL, 0, 0)),
             int(SendDlgItemMessageA(w, kCombo, CB_GETCURSEL, 0, 0)), g_seen.c_str());
      fflush(stdout);
      DestroyWindow(w);
    }
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int id, int y) {
  return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, y, 200, 60,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // A title of the test's own, so that a window left by an earlier run is not taken.
  const char* title = argc > 1 ? argv[1] : "Driver Probe";
  WNDCLASSA wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "QMDriverProbe";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "QMDriverProbe", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                           50, 50, 300, 360, nullptr, nullptr, wc.hInstance, nullptr);
  HWND edit = Child(w, "Edit", "", WS_BORDER | ES_AUTOHSCROLL, kEdit, 10);
  SetWindowPos(edit, nullptr, 0, 0, 200, 20, SWP_NOMOVE | SWP_NOZORDER);
  Child(w, "Button", "Check", BS_AUTOCHECKBOX, kCheck, 40);
  HWND list = Child(w, "ListBox", "", WS_BORDER | LBS_NOTIFY, kList, 110);
  HWND combo = Child(w, "ComboBox", "", CBS_DROPDOWNLIST, kCombo, 180);
  Child(w, "Button", "Hidden", BS_PUSHBUTTON, kHidden, 250);
  ShowWindow(GetDlgItem(w, kHidden), SW_HIDE);
  EnableWindow(GetDlgItem(w, kCheck), TRUE);
  for (const char* s : {"alpha", "beta", "gamma"}) {
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  SetFocus(edit);
  // The title last: a driver that finds the window by it finds it whole.
  SetWindowTextA(w, title);
  SetTimer(w, 1, 60000, nullptr);  // never outlive a broken test by much
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER && m.hwnd == w) break;
    if (IsDialogMessageA(w, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
