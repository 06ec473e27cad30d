// The portable rules of the file-query built-ins: the cut of a found
// value, f27's split, f22's directory list, f35's filter list and its
// multiple selection, and f33's lines and its table of open files.
#ifndef ENGINE_KEST_BUILTINS_FILE_QUERIES_H_
#define ENGINE_KEST_BUILTINS_FILE_QUERIES_H_

#include <stdint.h>

#include <string>

#include "engine/kest/builtins/boot_edit.h"
#include "engine/kest/builtins/text_files.h"

namespace kest {
namespace builtins {

// The path cut at its last backslash (the backslash goes too); empty
// without one.
std::string CutFileName(const std::string& path);
// f8, f17 and f22 cut what they found unless their first field begins
// with the digit 0.
inline bool CutsFoundValue(const std::string& flags) { return flags.empty() || flags[0] != '0'; }

// f27: flags 0x01 trim, 0x02 ignore case, 0x0C mode (first separator,
// last separator, after count characters, before the last count).
struct SplitPieces {
  std::string left, right;
};
SplitPieces SplitText(uint32_t flags, const std::string& text, const std::string& separator);

// f22: the first element of the ;-separated list under which name exists,
// as written ("dir\name"); empty when none. Elements that would not fit a
// 256-byte path are passed over.
typedef bool (*PathExists)(void* context, const std::string& path);
std::string SearchPathList(const std::string& list, const std::string& name, PathExists exists,
                           void* context);

// f35: lines separated by CR (LF ignored) up to the end or a 0x7F, each
// "description;pattern", into the system's list of description and
// pattern pairs ending with an empty entry. Lines without ";" are passed
// over. The result holds its own NULs and fits in limit bytes (whole
// pairs only).
std::string ConvertFilterList(const std::string& text, uint32_t limit);
// A multiple selection (directory, NUL, names, NUL NUL) as "dir,a,b";
// a single path stays as it is.
std::string JoinSelection(const char* buffer, uint32_t size);

// f33's lines: CR LF, CR or LF each end one line, so empty lines come back
// as empty lines. Lines longer than maxLength are refused (kTooLong).
class TextLineReader : public LineReader {
 public:
  TextLineReader(TextFiles& files, int32_t handle, uint32_t maxLength)
      : LineReader(files, handle, maxLength, kLfEndsLine) {}
};

// The files f33 keeps open between its calls, one entry per Call DLL
// Function record (the key), never in the script itself.
struct OpenTextFile {
  bool used = false;
  const void* key = nullptr;
  int32_t source = -1;
  int32_t output = -1;
  std::string path, tempPath;
  uint32_t flags = 0;
  TextLineReader* reader = nullptr;
};

class OpenTextFiles {
 public:
  static constexpr int kCapacity = 16;
  OpenTextFile* Find(const void* key);
  // A free entry for key, or null when all are taken.
  OpenTextFile* Add(const void* key);
  // Closes the entry's files and frees it; the copy stays (the caller
  // replaces the file with it or deletes it).
  void Release(TextFiles& files, OpenTextFile* entry);
  // The end of the run: every file closed, every copy deleted.
  void CloseAll(TextFiles& files);
  int Count() const;

 private:
  OpenTextFile entries_[kCapacity];
};

// One call of f33 for the record `key`: opens the file on the first call
// (with flags 0x01 also a copy named by makeTemp), writes the variable's
// value back into the copy on later calls, and reads the next line. At the
// end of the file both are closed and, when rewriting, the copy replaces
// the file (a backup with flags 0x02).
struct TextLineStep {
  enum Failure { kNone, kOpenFailed, kCopyFailed, kWriteFailed };
  int32_t result = 0;  // 1 a line was read
  Failure failure = kNone;
  std::string line;
};
typedef std::string (*MakeTempPath)(const std::string& path);
TextLineStep ReadTextFileLine(EditHost& host, OpenTextFiles& table, const void* key,
                              uint32_t flags, const std::string& path,
                              const std::string& value, MakeTempPath makeTemp);

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_FILE_QUERIES_H_
