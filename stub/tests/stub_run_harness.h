// Runs STUB32T.EXE under Wine the way the launcher does, answers its message
// box through qmdriver.exe and collects what the stand-in engine recorded.
#ifndef STUB_TESTS_STUB_RUN_HARNESS_H_
#define STUB_TESTS_STUB_RUN_HARNESS_H_

#include <windows.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The folder of the test program, with a trailing backslash; the stub and
// the stand-in engines are built there.
std::string BuildDir();

// A new empty folder for one test's files, with a trailing backslash.
std::string NewWorkDir();

// Sets environment variables for the processes started while it lives.
class ScopedEnv {
 public:
  explicit ScopedEnv(std::initializer_list<std::pair<std::string, std::string>> vars);
  ~ScopedEnv();

 private:
  std::vector<std::pair<std::string, std::string>> vars_;
};

struct StubRun {
  bool finished = false;
  DWORD exitCode = 0xFFFFFFFF;
  bool boxAnswered = false;
  std::string boxText;  // the message box's text, when one was answered
  std::map<std::string, std::string> engine;  // the stand-in's record; empty if not called
};

// Starts `exe` with the command line `"exe" tail`; with `answerBox`, waits
// for the stub's "Install" message box and presses OK. The stand-in writes
// its record to `logPath`.
StubRun RunStub(const std::string& exe, const std::string& tail, const std::string& logPath,
                bool answerBox);

// Temporary files of the engine copy ("QMC*.TMP") in the temporary folder.
int CountEngineCopies();

// Polls for a file for up to `ms` milliseconds.
bool WaitForFile(const std::string& path, DWORD ms);

#endif  // STUB_TESTS_STUB_RUN_HARNESS_H_
