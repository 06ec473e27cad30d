/*
 * Wraps Win32 file, directory-search, volume and global-memory calls and reduces their failure
 * signals to small fixed results. Open files travel as 32-bit numbers that AsHandle widens again
 * on the way back to the system. A directory search keeps its state in the caller's FindRecord:
 * FindFirstEntry sets it up, FindNextEntry advances it and FindCloseEntry releases it. Label
 * queries cut a path down with VolumeRoot, while the drive queries build their root from an index
 * or number.
 */
#include "engine/kest/system/file_primitives.h"

#include "engine/contract/bounded_string.h"
#include "engine/core/core_system.h"

namespace kest {
namespace {

// The cast through intptr_t sign-extends, so -1 becomes INVALID_HANDLE_VALUE again. Windows
// handles carry only 32 significant bits, so a 64-bit process loses nothing.
HANDLE AsHandle(int32_t h) { return reinterpret_cast<HANDLE>(intptr_t(h)); }

void CopyName(char* out, const char* name) { lstrcpynA(out, name, 256); }

// The root of a path as the volume queries want it: "\\server\share\" for
// a UNC path, else the text up to and including the first backslash.
bool VolumeRoot(const char* path, contract::BoundedString<MAX_PATH>* root) {
  root->Clear();
  const char* p = path;
  if (p[0] == '\\' && p[1] == '\\') {
    // Two leading backslashes, one after the server and one after the share make four. \\srv\share
    // has three and gets the last one added; \\srv has two and is refused.
    int slashes = 0;
    for (; *p; ++p) {
      if (!root->AppendChar(*p)) return false;
      if (*p == '\\' && ++slashes == 4) return true;
    }
    return slashes == 3 ? root->AppendChar('\\') : false;
  }
  for (; *p; ++p) {
    if (!root->AppendChar(*p)) return false;
    if (*p == '\\') return true;
  }
  // "D:" names the drive's root.
  return !root->empty() && root->AppendChar('\\');
}

}  // namespace

int32_t OpenFileHandle(const char* path, int mode, bool create) {
  // A mode other than 0 or 1 gets both read and write access, and no sharing.
  DWORD access = mode == kOpenRead ? GENERIC_READ
                 : mode == kOpenWrite ? GENERIC_WRITE
                                      : GENERIC_READ | GENERIC_WRITE;
  DWORD share = mode == kOpenRead ? FILE_SHARE_READ : 0;
  HANDLE h = CreateFileA(path, access, share, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? -1 : int32_t(intptr_t(h));
}

void CloseFileHandle(int32_t handle) {
  if (handle >= 0) CloseHandle(AsHandle(handle));
}

// End of file also gives 0, so the result alone does not tell it from a failed read.
uint32_t ReadFileBytes(int32_t handle, void* buffer, uint32_t count) {
  DWORD n = 0;
  if (!ReadFile(AsHandle(handle), buffer, count, &n, nullptr)) return 0;
  return n;
}

int64_t SeekFile(int32_t handle, int64_t distance, int origin) {
  LARGE_INTEGER d, now;
  d.QuadPart = distance;
  DWORD method = origin == 1 ? FILE_CURRENT : origin == 2 ? FILE_END : FILE_BEGIN;
  if (!SetFilePointerEx(AsHandle(handle), d, &now, method)) return -1;
  return now.QuadPart;
}

int PathMissing(const char* path) {
  return GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES ? -1 : 0;
}

// DOS stamps are local time and file times are UTC, hence the middle conversion. The handle must
// have been opened for writing.
bool SetFileDosTime(int32_t handle, uint16_t dosDate, uint16_t dosTime) {
  FILETIME local, utc;
  return DosDateTimeToFileTime(dosDate, dosTime, &local) &&
         LocalFileTimeToFileTime(&local, &utc) &&
         SetFileTime(AsHandle(handle), nullptr, nullptr, &utc);
}

bool GetFileDosTime(int32_t handle, uint16_t* dosDate, uint16_t* dosTime) {
  FILETIME utc, local;
  WORD d, t;
  if (!GetFileTime(AsHandle(handle), nullptr, nullptr, &utc) ||
      !FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &d, &t))
    return false;
  *dosDate = d;
  *dosTime = t;
  return true;
}

int SetCurrentDir(const char* path) { return SetCurrentDirectoryA(path) ? 0 : 1; }

bool CreateTempFile(char* name, const char* prefix) {
  name[0] = 0;
  return engine::System().createTempFile(prefix && *prefix ? prefix : "QMR", name, 256);
}

int FindFirstEntry(const char* pattern, uint32_t attribute, FindRecord* r) {
  // Set before any return, so that FindNextEntry and FindCloseEntry find no open search after a
  // failed or a label search.
  r->search = INVALID_HANDLE_VALUE;
  r->name[0] = 0;
  r->attributes = 0;
  if (attribute == kFindVolumeLabel) {
    char label[33];
    // A volume without a readable label still counts as success, with an empty name.
    if (!GetVolumeLabel(pattern, label, sizeof label)) label[0] = 0;
    // The 8.3 form of a long label.
    uint32_t n = lstrlenA(label), o = 0;
    for (uint32_t i = 0; i < n && o < sizeof r->name - 1; ++i) {
      // BACKUPDISK becomes BACKUPDI.SK; LabelFromSearchName takes the dot out again.
      if (i == 8) r->name[o++] = '.';
      r->name[o++] = label[i];
    }
    r->name[o] = 0;
    r->attributes = kFindVolumeLabel;
    return 0;
  }
  HANDLE h = FindFirstFileA(pattern, &r->data);
  if (h == INVALID_HANDLE_VALUE) return 1;
  r->search = h;
  CopyName(r->name, r->data.cFileName);
  r->attributes = r->data.dwFileAttributes;
  return 0;
}

int FindNextEntry(FindRecord* r) {
  // At the end the name and attributes of the last entry remain, and the search stays open until
  // FindCloseEntry.
  if (r->search == INVALID_HANDLE_VALUE || !FindNextFileA(r->search, &r->data)) return 1;
  CopyName(r->name, r->data.cFileName);
  r->attributes = r->data.dwFileAttributes;
  return 0;
}

void FindCloseEntry(FindRecord* r) {
  if (r->search != INVALID_HANDLE_VALUE) FindClose(r->search);
  r->search = INVALID_HANDLE_VALUE;
}

uint32_t GetDriveKind(int driveIndex) {
  if (driveIndex < 0 || driveIndex >= 26) return kDriveNone;
  char root[4] = {char('A' + driveIndex), ':', '\\', 0};
  return GetDriveTypeA(root);
}

bool ReadVolumeSerial(int driveNumber, uint32_t* serial) {
  *serial = 0;
  // The serial is already zero here, which GetVolumeSerial relies on when it ignores the result.
  if (driveNumber < 1 || driveNumber > 26) return false;
  char root[4] = {char('A' + driveNumber - 1), ':', '\\', 0};
  DWORD s = 0;
  if (!GetVolumeInformationA(root, nullptr, 0, &s, nullptr, nullptr, nullptr, 0)) return false;
  *serial = s;
  return true;
}

uint32_t GetVolumeSerial(int driveNumber) {
  uint32_t serial;
  ReadVolumeSerial(driveNumber, &serial);
  return serial;
}

bool GetVolumeLabel(const char* path, char* out, uint32_t size) {
  out[0] = 0;
  contract::BoundedString<MAX_PATH> root;
  if (!path || !VolumeRoot(path, &root)) return false;
  char label[MAX_PATH + 1];
  if (!GetVolumeInformationA(root.c_str(), label, sizeof label, nullptr, nullptr, nullptr,
                             nullptr, 0))
    return false;
  lstrcpynA(out, label, int(size));
  return true;
}

void* AllocLockedBlock(uint32_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  // Without an address the caller could never free the block, so it is released here.
  if (!p) GlobalFree(h);
  return p;
}

void FreeLockedBlock(void* block) {
  if (!block) return;
  // The caller holds only the locked address, so the handle needed for unlocking and freeing is
  // found again from it.
  HGLOBAL h = GlobalHandle(block);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

}  // namespace kest
