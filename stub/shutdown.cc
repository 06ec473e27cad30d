#include "shutdown.h"

#include <windows.h>

#include "common/bounded_string.h"
#include "stub_context.h"

namespace {

// runProgram, a blank, runArguments; quotes around a program path with
// blanks add two.
bounded::BoundedString<2 * kRunBufferSize + 3> g_commandLine;

bool HasBlank(const char* s) {
  for (; *s; ++s)
    if (*s == ' ') return true;
  return false;
}

}  // namespace

bool IsNtFamily() {
  OSVERSIONINFOA v;
  v.dwOSVersionInfoSize = sizeof v;
  return GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

void StartRunAfterProgram(const char* runProgram, const char* runArguments) {
  if (!runProgram[0]) return;
  // A program path with blanks is quoted, so that the system does not take
  // "C:\Program" for the program.
  bool quote = HasBlank(runProgram) && runProgram[0] != '"';
  g_commandLine.Clear();
  if (quote) g_commandLine.AppendChar('"');
  g_commandLine.Append(runProgram);
  if (quote) g_commandLine.AppendChar('"');
  if (runArguments[0]) {
    g_commandLine.AppendChar(' ');
    g_commandLine.Append(runArguments);
  }
  WinExec(g_commandLine.c_str(), SW_SHOWNORMAL);
}

#ifndef QM_STUB_RECORD_SHUTDOWN

void PerformShutdown(ShutdownAction action) {
  HANDLE token;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES p;
    p.PrivilegeCount = 1;
    p.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &p.Privileges[0].Luid))
      AdjustTokenPrivileges(token, FALSE, &p, 0, nullptr, nullptr);
    CloseHandle(token);
  }
  ExitWindowsEx(action == ShutdownAction::kLogOff ? EWX_LOGOFF : EWX_REBOOT, 0);
}

#else

// Test build: "logoff" or "reboot" into the file named by QM_STUB_SHUTDOWN_LOG.
void PerformShutdown(ShutdownAction action) {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("QM_STUB_SHUTDOWN_LOG", path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  const char* text = action == ShutdownAction::kLogOff ? "logoff" : "reboot";
  DWORD written;
  WriteFile(f, text, 6, &written, nullptr);  // both words have six letters
  CloseHandle(f);
}

#endif
