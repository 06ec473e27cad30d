// Exports whose work belongs to later subsystems (downloads). The stub
// looks them up and calls them from its window procedure; without a
// download helper they have nothing to do.
#include <windows.h>

#include <stdint.h>

extern "C" void __stdcall HandleFtp(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  (void)message;
  (void)wParam;
  (void)lParam;
  // Download messages come only from a download helper, which is loaded at
  // the first download; without one there is no transfer to advance.
}
