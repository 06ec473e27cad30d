// Target side of the file layer: the C run time's low-level descriptors for
// data (the cabinet library is driven through the same ones) and the system's
// file functions for the rest.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>
#include <windows.h>

#include "base/fsys.h"

namespace pel {
namespace fsys {

// Without _O_BINARY the run time would turn CR LF into LF and take a Ctrl-Z byte as the end of the
// file.
int OpenRead(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }

int OpenWrite(const char* path, bool append) {
  int flags = _O_WRONLY | _O_CREAT | _O_BINARY | (append ? _O_APPEND : _O_TRUNC);
  // The permission matters only when the call creates the file; without _S_IWRITE the new file
  // would be read-only.
  return _open(path, flags, _S_IREAD | _S_IWRITE);
}

int32_t Read(int fd, void* buffer, uint32_t n) { return _read(fd, buffer, n); }
int32_t Write(int fd, const void* buffer, uint32_t n) { return _write(fd, buffer, n); }

int64_t Seek(int fd, int64_t offset, int origin) {
  return _lseeki64(fd, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
}

int Close(int fd) { return _close(fd); }
int64_t SizeOf(int fd) { return _filelengthi64(fd); }

bool Exists(const char* path, bool* isFolder) {
  char buf[MAX_PATH + 1];
  int n = lstrlenA(path);
  // Refuses an empty path and one that would not fit into buf with its NUL.
  if (n <= 0 || n > MAX_PATH) return false;
  lstrcpynA(buf, path, sizeof buf);
  // A trailing separator names the folder itself.
  while (n > 1 && (buf[n - 1] == '/' || buf[n - 1] == '\\') && buf[n - 2] != ':') buf[--n] = 0;
  WIN32_FIND_DATAA fd;
  // The search does not accept a trailing backslash, hence the trimming above: "C:\dir\" is looked
  // up as "C:\dir", while "C:\" keeps its separator because of the colon before it.
  HANDLE h = FindFirstFileA(buf, &fd);
  if (h == INVALID_HANDLE_VALUE) {
    // A drive root has no entry of its own.
    DWORD a = GetFileAttributesA(buf);
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    if (isFolder) *isFolder = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
  }
  ::FindClose(h);
  if (isFolder) *isFolder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

bool FileSize(const char* path, uint32_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &d)) return false;
  *size = d.nFileSizeLow;
  return true;
}

bool MakeDir(const char* path) {
  // Default security, inheritable handle: as the folders of a setup have.
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  // Fails for a folder that exists already, so false alone does not mean that the folder is
  // missing; MakeDirs asks Exists after it.
  return CreateDirectoryA(path, &sa) != 0;
}

bool RemoveDir(const char* path) { return RemoveDirectoryA(path) != 0; }
bool Unlink(const char* path) { return DeleteFileA(path) != 0; }
bool Rename(const char* from, const char* to) { return MoveFileA(from, to) != 0; }
// FALSE lets the copy overwrite an existing target. MoveFileA on the line above has no such choice
// and fails when the new name is taken.
bool Duplicate(const char* from, const char* to) { return CopyFileA(from, to, FALSE) != 0; }

bool GetAttributes(const char* path, uint32_t* attributes) {
  DWORD a = GetFileAttributesA(path);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  *attributes = a;
  return true;
}

bool SetAttributes(const char* path, uint32_t attributes) {
  return SetFileAttributesA(path, attributes) != 0;
}

namespace {
FILETIME* ToFileTime(const uint64_t* t, FILETIME* f) {
  // A null pointer is passed through, since SetFileTime leaves a time alone when its pointer is
  // null.
  if (!t) return nullptr;
  // The 64-bit count is split into halves: 0x01D0000012345678 gives low 0x12345678 and high
  // 0x01D00000.
  f->dwLowDateTime = static_cast<DWORD>(*t);
  f->dwHighDateTime = static_cast<DWORD>(*t >> 32);
  return f;
}

bool SetTimesOf(HANDLE h, const uint64_t* creation, const uint64_t* access,
                const uint64_t* write) {
  FILETIME c, a, w;
  return SetFileTime(h, ToFileTime(creation, &c), ToFileTime(access, &a),
                     ToFileTime(write, &w)) != 0;
}
}  // namespace

bool SetTimes(const char* path, const uint64_t* creation, const uint64_t* access,
              const uint64_t* write, bool* setOk) {
  // Opening fails while another handle has the file open for writing, because only reading is
  // shared. Folders fail too, as they need a flag that is not given here.
  HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = SetTimesOf(h, creation, access, write);
  CloseHandle(h);
  if (setOk) *setOk = ok;
  return true;
}

bool SetOpenFileTimes(int fd, const uint64_t* creation, const uint64_t* access,
                      const uint64_t* write) {
  // The handle still belongs to the descriptor, so it is only borrowed here and must not be
  // closed.
  intptr_t h = _get_osfhandle(fd);
  if (h == -1) return false;
  return SetTimesOf(reinterpret_cast<HANDLE>(h), creation, access, write);
}

namespace {
// Copies what callers need out of the system's record. Both name buffers hold 260 characters, so
// no name is cut.
void Take(const WIN32_FIND_DATAA& fd, DirEntry* entry) {
  lstrcpynA(entry->name, fd.cFileName, sizeof entry->name);
  entry->isFolder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
}  // namespace

void* FindFirst(const char* pattern, DirEntry* entry) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern, &fd);
  // INVALID_HANDLE_VALUE is not null, so it is translated: FolderSearch::Ok() and FindClose test
  // for null.
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  Take(fd, entry);
  return h;
}

bool FindNext(void* search, DirEntry* entry) {
  WIN32_FIND_DATAA fd;
  if (!FindNextFileA(static_cast<HANDLE>(search), &fd)) return false;
  Take(fd, entry);
  return true;
}

void FindClose(void* search) {
  // Null comes from a search that found nothing and is ignored. The leading :: picks the system's
  // function; without it the call would find this one.
  if (search) ::FindClose(static_cast<HANDLE>(search));
}

uint32_t ThreadId() { return GetCurrentThreadId(); }

bool TempFolder(char* out, uint32_t size) {
  DWORD n = GetTempPathA(size, out);
  // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small, so only
  // a value between the two is a finished path.
  return n > 0 && n < size;
}

bool UniqueTempName(const char* folder, const char* prefix, char* out, uint32_t size) {
  // GetTempFileNameA is not told the buffer's size and may fill MAX_PATH characters, so a smaller
  // buffer is refused beforehand.
  if (size < MAX_PATH) return false;
  // The 0 makes the system pick a number that is free and create the file; with another value it
  // would only build the name. At most three characters of the prefix are used.
  return GetTempFileNameA(folder, prefix, 0, out) != 0;
}

// Milliseconds since the system started, wrapping to 0 after about 49.7 days; unsigned differences
// stay right across one wrap.
uint32_t TickCount() { return GetTickCount(); }

void WriteStdout(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

}  // namespace fsys
}  // namespace pel
