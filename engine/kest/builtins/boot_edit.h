// The boot-file and text-file editors behind f0, f1, f2, f3, f21 and f25.
// Each reads its file line by line, writes the edited copy beside it and
// replaces the file by the copy, keeping a numbered backup once per run.
// They lose no byte: a line too long to handle whole refuses the edit and
// leaves the file as it was; the old file is removed only once the new one
// stands in its place.
//
// Results everywhere: 0 done (or nothing to do), 1 a file error that was
// shown to the user (message 26 with the file name).
#ifndef ENGINE_KEST_BUILTINS_BOOT_EDIT_H_
#define ENGINE_KEST_BUILTINS_BOOT_EDIT_H_

#include <stdint.h>

#include <string>

#include "engine/kest/builtins/text_files.h"

namespace kest {
namespace builtins {

// Longest line the editors take whole (the 61,440-byte line buffer less
// its line end).
constexpr uint32_t kMaxEditLine = 61438;
constexpr uint32_t kPathSize = 256;

// BootFileBackupBits: a set bit means the file was replaced once in this
// run, and no further backup of it is made.
enum BootFileBit : uint16_t {
  kBackupAutoexec = 1,
  kBackupConfigSys = 2,
  kBackupSystemIni = 4,
};

// LineEditFlags, the first field of f1, f2 and f25.
enum LineEditFlag : uint32_t {
  kEditMatchCase = 0x01,
  kEditTrim = 0x02,
  kEditBackup = 0x04,
  kEditPositionMask = 0x18,  // 0x00 before, 0x08 and 0x18 replace, 0x10 after
  kEditKindMask = 0x60,      // 0x00 and 0x60 begins, 0x20 contains, 0x40 ends
};

// What the editors need from the engine besides the files.
class EditHost {
 public:
  virtual ~EditHost() = default;
  virtual TextFiles& Files() = 0;
  virtual bool TestMode() = 0;
  // COMSPEC, or empty.
  virtual std::string Comspec() = 0;
  // Without a trailing backslash.
  virtual std::string WindowsDirectory() = 0;
  virtual std::string SystemDirectory() = 0;
  virtual uint16_t& BackupBits() = 0;
  // An install-log entry in its text form (nothing while no log is open or
  // it is paused).
  virtual void WriteLog(const std::string& text) = 0;
  // Shows message 26 with the file's name and the system's text for the
  // last error; returns 1.
  virtual int32_t ReportFileOpenError(const char* name) = 0;
};

// A boot file opened for editing: its source (-1 when there is none and a
// new file is made) and the copy that will replace it.
struct BootFile {
  int32_t source = -1;
  std::string path;
  int32_t temp = -1;
  std::string tempPath;
};

// Finds the boot drive's root (COMSPEC's drive, else C:, else A:) and opens
// name there with the copy "~QMRT382.TMP" beside it. 0, or nonzero when no
// copy could be created (nothing is left open then).
int32_t OpenBootFile(EditHost& host, const char* name, BootFile* out);

// Closes both files (the source only when open) and deletes the copy.
void DiscardTempCopy(TextFiles& files, int32_t source, int32_t temp, const std::string& tempPath);

// The first free numbered backup name of target: its extension (of the
// file name, never of a folder) replaced by "001" ... "999"; "." and the
// digits appended when the name has none. False when it does not fit in
// 255 characters.
bool BackupName(TextFiles& files, const std::string& target, std::string* out);

// Puts newFile in target's place. With a backup the target is first
// renamed to its numbered backup name (logged as "File Edit" / "Backup
// Copy"); without, it is replaced in one step. When the new file cannot
// be moved in, the old one is put back, the copy deleted, message 26
// shown and 1 returned; the target is never lost.
int32_t ReplaceWithBackup(EditHost& host, const std::string& target, const std::string& newFile,
                          bool noBackup);

// text and CR LF; without keepLineFeed a trailing LF of text is not
// written. False when a write failed.
bool WriteTextLine(TextFiles& files, int32_t handle, const std::string& text, bool keepLineFeed);
// text up to its first NUL or 0x7F, then CR LF.
bool WriteFieldLine(TextFiles& files, int32_t handle, const std::string& text);

// The key of a SYSTEM.INI line: trailing white space cut; unless a comment,
// cut at ";" and a path value reduced to its file name ("device=x\y.386"
// gives "device=y.386"); leading white space passed over.
std::string NormalizeIniLine(const std::string& line);

// Adds dir to a ;-separated Path value unless an entry equals it (ignoring
// case): in front with front, else behind. True when path changed.
bool AddToPathList(std::string* path, const std::string& dir, bool front);

// The built-ins over a ParameterString (fields separated by 0x7F).
// f0 on the Windows 9x family: the directory into AUTOEXEC.BAT's PATH.
int32_t AddToAutoexecPath(EditHost& host, uint32_t flags, const std::string& dir);
// f1 / f2 / f25: bootName "AUTOEXEC.BAT" with bit 1, "CONFIG.SYS" with bit
// 2, or nullptr for the file of field 2.
int32_t EditTextFileLine(EditHost& host, const std::string& parameters, const char* bootName,
                         uint16_t backupBit);
// f3: one SYSTEM.INI [386Enh] line; a leading ";" removes it.
int32_t EditSystemIniDevice(EditHost& host, const std::string& parameter);
// f21: raises FILES= and BUFFERS= in CONFIG.SYS.
int32_t SetFilesAndBuffers(EditHost& host, int32_t files, int32_t buffers);

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_BOOT_EDIT_H_
