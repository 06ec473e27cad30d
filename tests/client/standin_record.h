// Appends one line to the stand-ins' shared record: the file named by the
// environment variable QM_CLIENT_RECORD, else %TEMP%\qm_client_record.txt.
// Whole-setup tests read it to see which programs ran, in which order.
#ifndef TESTS_CLIENT_STANDIN_RECORD_H_
#define TESTS_CLIENT_STANDIN_RECORD_H_

#include <windows.h>
#include <stdio.h>

static void RecordLine(const char* kind, const char* detail) {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("QM_CLIENT_RECORD", path, sizeof(path));
  if (n == 0 || n >= sizeof(path)) {
    n = GetTempPathA(sizeof(path), path);
    if (n == 0 || n + 24 >= sizeof(path)) return;
    lstrcatA(path, "qm_client_record.txt");
  }
  HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return;
  char line[1200];
  int len = snprintf(line, sizeof(line), "%s %s\r\n", kind, detail);
  if (len > 0) {
    DWORD written = 0;
    WriteFile(h, line, (DWORD)(len < (int)sizeof(line) ? len : (int)sizeof(line) - 1), &written, NULL);
  }
  CloseHandle(h);
}

static void ModuleName(HMODULE module, char* out, DWORD size) {
  char full[MAX_PATH];
  DWORD n = GetModuleFileNameA(module, full, sizeof(full));
  if (n == 0 || n >= sizeof(full)) {
    lstrcpynA(out, "?", (int)size);
    return;
  }
  lstrcpynA(out, full, (int)size);
}

#endif  // TESTS_CLIENT_STANDIN_RECORD_H_
