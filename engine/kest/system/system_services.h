// Date and time text, the network user name and the program groups.
// Win32 tree.
#ifndef ENGINE_KEST_SYSTEM_SYSTEM_SERVICES_H_
#define ENGINE_KEST_SYSTEM_SYSTEM_SERVICES_H_

#include <stdint.h>

namespace kest {

// Local date and time, "MM/DD/YY H:MM:SS" or with a four-digit year; the
// ":SS" is cut without seconds. out: at least 20 bytes.
void FormatDateTime(char* out, bool withSeconds, bool fourDigitYear);

// WNetGetUserA of MPR.DLL for the connection name, or the current user
// when name is null or empty. 1 and the name in out (256 bytes), or 0.
int GetNetworkUserName(char* out, const char* name);

// The remote name of the network connection of drive "X:", false when the
// drive is not connected.
bool GetDriveConnection(char letter, char* out, uint32_t size);

// The program groups as CR LF separated lines in list (size bytes; the
// engine's 61,440-byte list buffer): the sub-folders of the Programs
// folders with the new shell, else program manager's GROUPS over DDE.
// Returns the number of groups found in folders, or 0.
uint32_t ListProgramGroups(char* list, uint32_t size);

}  // namespace kest

#endif  // ENGINE_KEST_SYSTEM_SYSTEM_SERVICES_H_
