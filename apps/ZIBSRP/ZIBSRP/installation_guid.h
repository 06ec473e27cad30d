// The machine's installation identifier: created once, then only read.
#ifndef ZIBSRP_INSTALLATION_GUID_H_
#define ZIBSRP_INSTALLATION_GUID_H_

#include <windows.h>

#include "common/bounded_string.h"

namespace zibsrp {

// At most 49 characters; a longer stored value counts as missing.
using InstallationGuid = bounded::BoundedString<50>;

// Reads LastInstallKey; false when it is missing.
bool ReadInstallationGuid(InstallationGuid* guid);

// A new GUID in its braced registry text form ("{XXXXXXXX-...}"), through
// ole32.dll loaded at run time. Returns 0 or the failing step's error.
DWORD CreateInstallationGuid(InstallationGuid* guid);

// Stores it in LastInstallKey (the key must exist). Returns 0 or the error.
LONG WriteInstallationGuid(const InstallationGuid& guid);

enum class GuidOutcome { kStored, kCreated, kCreateFailed, kWriteFailed };

// The identifier to report: LastInstallKey, or a new one stored there when it
// is missing. The setup starts reporters without waiting for them, so two of
// them may both find it missing; the look-up, creation and store are one step
// under a machine-wide mutex, so every reporter sends the one identifier
// stored first. On kCreateFailed and kWriteFailed nothing is to be sent.
GuidOutcome ObtainInstallationGuid(InstallationGuid* guid);

// The mutex's name, for tests that hold it.
extern const char kGuidMutexName[];

}  // namespace zibsrp

#endif  // ZIBSRP_INSTALLATION_GUID_H_
