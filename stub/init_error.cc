/*
 * Builds the failure text in static buffers from a fixed sentence, the caller's detail and the
 * system's error text, then shows it unless the install is silent.
 */
#include "init_error.h"

#include <windows.h>

#include "engine/contract/bounded_string.h"
#include "stub_state.h"

namespace {

contract::BoundedString<512> g_message;
char g_systemText[512];

}  // namespace

void ShowInitError(const char* detail) {
  DWORD error = GetLastError();
  g_message.Assign("Could not initialize installation. ");
  g_message.Append(detail);
  if (error != 0) {
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             error, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), g_systemText,
                             sizeof g_systemText, nullptr);
    // FormatMessageA returns 0 on failure, and the message then goes out without the system text.
    // Otherwise n excludes the terminator, so index n is in bounds.
    if (n > 0 && n < sizeof g_systemText) {
      g_systemText[n] = 0;
      g_message.AppendChar(' ');
      g_message.Append(g_systemText);
    }
  }
  // An unattended install has nobody to click the box away: the exit code
  // carries the failure.
  if (g_context.silent) return;
  MessageBoxA(static_cast<HWND>(g_context.hwndMain), g_message.c_str(), "Install", MB_OK);
}
