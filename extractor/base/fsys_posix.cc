// Host side of the file layer, so that the portable classes and the delta
// logic run under the sanitizers.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "base/fsys.h"

namespace pel {
namespace fsys {

namespace {

// Gives the host's form of a path; a null path becomes an empty one, which the system calls then
// reject.
std::string Native(const char* path) {
  std::string p(path ? path : "");
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// State of one directory search, allocated by FindFirst and released by FindClose.
struct Search {
  DIR* dir;
  std::string folder;
  std::string glob;
};

bool Matches(const char* glob, const char* name) {
  // "*.*" and "*" match everything, as the target's search does.
  if (!strcmp(glob, "*.*") || !strcmp(glob, "*")) return true;
  while (*glob) {
    if (*glob == '*') {
      // A star is tried against each remaining tail of the name, the empty one included. For "a*c"
      // and "abc", the rest "c" fails on "bc" and then matches "c".
      for (const char* n = name;; ++n) {
        if (Matches(glob + 1, n)) return true;
        if (!*n) return false;
      }
    }
    if (!*name || (*glob != '?' && *glob != *name)) return false;
    ++glob;
    ++name;
  }
  // The pattern is used up here, so the name has to be used up too.
  return !*name;
}

bool Fill(Search* s, DirEntry* entry) {
  // Moves on to the next matching entry, so FindFirst and FindNext share it. "." and ".." are not
  // filtered out; they are reported as folders.
  while (dirent* d = readdir(s->dir)) {
    if (!Matches(s->glob.c_str(), d->d_name)) continue;
    snprintf(entry->name, sizeof entry->name, "%s", d->d_name);
    struct stat st;
    std::string full = s->folder + "/" + d->d_name;
    // An entry that cannot be examined, such as a dangling link, is reported as a file.
    entry->isFolder = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return true;
  }
  return false;
}

}  // namespace

int OpenRead(const char* path) { return open(Native(path).c_str(), O_RDONLY); }

int OpenWrite(const char* path, bool append) {
  // With O_APPEND the system puts each write at the end of the file, whatever the current position
  // is.
  int flags = O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
  return open(Native(path).c_str(), flags, 0666);
}

int32_t Read(int fd, void* buffer, uint32_t n) {
  ssize_t got = read(fd, buffer, n);
  return got < 0 ? -1 : static_cast<int32_t>(got);
}

int32_t Write(int fd, const void* buffer, uint32_t n) {
  ssize_t put = write(fd, buffer, n);
  return put < 0 ? -1 : static_cast<int32_t>(put);
}

int64_t Seek(int fd, int64_t offset, int origin) {
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t r = lseek(fd, offset, whence);
  return r < 0 ? -1 : r;
}

int Close(int fd) { return close(fd); }

int64_t SizeOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_size : -1;
}

bool Exists(const char* path, bool* isFolder) {
  struct stat st;
  std::string p = Native(path);
  // A trailing separator names the folder itself.
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (stat(p.c_str(), &st) != 0) return false;
  if (isFolder) *isFolder = S_ISDIR(st.st_mode);
  return true;
}

bool FileSize(const char* path, uint32_t* size) {
  struct stat st;
  if (stat(Native(path).c_str(), &st) != 0) return false;
  *size = static_cast<uint32_t>(st.st_size);
  return true;
}

bool MakeDir(const char* path) { return mkdir(Native(path).c_str(), 0777) == 0; }
bool RemoveDir(const char* path) { return rmdir(Native(path).c_str()) == 0; }
bool Unlink(const char* path) { return unlink(Native(path).c_str()) == 0; }

bool Rename(const char* from, const char* to) {
  std::string t = Native(to);
  struct stat st;
  // rename() would silently replace an existing file, while the target's MoveFileA refuses; this
  // check gives the host the same answer.
  if (stat(t.c_str(), &st) == 0) return false;  // the target does not move aside
  return rename(Native(from).c_str(), t.c_str()) == 0;
}

bool Duplicate(const char* from, const char* to) {
  int in = OpenRead(from);
  if (in < 0) return false;
  int out = OpenWrite(to, false);
  if (out < 0) {
    close(in);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t got = read(in, buf, sizeof buf);
    if (got < 0) ok = false;
    if (got <= 0) break;
    // A short write counts as a failed copy, and what was written so far stays in the target.
    if (write(out, buf, got) != got) {
      ok = false;
      break;
    }
  }
  close(in);
  // Some write errors only show when the file is closed, so the result of the close counts as
  // well.
  if (close(out) != 0) ok = false;
  return ok;
}

bool GetAttributes(const char* path, uint32_t* attributes) {
  struct stat st;
  if (stat(Native(path).c_str(), &st) != 0) return false;
  // The attributes are made up from the mode: folder or archive, plus read-only when the owner may
  // not write.
  uint32_t a = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
  *attributes = a;
  return true;
}

bool SetAttributes(const char* path, uint32_t attributes) {
  struct stat st;
  std::string p = Native(path);
  if (stat(p.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  // Only the read-only bit has an effect. Setting it takes write permission from everyone,
  // clearing it gives it back to the owner alone: 0664 becomes 0444 and then 0644.
  mode = (attributes & kAttrReadOnly) ? (mode & ~0222) : (mode | S_IWUSR);
  return chmod(p.c_str(), mode) == 0;
}

namespace {
bool SetTimesOf(int fd, const uint64_t* access, const uint64_t* write) {
  auto convert = [](const uint64_t* t, timespec* ts) {
    if (!t) {
      ts->tv_sec = 0;
      // UTIME_OMIT makes futimens leave this time as it is, which is what a null time asks for.
      ts->tv_nsec = UTIME_OMIT;
      return;
    }
    const uint64_t kEpoch = 116444736000000000ull;  // 1970 in 100 ns since 1601
    // Times before 1970 are raised to 1970, because the unsigned subtraction would wrap. A value
    // 15000000 units past kEpoch gives 1 second and 500000000 ns.
    uint64_t v = *t > kEpoch ? *t - kEpoch : 0;
    ts->tv_sec = static_cast<time_t>(v / 10000000);
    ts->tv_nsec = static_cast<long>((v % 10000000) * 100);
  };
  timespec times[2];
  // futimens expects the access time first and the modification time second. It has no place for a
  // creation time, so the callers drop theirs.
  convert(access, &times[0]);
  convert(write, &times[1]);
  return futimens(fd, times) == 0;
}
}  // namespace

bool SetTimes(const char* path, const uint64_t* /*creation*/, const uint64_t* access,
              const uint64_t* write, bool* setOk) {
  std::string p = Native(path);
  int fd = open(p.c_str(), O_WRONLY);
  if (fd < 0) return false;
  bool ok = SetTimesOf(fd, access, write);
  close(fd);
  // Written only when the file could be opened; after a false return *setOk is untouched.
  if (setOk) *setOk = ok;
  return true;
}

bool SetOpenFileTimes(int fd, const uint64_t* /*creation*/, const uint64_t* access,
                      const uint64_t* write) {
  return SetTimesOf(fd, access, write);
}

void* FindFirst(const char* pattern, DirEntry* entry) {
  std::string p = Native(pattern);
  size_t slash = p.rfind('/');
  auto* s = new Search;
  // "dir\*.*" is split into the folder "dir" and the pattern "*.*"; a pattern without a separator
  // searches the current folder.
  s->folder = slash == std::string::npos ? "." : p.substr(0, slash);
  s->glob = slash == std::string::npos ? p : p.substr(slash + 1);
  // A pattern such as "/x*" leaves nothing before the slash, which means the root.
  if (s->folder.empty()) s->folder = "/";
  s->dir = opendir(s->folder.c_str());
  // A folder without a matching entry gives null just as one that cannot be opened, so a non-null
  // result always comes with a filled entry.
  if (!s->dir || !Fill(s, entry)) {
    if (s->dir) closedir(s->dir);
    delete s;
    return nullptr;
  }
  return s;
}

bool FindNext(void* search, DirEntry* entry) { return Fill(static_cast<Search*>(search), entry); }

void FindClose(void* search) {
  auto* s = static_cast<Search*>(search);
  if (!s) return;
  closedir(s->dir);
  delete s;
}

uint32_t ThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

bool TempFolder(char* out, uint32_t size) {
  const char* t = getenv("TMPDIR");
  if (!t || !*t) t = "/tmp";
  // snprintf returns the length the full text needs, so a result of size or more means it was cut.
  return static_cast<uint32_t>(snprintf(out, size, "%s/", t)) < size;
}

bool UniqueTempName(const char* folder, const char* prefix, char* out, uint32_t size) {
  std::string templ = Native(folder) + "/" + prefix + "XXXXXX";
  if (templ.size() >= size) return false;
  std::string buf = templ;
  // mkstemp replaces the six X characters in buf and creates the file. Closing the descriptor
  // leaves the empty file in place, which keeps the name taken.
  int fd = mkstemp(&buf[0]);
  if (fd < 0) return false;
  close(fd);
  snprintf(out, size, "%s", buf.c_str());
  return true;
}

uint32_t TickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days, like the target's.
  return static_cast<uint32_t>(ts.tv_sec * 1000u + ts.tv_nsec / 1000000);
}

void WriteStdout(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

}  // namespace fsys
}  // namespace pel
