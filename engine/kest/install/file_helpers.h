// File-level operations that the Install File record is built from and that
// other records share: directory chains, copies with CRC and progress (also
// appending and numbered backups), temporary names beside a file, the test
// for a Win32 executable, and the messages for a file that cannot be opened.
// Paths are held in 256 bytes (255 characters).
#ifndef ENGINE_KEST_INSTALL_FILE_HELPERS_H_
#define ENGINE_KEST_INSTALL_FILE_HELPERS_H_

#include <windows.h>

#include <stdint.h>

#include "engine/kest/install/install_rules.h"

namespace kest {

// Size of the engine-wide work buffer of copies, CRC passes and version
// reads.
constexpr uint32_t kWorkBufferSize = 0xF000;
uint8_t* WorkBuffer();

// Creates the missing directories in front of every backslash of path (for
// C:\A\B\f.txt: C:, C:\A, C:\A\B; the part behind the last backslash is
// never created; a slash separates as a backslash does). Each directory
// created writes "Made Dir: %s\r\n" to the
// install log. Failures are ignored.
void CreateDirectoryChain(const char* path);
// The whole of path as a directory, with its parents (the core's entry).
void CreateDirectoryWithParents(const char* path);

// Results of CopyOrBackupFile.
enum CopyResult : int32_t {
  kCopyDone = 0,           // copied, or stopped by a cancel or write failure (see below)
  kCopySourceFailed = 1,   // the source cannot be opened, or the target cannot be created
  kCopyTargetLocked = 2,   // the target exists but cannot be written
};

// Copies source to target in work-buffer blocks.
// - target null: a backup into the folder of BACKUPDIR under the source's
//   file name, numbered ".001" to ".999" while the name exists (999 is
//   reused). With returnName the name used is written back into source
//   (256 bytes).
// - The target's directory chain is created and its attributes cleared.
// - progressSize: at most that many bytes are counted into progressBytes
//   and bytesWritten, and the copy advances the progress by exactly that.
// - append: the data go behind the end of an existing target; only a
//   missing target is created. A failure cuts the target back to its old
//   length and returns kCopyTargetLocked: an existing file is never
//   truncated or deleted.
// - crcOut/sizeOut (may be null): CRC-32 and length of the bytes copied.
// A cancel or a short write (errorCode 1) stops the copy: the target is
// deleted and the result is kCopyDone; CopyStopped() tells the caller that
// no copy exists.
int32_t CopyOrBackupFile(char* source, const char* target, bool returnName,
                         uint32_t progressSize, bool append, uint32_t* crcOut,
                         uint32_t* sizeOut);
// A cancel is requested or the error byte is set: the last copy was cut.
bool CopyStopped();

// path with its file name replaced by "~QMH%04x.TMP", the engine-wide
// counter growing with every name tried, until no such file exists. False
// when the name does not fit 255 characters (out then empty).
bool MakeTempName(char* out, const char* path);

// 1 when the file starts with "MZ" and the u32 at 0x3C points inside the
// file at "PE" or "LE"; 0 otherwise, also when it cannot be opened.
int32_t IsWin32Executable(const char* path);

// Kinds of ReportFileOpenError.
enum FileOpenKind : int32_t {
  kOpenForSource = 0,       // message 26 with the path's long form
  kOpenForDestination = 1,  // message 0 with the path as it stands
};
// Shows the message of kind for path, with the system's text for the last
// error, taken before anything else.
void ReportFileOpenError(const char* path, int32_t kind);
// Shows text, followed by a blank and the system's text for code when code
// is not 0, as an error; the first 255 characters stay the run's error text.
void ShowErrorWithSystemText(const char* text, DWORD code);

// Formats one standard message with one %s (bounded, never overflows).
void FormatMessageWith(int32_t index, const char* fallback, const char* arg,
                       contract::BoundedString<1024>* out);

// The long or short form of a path (the path itself where the system has
// none).
void LongPathOf(const char* path, InstallPath* out);
void ShortPathOf(const char* path, InstallPath* out);

}  // namespace kest

#endif  // ENGINE_KEST_INSTALL_FILE_HELPERS_H_
