// The system's automatic dial-up is switched off while a report is sent, so
// that a report never dials a modem, and switched back on afterwards, on
// every way out of the process, the fault filter included.
#ifndef ZIBSRP_AUTODIAL_H_
#define ZIBSRP_AUTODIAL_H_

#include <windows.h>

namespace zibsrp {

// Remembers EnableAutodial (when it can be read) and writes 0. Returns 0 or
// the Windows error of the write; on failure nothing needs restoring.
LONG DisableAutodial();

// Writes the remembered value back (a value that did not exist stays 0).
// Safe to call more than once and when nothing was disabled.
void RestoreAutodial();

// Installs the unhandled-fault filter: it restores EnableAutodial and lets
// the system end the process without its fault dialog.
void InstallFaultFilter();

}  // namespace zibsrp

#endif  // ZIBSRP_AUTODIAL_H_
