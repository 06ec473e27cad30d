// A thread that answers the engine's dialogs in the test's own process:
// it waits for a dialog with a given title, notes its visible buttons and
// texts, and clicks one by posting BM_CLICK (never sending: a click that
// opens a modal dialog would block the driver).
#ifndef ENGINE_KEST_DLL_TESTS_DIALOG_DRIVER_H_
#define ENGINE_KEST_DLL_TESTS_DIALOG_DRIVER_H_

#include <windows.h>

#include <atomic>
#include <string>
#include <utility>
#include <thread>
#include <vector>

struct SeenDialog {
  std::string title, text;
  std::vector<int> buttons;              // visible button ids, in x order
  std::vector<std::string> buttonTexts;  // the same order
};

struct DialogStep {
  DialogStep() : click(0), editId(0) {}
  DialogStep(std::string t, int c, int e = 0, std::string text = std::string())
      : title(std::move(t)), click(c), editId(e), editText(std::move(text)) {}
  std::string title;  // exact window title of the dialog to wait for
  int click;          // control id to click
  int editId;         // when set, this control gets editText first
  std::string editText;
};

class DialogDriver {
 public:
  // Answers `steps` in order, each within `timeoutMs` (only a bound for a
  // failing test: a dialog shows in well under a second, a loaded machine
  // may take many). A step whose dialog does not show ends the driver
  // after it has cancelled whatever of ours still shows.
  explicit DialogDriver(std::vector<DialogStep> steps, DWORD timeoutMs = 60000);
  ~DialogDriver();
  // Waits for the thread; the dialogs it saw, in order.
  const std::vector<SeenDialog>& Join();
  bool AllAnswered() const { return answered_ == steps_.size(); }
  // The thread has answered every step or given up.
  bool Finished() const { return finished_; }

 private:
  void Run();
  std::vector<DialogStep> steps_;
  DWORD timeout_;
  std::vector<SeenDialog> seen_;
  std::atomic<size_t> answered_{0};  // polled by the test thread
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

#endif  // ENGINE_KEST_DLL_TESTS_DIALOG_DRIVER_H_
