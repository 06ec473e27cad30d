// A thread that watches for a visible window of this process showing a
// given text in one of its children (the wait dialog, which has no title
// for DialogDriver to wait for).
#ifndef ENGINE_KEST_DLL_TESTS_TEXT_WINDOW_WATCH_H_
#define ENGINE_KEST_DLL_TESTS_TEXT_WINDOW_WATCH_H_

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>

struct TextWindowWatch {
  explicit TextWindowWatch(std::string t) : text(std::move(t)), thread([this] { Run(); }) {}
  bool Stop() {
    stop = true;
    thread.join();
    return dialog != nullptr;
  }
  static BOOL CALLBACK Child(HWND c, LPARAM self) {
    TextWindowWatch* me = reinterpret_cast<TextWindowWatch*>(self);
    char t[256] = {};
    GetWindowTextA(c, t, sizeof t);
    if (me->text == t) me->dialog = me->candidate;
    return TRUE;
  }
  static BOOL CALLBACK Top(HWND w, LPARAM self) {
    TextWindowWatch* me = reinterpret_cast<TextWindowWatch*>(self);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
    me->candidate = w;
    EnumChildWindows(w, Child, self);
    return me->dialog ? FALSE : TRUE;
  }
  void Run() {
    while (!stop && !dialog) {
      EnumWindows(Top, LPARAM(this));
      Sleep(20);
    }
  }
  std::string text;
  std::atomic<bool> stop{false};
  HWND candidate = nullptr;
  std::atomic<HWND> dialog{nullptr};
  std::thread thread;
};

#endif  // ENGINE_KEST_DLL_TESTS_TEXT_WINDOW_WATCH_H_
