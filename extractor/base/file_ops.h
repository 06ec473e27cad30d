// File-system functions on String paths. "/" and "\" are both separators.
// Opens, reads and writes that fail raise the code-5 exception, as does a
// failed copy; the other functions report by their result.
#ifndef EXTRACTOR_BASE_FILE_OPS_H_
#define EXTRACTOR_BASE_FILE_OPS_H_

#include <stdint.h>

#include "base/grow_array.h"
#include "base/pel_string.h"

namespace pel {

class Stream;

bool PathExists(const String& path, bool* isFolder);
// Up to and including the last separator ("/" appended); "./" without one.
String DirOf(const String& path);
// Every run of separators becomes its first character.
String CollapseSeparators(const String& path);
// Non-empty components joined by single backslashes, in place; returns `path`.
char* NormalizeSeparators(char* path);
bool IsSeparator(char c);
// Creates every folder level; failures are ignored (the first write shows them).
void MakeDirs(const String& path);
bool ClearReadOnly(const String& path);
// False when both names are equal; a failed copy raises code 5.
bool CopyFilePath(const String& from, const String& to);
bool MoveFilePath(const String& from, const String& to);
bool DeleteFilePath(const String& path);
bool RemoveFolder(const String& path);
// 0 when the file cannot be examined.
uint32_t FileSize(const String& path);
bool FileSizeOf(const String& path, uint32_t* size);
String UniqueTempName(const String& folder, const String& prefix);

int OpenReadOrThrow(const String& path);
int OpenWriteOrThrow(const String& path, bool append);
uint32_t ReadOrThrow(int fd, void* buffer, uint32_t n);
void WriteOrThrow(int fd, const void* buffer, uint32_t n);

// Entries of one folder ("\*.*" is appended when the path has no wildcard).
class FolderSearch {
 public:
  explicit FolderSearch(const String& path);
  ~FolderSearch();
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;
  bool Ok() const { return handle_ != nullptr; }
  // The current entry; Next() moves on and answers whether there is one.
  const char* Name() const;
  bool IsFolder() const;
  bool Next();

 private:
  void* handle_;
  struct Entry;
  Entry* entry_;
};

// Deletes every file directly in the folder (sub-folders stay) and, when
// asked, removes the folder. True only when the folder was removed.
bool ClearFolderFiles(const String& folder, bool removeFolder);
// Diagnostic line: standard output while no run is active, and the report
// file when one is open.
void ReportLine(const char* format, ...);
// Takes one byte of each source per cycle; a source at its end ends the cycle.
void InterleaveStreams(Stream& target, Stream** sources, uint32_t count, uint32_t cycles);
// Appends formatted text to `text`.
void AppendFormat(String* text, const char* format, ...);

}  // namespace pel

#endif  // EXTRACTOR_BASE_FILE_OPS_H_
