// Second process of the W32INST tests.
//   w32iprobe lock NAME READY MS   holds the service-database lock that the
//                                  test puts in place of the service
//                                  manager's (a mutex NAME) for MS ms after
//                                  creating the file READY
//   w32iprobe g DLL OUT            writes g's answer for each special folder
//                                  name to OUT, one "name=path" line each
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc == 5 && strcmp(argv[1], "lock") == 0) {
    HANDLE lock = CreateMutexA(nullptr, TRUE, argv[2]);
    if (!lock || GetLastError() == ERROR_ALREADY_EXISTS) return 2;
    FILE* f = fopen(argv[3], "w");
    if (f) fclose(f);
    Sleep(static_cast<DWORD>(atoi(argv[4])));
    ReleaseMutex(lock);
    CloseHandle(lock);
    return 0;
  }
  if (argc == 4 && strcmp(argv[1], "g") == 0) {
    HMODULE dll = LoadLibraryA(argv[2]);
    if (!dll) return 2;
    typedef int(__stdcall * GFn)(const char*, char*);
    GFn g = reinterpret_cast<GFn>(reinterpret_cast<void*>(GetProcAddress(dll, "g")));
    if (!g) return 3;
    FILE* f = fopen(argv[3], "w");
    if (!f) return 4;
    const char* names[] = {"StartUp",        "Desktop",        "Start Menu",
                           "Programs",       "Common Startup", "Common Desktop",
                           "Common Start Menu", "Common Programs"};
    for (const char* name : names) {
      char out[MAX_PATH + 1];
      memset(out, 'x', sizeof out);
      int r = g(name, out);
      fprintf(f, "%s=%d:%s\n", name, r, out);
    }
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof v;
    GetVersionExA(&v);
    fprintf(f, "platform=%lu\n", v.dwPlatformId);
    fclose(f);
    return 0;
  }
  return 1;
}
