/*
 * Starts the stub as a child process, waits for it under a time limit and gathers what it left
 * behind into a StubRun. RunStub hands the log path to the child through the environment, lets
 * AnswerBox drive a second process against the message box when asked, and finally reads the log
 * back as key=value lines. The other functions give tests their folders and let them look for
 * files that a run leaves.
 */
#include "stub_run_harness.h"

#include <cstdio>

#include "stub_package_fixture.h"

std::string BuildDir() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  // Adding 1 keeps the backslash; without any backslash npos + 1 is 0 and the result is empty.
  return s.substr(0, s.find_last_of('\\') + 1);
}

std::string NewWorkDir() {
  // The process id separates test programs running at the same time, the counter separates calls
  // within one.
  static int counter = 0;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string dir = std::string(temp) + "qmstub" + std::to_string(GetCurrentProcessId()) + "_" +
                    std::to_string(++counter) + "\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

ScopedEnv::ScopedEnv(std::initializer_list<std::pair<std::string, std::string>> vars)
    : vars_(vars) {
  for (auto& v : vars_) SetEnvironmentVariableA(v.first.c_str(), v.second.c_str());
}

// Removes the variables instead of putting earlier values back, so scopes that set the same name
// must not be nested.
ScopedEnv::~ScopedEnv() {
  for (auto& v : vars_) SetEnvironmentVariableA(v.first.c_str(), nullptr);
}

namespace {

// Splits each line at its first '=', so a value may itself contain '='. Lines without one are
// skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> ReadRecord(const std::string& path) {
  std::map<std::string, std::string> m;
  Bytes b = ReadFileBytes(path);
  std::string text(b.begin(), b.end());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a newline still counts; at then becomes size + 1 and ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    size_t eq = line.find('=');
    if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  return m;
}

// Runs qmdriver to answer the message box; returns the text it printed.
bool AnswerBox(std::string* text) {
  std::string driver = BuildDir() + "..\\tests\\driver\\qmdriver.exe";
  std::string out = NewWorkDir() + "driver.txt";
  // TRUE makes the file handle inheritable; together with the inherit argument of CreateProcessA
  // it lets the driver write into the file.
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE f = CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0,
                         nullptr);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = f;
  si.hStdError = f;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi;
  std::string cmd = "\"" + driver + "\" answer --title Install --text \"Could not initialize\" "
                    "--timeout 20";
  bool ok = CreateProcessA(driver.c_str(), &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &si, &pi);
  CloseHandle(f);
  if (!ok) return false;
  // If the driver is still running after this wait, its code reads as STILL_ACTIVE (259), so the
  // result is false.
  WaitForSingleObject(pi.hProcess, 25000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  Bytes b = ReadFileBytes(out);
  *text = std::string(b.begin(), b.end());
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  return code == 0;
}

}  // namespace

StubRun RunStub(const std::string& exe, const std::string& tail, const std::string& logPath,
                bool answerBox) {
  StubRun r;
  // A log left by an earlier run would otherwise pass for this run's record when the engine is not
  // called.
  DeleteFileA(logPath.c_str());
  // Must be set before CreateProcessA, because the child gets its copy of the environment at
  // creation.
  ScopedEnv env({{"QM_STANDIN_LOG", logPath}});
  std::string cmd = "\"" + exe + "\" " + tail;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return r;
  // Comes before the wait below, since a stub that shows its box cannot end until the box is
  // answered.
  if (answerBox) r.boxAnswered = AnswerBox(&r.boxText);
  if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) {
    r.finished = true;
    GetExitCodeProcess(pi.hProcess, &r.exitCode);
  } else {
    TerminateProcess(pi.hProcess, 99);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  r.engine = ReadRecord(logPath);
  return r;
}

int CountEngineCopies() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((std::string(temp) + "QMC*.TMP").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  // FindFirstFileA has already delivered the first match, so it is counted before asking for the
  // next.
  do ++n;
  while (FindNextFileA(h, &fd));
  FindClose(h);
  return n;
}

bool WaitForFile(const std::string& path, DWORD ms) {
  DWORD start = GetTickCount();
  while (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // The unsigned difference stays right when the tick count wraps to 0. Only the file's
    // existence is tested, so its content may still be incomplete.
    if (GetTickCount() - start > ms) return false;
    Sleep(100);
  }
  return true;
}
