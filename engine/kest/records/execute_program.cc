/*
 * Starts an external program and, when asked, waits for it while the engine's windows keep
 * working. ExecuteProgram unpacks and expands the record, changes the current directory and calls
 * StartProgram, which uses ShellExecuteExA or, on older systems, CreateProcessA. The process
 * handle comes back to ExecuteProgram, which lends it to WaitForStartedProgram and then closes it.
 * The exit code reaches the script through INSTALL_RESULT, which a run without the wait flag
 * leaves untouched.
 */
#include "engine/kest/records/execute_program.h"

#include <windows.h>
#include <shellapi.h>

#include "engine/contract/bounded_string.h"
#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/pump.h"
#include "engine/kest/records/record_text.h"
#include "engine/kest/records/records_family.h"

namespace kest {
namespace {

constexpr uint32_t kTextSize = 256;
constexpr DWORD kPollMs = 100;

const char* NextString(const char* s) { return s + lstrlenA(s) + 1; }

// The short form of path in place; unchanged when the system has none.
void ToShortForm(char* path) {
  char shortPath[MAX_PATH];
  DWORD n = GetShortPathNameA(path, shortPath, sizeof shortPath);
  // A result larger than the buffer is the size needed, so nothing may be copied then. The limit
  // is kTextSize because the callers' buffers are that long.
  if (n > 0 && n < kTextSize) lstrcpynA(path, shortPath, kTextSize);
}

// The low byte of GetVersion is the major version, so Windows 95 and NT 4 pass and NT 3.51 does
// not.
bool HasWin4Shell() { return LOBYTE(LOWORD(GetVersion())) >= 4; }

// Starts the program; the process handle, or null when the start gave none
// (a document handed to a running program). False when nothing started.
bool StartProgram(const char* program, const char* arguments, const char* directory, int show,
                  HANDLE* process) {
  *process = nullptr;
  if (HasWin4Shell()) {
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // No box from the shell: a missing program would hold a silent run.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = g.hwndMain;
    info.lpFile = program;
    info.lpParameters = *arguments ? arguments : nullptr;
    info.lpDirectory = directory;
    info.nShow = show;
    if (!ShellExecuteExA(&info)) return false;
    *process = info.hProcess;
    return true;
  }
  // Room for two texts of up to 255 characters, two quotes, a space and the NUL: 514 of 516 bytes.
  char commandLine[2 * kTextSize + 4];
  if (!BuildCommandLine(program, arguments, commandLine, sizeof commandLine)) return false;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = WORD(show);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr,
                      *directory ? directory : nullptr, &startup, &pi))
    return false;
  CloseHandle(pi.hThread);
  *process = pi.hProcess;
  return true;
}

}  // namespace

void WaitForStartedProgram(void* processHandle) {
  HANDLE process = static_cast<HANDLE>(processHandle);
  // Cleared before the handle is tested, so that an earlier program's code is not taken for this
  // one's.
  engine::SetVariable("INSTALL_RESULT", "");
  if (!process) return;
  // Wakes for messages too, so the windows stay alive without spinning.
  while (MsgWaitForMultipleObjects(1, &process, FALSE, kPollMs, QS_ALLINPUT) != WAIT_OBJECT_0)
    PumpMessages();
  DWORD code;
  if (GetExitCodeProcess(process, &code)) {
    contract::BoundedString<12> text;
    text.AppendUnsigned(code);
    engine::SetVariable("INSTALL_RESULT", text.c_str());
  }
}

namespace {

void ShowStartFailure(const char* program) {
  const char* format = StandardMessage(5, "Could not execute the external program %s.");
  contract::BoundedString<512> text;
  // The "%s" is replaced by hand, so any other percent sign in the message or in the program's
  // name stays plain text.
  const char* at = nullptr;
  for (const char* p = format; *p; ++p)
    if (p[0] == '%' && p[1] == 's') {
      at = p;
      break;
    }
  if (at) {
    text.AppendN(format, uint32_t(at - format));
    text.Append(program);
    text.Append(at + 2);
  } else {
    text.Append(format);
  }
  ShowErrorMessage(text.c_str());
}

}  // namespace

int32_t ExecuteProgram(const uint8_t* record) {
  uint8_t flags = record[0];
  const char* programText = reinterpret_cast<const char*>(record + 1);
  const char* argumentsText = NextString(programText);
  const char* directoryText = NextString(argumentsText);
  int show = ExecuteShowCommand(flags);
  char program[kTextSize], arguments[kTextSize], directory[kTextSize] = "";
  engine::ExpandVariables(program, programText, kTextSize);
  engine::ExpandVariables(arguments, argumentsText, kTextSize);
  if (!program[0]) {
    lstrcpynA(program, arguments, kTextSize);
    arguments[0] = '\0';
  }
  if (directoryText[0]) {
    engine::ExpandVariables(directory, directoryText, kTextSize);
    ToShortForm(directory);
    // Must come before the steps below, since a relative program path is resolved against the
    // current directory.
    SetCurrentDirectoryA(directory);
  }
  // A bare name such as "notepad.exe" is left alone for the system to search for.
  for (const char* p = program; *p; ++p)
    if (*p == '\\') {
      ToShortForm(program);
      break;
    }
  HANDLE process;
  if (!StartProgram(program, arguments, directory, show, &process)) {
    ShowStartFailure(program);
    return g.runMode == kRunTest ? engine::kContinue : engine::kAbort;
  }
  if (flags & kExecuteWait) WaitForStartedProgram(process);
  if (process) CloseHandle(process);
  return engine::kContinue;
}

int ExecuteProgramRecord() { return ExecuteProgram(engine::g_ip + 1); }

}  // namespace kest
