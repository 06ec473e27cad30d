/*
 * Fetches small facts from Windows for the engine: the local time as text, network names and the
 * list of program groups. The two network calls load MPR.DLL, look up one function and release the
 * DLL before they return, and they leave an empty text on failure. ListProgramGroups reads Shell
 * Folders from the registry first and asks program manager over DDE only when that gave no group.
 */
#include "engine/kest/system/system_services.h"

#include <windows.h>
#include <ddeml.h>

#include "engine/contract/bounded_string.h"
#include "engine/kest/system/system_info_text.h"
#include "engine/kest/system/windows_version.h"

namespace kest {
namespace {

constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Appends the sub-folders of the folder named by value under root; the
// count of groups added.
uint32_t AddGroupsOf(HKEY root, const char* value, char* list, uint32_t size, uint32_t* used) {
  HKEY key;
  if (RegOpenKeyExA(root, kShellFolders, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  char folder[MAX_PATH];
  DWORD type = 0, bytes = sizeof folder - 1;
  LONG r = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(folder), &bytes);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return 0;
  // The query was offered one byte less than the buffer, so bytes is at most MAX_PATH - 1 and the
  // terminator fits even when the stored value has none.
  folder[bytes] = 0;
  contract::BoundedString<MAX_PATH + 4> pattern;
  if (!pattern.Append(folder) || !pattern.Append("\\*.*")) return 0;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  uint32_t count = 0;
  do {
    // The dot test drops "." and "..", and with them any folder whose name starts with a dot.
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || fd.cFileName[0] == '.') continue;
    uint32_t n = lstrlenA(fd.cFileName);
    // The 2 is for CR LF, and >= keeps a byte for the NUL: with size 8, a 5-character name at used
    // 0 gives 7 and just fits.
    if (*used + n + 2 >= size) break;  // a full list keeps whole lines only
    CopyMemory(list + *used, fd.cFileName, n);
    *used += n;
    list[(*used)++] = '\r';
    list[(*used)++] = '\n';
    list[*used] = 0;
    ++count;
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return count;
}

HDDEDATA CALLBACK IgnoreDde(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return nullptr;
}

// Program manager's answer to GROUPS.
void GroupsFromProgramManager(char* list, uint32_t size) {
  DWORD instance = 0;
  if (DdeInitializeA(&instance, IgnoreDde, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return;
  HSZ name = DdeCreateStringHandleA(instance, "PROGMAN", CP_WINANSI);
  HSZ item = DdeCreateStringHandleA(instance, "GROUPS", CP_WINANSI);
  HCONV conv = name ? DdeConnect(instance, name, name, nullptr) : nullptr;
  if (conv) {
    HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 5000,
                                         nullptr);
    if (data) {
      DWORD n = DdeGetData(data, reinterpret_cast<BYTE*>(list), size - 1, 0);
      // ListProgramGroups has returned already for size 0, so size - 1 cannot wrap here.
      list[n < size ? n : size - 1] = 0;
      DdeFreeDataHandle(data);
    }
    DdeDisconnect(conv);
  }
  if (item) DdeFreeStringHandle(instance, item);
  if (name) DdeFreeStringHandle(instance, name);
  DdeUninitialize(instance);
}

}  // namespace

void FormatDateTime(char* out, bool withSeconds, bool fourDigitYear) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  // The longest form, "MM/DD/YYYY HH:MM:SS", has 19 characters and needs all 20 bytes with its
  // NUL.
  FormatDateTimeText(out, 20, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                     withSeconds, fourDigitYear);
}

int GetNetworkUserName(char* out, const char* name) {
  out[0] = 0;
  HMODULE mpr = LoadLibraryA("MPR.DLL");
  if (!mpr) return 0;
  typedef DWORD(WINAPI * GetUserFn)(const char*, char*, DWORD*);
  GetUserFn getUser =
      reinterpret_cast<GetUserFn>(reinterpret_cast<void*>(GetProcAddress(mpr, "WNetGetUserA")));
  DWORD size = 256;
  int ok = getUser && getUser(name && *name ? name : nullptr, out, &size) == NO_ERROR;
  if (!ok) out[0] = 0;
  out[255] = 0;
  FreeLibrary(mpr);
  return ok;
}

bool GetDriveConnection(char letter, char* out, uint32_t size) {
  out[0] = 0;
  HMODULE mpr = LoadLibraryA("MPR.DLL");
  if (!mpr) return false;
  typedef DWORD(WINAPI * GetConnectionFn)(const char*, char*, DWORD*);
  GetConnectionFn get = reinterpret_cast<GetConnectionFn>(
      reinterpret_cast<void*>(GetProcAddress(mpr, "WNetGetConnectionA")));
  char local[3] = {letter, ':', 0};
  DWORD n = size;
  bool ok = get && get(local, out, &n) == NO_ERROR;
  if (!ok) out[0] = 0;
  FreeLibrary(mpr);
  return ok;
}

uint32_t ListProgramGroups(char* list, uint32_t size) {
  if (size == 0) return 0;
  list[0] = 0;
  uint32_t used = 0, count = 0;
  if (WindowsVersion().NewShell) {
    count += AddGroupsOf(HKEY_CURRENT_USER, "Programs", list, size, &used);
    if (WindowsVersion().WinNT)
      count += AddGroupsOf(HKEY_LOCAL_MACHINE, "Common Programs", list, size, &used);
    // Zero groups also leaves the list empty, so the DDE answer below can start at its beginning.
    if (count) return count;
  }
  GroupsFromProgramManager(list, size);
  // 0 is returned even when program manager has filled the list, so a caller must look at the text
  // as well.
  return 0;
}

}  // namespace kest
