// The engine's file and directory primitives. Handles are the system's
// file handles as 32-bit numbers, -1 for none; callers test for a negative
// handle. Win32 tree.
#ifndef ENGINE_KEST_SYSTEM_FILE_PRIMITIVES_H_
#define ENGINE_KEST_SYSTEM_FILE_PRIMITIVES_H_

#include <windows.h>

#include <stdint.h>

namespace kest {

enum OpenMode : int {
  kOpenRead = 0,       // others may read too
  kOpenWrite = 1,      // no sharing
  kOpenReadWrite = 2,  // no sharing
};

// create: creates or truncates; otherwise opens an existing file only.
int32_t OpenFileHandle(const char* path, int mode, bool create);
void CloseFileHandle(int32_t handle);
// Bytes read or written, 0 on failure.
uint32_t ReadFileBytes(int32_t handle, void* buffer, uint32_t count);
// The new position (origin 0 start, 1 current, 2 end), or -1.
int64_t SeekFile(int32_t handle, int64_t distance, int origin);
// 0 when the path exists (its attributes can be read), -1 when not.
int PathMissing(const char* path);
// Last-write time from and to a local DOS date and time.
bool SetFileDosTime(int32_t handle, uint16_t dosDate, uint16_t dosTime);
bool GetFileDosTime(int32_t handle, uint16_t* dosDate, uint16_t* dosTime);
// 0 on success.
int SetCurrentDir(const char* path);
// A new empty temporary file in the system's temporary directory with the
// three-letter prefix given or "QMR"; false (name empty) when refused.
bool CreateTempFile(char* name /* 256 */, const char* prefix);

// One directory search.
struct FindRecord {
  char name[256];        // long name of the entry found
  uint32_t attributes;   // 0x10: a directory
  HANDLE search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA data;  // the current entry as the system gives it
};
constexpr uint32_t kFindVolumeLabel = 8;
// 0 and the first entry, or 1 when nothing matches (no search left open).
// attribute kFindVolumeLabel: the name receives the volume label of the
// pattern's root instead, in 8.3 form (a dot after the eighth character of
// a longer label); no search stays open.
int FindFirstEntry(const char* pattern, uint32_t attribute, FindRecord* record);
// 0 and the next entry, or 1 at the end.
int FindNextEntry(FindRecord* record);
void FindCloseEntry(FindRecord* record);

// The system's drive type of "%c:\" for drive index (0 = A): 2 removable,
// 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk, 0/1 unknown or none.
enum DriveKind : uint32_t {
  kDriveUnknown = 0,
  kDriveNone = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdRom = 5,
  kDriveRamDisk = 6,
};
uint32_t GetDriveKind(int driveIndex);

// Volume serial number of drive number (1 = A); 0 when unreadable.
uint32_t GetVolumeSerial(int driveNumber);
bool ReadVolumeSerial(int driveNumber, uint32_t* serial);
// Volume label of the root of path (UNC share or up to the first
// backslash; "X:" counts as "X:\") as stored; false when unreadable.
bool GetVolumeLabel(const char* path, char* out, uint32_t size);

// A movable global block, allocated and locked; unlocked and freed.
void* AllocLockedBlock(uint32_t size);
void FreeLockedBlock(void* block);

}  // namespace kest

#endif  // ENGINE_KEST_SYSTEM_FILE_PRIMITIVES_H_
