/*
 * Puts path handling, folder walks and checked file access on top of the fsys layer, whose plain
 * failure results are either passed on or turned into the code-5 exception. The open functions
 * hand a descriptor to the caller, who gives it to ReadOrThrow or WriteOrThrow and has to close
 * it. FolderSearch keeps a system search open for its own lifetime, and ClearFolderFiles runs on
 * it. ReportLine takes its report file from the current callback block.
 */
#include "base/file_ops.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "base/exception.h"
#include "base/fsys.h"
#include "base/stream.h"
#include "run/run_context.h"

namespace pel {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool PathExists(const String& path, bool* isFolder) {
  bool folder = false;
  // An empty path counts as missing without asking the system, and *isFolder is then set to false.
  bool found = !path.Empty() && fsys::Exists(path.c_str(), &folder);
  if (isFolder) *isFolder = found && folder;
  return found;
}

String DirOf(const String& path) {
  // Scans from the end, so "a\b.txt" stops at i = 2 and gives "a" plus "/"; the separator found is
  // replaced by "/".
  for (uint32_t i = path.Length(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return path.Left(i - 1) + "/";
  return String("./");
}

String CollapseSeparators(const String& path) {
  String out;
  for (uint32_t i = 0; i < path.Length(); ++i) {
    char c = path[i];
    // Compares with the input, not with the output, so a run of mixed separators keeps its first
    // one: "a\//b" becomes "a\b".
    if (IsSeparator(c) && i > 0 && IsSeparator(path[i - 1])) continue;
    out.Append(c);
  }
  return out;
}

char* NormalizeSeparators(char* path) {
  if (!path) return path;
  char* out = path;
  const char* in = path;
  bool first = true;
  while (*in) {
    while (IsSeparator(*in)) ++in;
    if (!*in) break;
    // The separator is written before each component but the first, so leading and trailing ones
    // vanish: "/a//b/" becomes "a\b". Writing in place works because out never passes in.
    if (!first) *out++ = '\\';
    first = false;
    while (*in && !IsSeparator(*in)) *out++ = *in++;
  }
  *out = 0;
  return path;
}

void MakeDirs(const String& path) {
  if (path.Empty()) return;
  // A folder is mostly made inside one that exists, or exists already: one
  // or two calls then, and the walk from the root only when a level above
  // is missing.
  bool folder = false;
  if (fsys::MakeDir(path.c_str()) || (fsys::Exists(path.c_str(), &folder) && folder)) return;
  for (uint32_t i = 1; i < path.Length(); ++i) {
    // Cuts the path at the first separator of a run, and not right after a drive colon. "C:\x\y"
    // skips index 2, makes "C:\x" at index 4, and leaves the full path to the call after the loop.
    if (!IsSeparator(path[i]) || IsSeparator(path[i - 1]) || path[i - 1] == ':') continue;
    fsys::MakeDir(path.Left(i).c_str());
  }
  fsys::MakeDir(path.c_str());
}

bool ClearReadOnly(const String& path) {
  uint32_t a = 0;
  if (!fsys::GetAttributes(path.c_str(), &a)) return false;
  // A file that is not read-only is left alone: setting what it has is a
  // system call for nothing.
  if (!(a & fsys::kAttrReadOnly)) return true;
  return fsys::SetAttributes(path.c_str(), a & ~fsys::kAttrReadOnly);
}

bool CopyFilePath(const String& from, const String& to) {
  if (from == to) return false;
  if (!fsys::Duplicate(from.c_str(), to.c_str())) throw Exception(kResultFileFailure);
  return true;
}

bool MoveFilePath(const String& from, const String& to) {
  if (from == to) return false;
  return fsys::Rename(from.c_str(), to.c_str());
}

bool DeleteFilePath(const String& path) { return fsys::Unlink(path.c_str()); }
bool RemoveFolder(const String& path) { return fsys::RemoveDir(path.c_str()); }

bool FileSizeOf(const String& path, uint32_t* size) {
  bool folder = false;
  return fsys::Exists(path.c_str(), &folder) && !folder && fsys::FileSize(path.c_str(), size);
}

uint32_t FileSize(const String& path) {
  uint32_t size = 0;
  return FileSizeOf(path, &size) ? size : 0;
}

String UniqueTempName(const String& folder, const String& prefix) {
  char out[1024];
  if (!fsys::UniqueTempName(folder.c_str(), prefix.c_str(), out, sizeof out))
    throw Exception(kResultFileFailure);
  return String(out);
}

int OpenReadOrThrow(const String& path) {
  int fd = fsys::OpenRead(path.c_str());
  if (fd < 0) throw Exception(kResultFileFailure);
  return fd;
}

int OpenWriteOrThrow(const String& path, bool append) {
  int fd = fsys::OpenWrite(path.c_str(), append);
  if (fd < 0) throw Exception(kResultFileFailure);
  return fd;
}

uint32_t ReadOrThrow(int fd, void* buffer, uint32_t n) {
  // A short count is handed on as it is, and 0 means the end of the file; only a negative result
  // raises.
  int32_t got = fsys::Read(fd, buffer, n);
  if (got < 0) throw Exception(kResultFileFailure);
  return static_cast<uint32_t>(got);
}

void WriteOrThrow(int fd, const void* buffer, uint32_t n) {
  const char* p = static_cast<const char*>(buffer);
  while (n) {
    int32_t put = fsys::Write(fd, p, n);
    // A write may take fewer bytes than asked, so the loop goes on with the rest. A result of 0
    // has to count as failure, or the loop would never end.
    if (put <= 0) throw Exception(kResultFileFailure);
    p += put;
    n -= static_cast<uint32_t>(put);
  }
}

struct FolderSearch::Entry {
  fsys::DirEntry e;
};

FolderSearch::FolderSearch(const String& path) : handle_(nullptr), entry_(new Entry) {
  String pattern = path;
  if (path.Find("*") < 0 && path.Find("?") < 0) pattern += "\\*.*";
  // The first entry is fetched here already, so Name() and IsFolder() are valid once Ok() is true,
  // and callers loop with do/while around Next().
  handle_ = fsys::FindFirst(pattern.c_str(), &entry_->e);
}

FolderSearch::~FolderSearch() {
  fsys::FindClose(handle_);
  delete entry_;
}

const char* FolderSearch::Name() const { return entry_->e.name; }
bool FolderSearch::IsFolder() const { return entry_->e.isFolder; }
bool FolderSearch::Next() { return handle_ && fsys::FindNext(handle_, &entry_->e); }

bool ClearFolderFiles(const String& folder, bool removeFolder) {
  bool searched;
  {
    // The inner block ends the search before RemoveFolder is called: an open search handle can
    // keep the system from removing the folder.
    FolderSearch search(folder);
    searched = search.Ok();
    if (searched) {
      do {
        if (!search.IsFolder()) DeleteFilePath(folder + "/" + search.Name());
      } while (search.Next());
    }
  }
  if (!searched || !removeFolder) return false;
  return RemoveFolder(folder);
}

void ReportLine(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // Text beyond 1023 characters is cut off, and the line is still terminated.
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  CallbackBlock* block = CurrentCallbacks();
  if (!block || !block->runActive) fsys::WriteStdout(line);
  if (block && block->reportFile) {
    fputs(line, static_cast<FILE*>(block->reportFile));
    fflush(static_cast<FILE*>(block->reportFile));
  }
}

void InterleaveStreams(Stream& target, Stream** sources, uint32_t count, uint32_t cycles) {
  target.OpenForWriting(cycles * count);
  for (uint32_t c = 0; c < cycles; ++c) {
    for (uint32_t s = 0; s < count; ++s) {
      uint8_t b;
      // Leaves only the current cycle; the next one starts at the first source again. Sources
      // "abc" and "x" over 3 cycles give "axbc".
      if (sources[s]->Read(&b, 1) == 0) break;
      target.PutByte(b);
    }
  }
  target.Close();
}

void AppendFormat(String* text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures. It uses up its argument list, so it works on a copy and leaves
  // args for the pass that writes.
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    char* buf = new char[n + 1];
    vsnprintf(buf, n + 1, format, args);
    text->Append(buf, static_cast<uint32_t>(n));
    delete[] buf;
  }
  va_end(args);
}

}  // namespace pel
