// The operating system's file functions, behind one small portable layer:
// fsys_win32.cc on the target, fsys_posix.cc on the host (where "\" in a path
// is taken as "/"). Results are plain: -1 or false on failure, nothing thrown.
#ifndef EXTRACTOR_BASE_FSYS_H_
#define EXTRACTOR_BASE_FSYS_H_

#include <stdint.h>

namespace pel {
namespace fsys {

// File attribute bits as the target stores them.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

// Low-level descriptors: untranslated (binary) files.
int OpenRead(const char* path);
// Created when missing, read-write permission; truncated unless `append`,
// which positions at the end instead.
int OpenWrite(const char* path, bool append);
int32_t Read(int fd, void* buffer, uint32_t n);
int32_t Write(int fd, const void* buffer, uint32_t n);
// Absolute position; returns the new position or -1.
int64_t Seek(int fd, int64_t offset, int origin);  // origin 0 set, 1 current, 2 end
int Close(int fd);
int64_t SizeOf(int fd);

// Found by a directory search; `isFolder` may be null.
bool Exists(const char* path, bool* isFolder);
bool FileSize(const char* path, uint32_t* size);
bool MakeDir(const char* path);
bool RemoveDir(const char* path);
bool Unlink(const char* path);
bool Rename(const char* from, const char* to);
// Replaces an existing target. False leaves no guarantee about the target.
bool Duplicate(const char* from, const char* to);
bool GetAttributes(const char* path, uint32_t* attributes);
bool SetAttributes(const char* path, uint32_t attributes);
// Times in 100 ns units since 1601 (UTC); a null time is left unchanged.
// False when the file cannot be opened for writing; `setOk` tells whether
// the times were then applied.
bool SetTimes(const char* path, const uint64_t* creation, const uint64_t* access,
              const uint64_t* write, bool* setOk);

// The same on a descriptor open for writing, after its last write: the
// system does not move the times again when the file is closed.
bool SetOpenFileTimes(int fd, const uint64_t* creation, const uint64_t* access,
                      const uint64_t* write);

struct DirEntry {
  char name[260];
  bool isFolder;
};
// `pattern` is a folder followed by a wildcard name ("dir\*.*").
void* FindFirst(const char* pattern, DirEntry* entry);
bool FindNext(void* search, DirEntry* entry);
void FindClose(void* search);

uint32_t ThreadId();
// The system's temporary folder into `out` (NUL-terminated); false when it
// does not fit.
bool TempFolder(char* out, uint32_t size);
// A new, empty file with a unique name in `folder` starting with `prefix`.
bool UniqueTempName(const char* folder, const char* prefix, char* out, uint32_t size);
uint32_t TickCount();
void WriteStdout(const char* text);

}  // namespace fsys
}  // namespace pel

#endif  // EXTRACTOR_BASE_FSYS_H_
