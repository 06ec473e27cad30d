// A self-registering program for the tests: writes its command line to
// "<exe>.cmd" and ends with 7 (the exit code of /REGSERVER is not used).
#include <windows.h>

#include <string.h>

int main() {
  char path[MAX_PATH + 8];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  strcat(path, ".cmd");
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  const char* line = GetCommandLineA();
  DWORD written;
  WriteFile(f, line, DWORD(strlen(line)), &written, nullptr);
  CloseHandle(f);
  return 7;
}
