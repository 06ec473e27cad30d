// A DLL that does nothing; only its version resource matters.
#include <windows.h>
extern "C" BOOL WINAPI FixtureEntry(HINSTANCE h, DWORD r, LPVOID p) {
  (void)h;
  (void)r;
  (void)p;
  return TRUE;
}
