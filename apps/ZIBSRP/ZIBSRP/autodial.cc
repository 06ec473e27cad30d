#include "apps/ZIBSRP/ZIBSRP/autodial.h"

#include "apps/ZIBSRP/ZIBSRP/registry.h"
#include "apps/ZIBSRP/ZIBSRP/settings.h"

namespace zibsrp {
namespace {

constexpr char kAutodialValue[] = "EnableAutodial";

// Process-wide because the fault filter has no other way to reach it.
volatile LONG g_pendingRestore = 0;  // 1 while a saved value waits to go back
DWORD g_savedValue = 0;

LONG WINAPI FaultFilter(EXCEPTION_POINTERS*) {
  RestoreAutodial();
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

LONG DisableAutodial() {
  DWORD old = 0;
  bool saved =
      RegReadDword(HKEY_CURRENT_USER, kInternetSettingsKey, kAutodialValue, &old) == ERROR_SUCCESS;
  LONG r = RegWriteDword(HKEY_CURRENT_USER, kInternetSettingsKey, kAutodialValue, 0);
  if (r == ERROR_SUCCESS && saved) {
    g_savedValue = old;
    InterlockedExchange(&g_pendingRestore, 1);
  }
  return r;
}

void RestoreAutodial() {
  if (InterlockedExchange(&g_pendingRestore, 0) == 1)
    RegWriteDword(HKEY_CURRENT_USER, kInternetSettingsKey, kAutodialValue, g_savedValue);
}

void InstallFaultFilter() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(&FaultFilter);
}

}  // namespace zibsrp
