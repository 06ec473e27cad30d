/*
 * Executes one Install File record: it checks that the record's strings lie inside the script,
 * asks for the password where needed, and unpacks the entry into a temporary file. Only a complete
 * file is moved over the destination, so a failed or cancelled extraction leaves an existing file
 * as it was. The record is read at the interpreter's current position, and the extraction is
 * steered through the stub's context, whose offset and counters must be set before the package is
 * read.
 */
#include "engine/kest/dll/install_entry.h"

#include <windows.h>

#include "engine/contract/bounded_string.h"
#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/package_access.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/logic/message_style.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace {

constexpr uint16_t kHelperFile = 0x0004;
constexpr uint16_t kQuiet = 0x0020;
constexpr uint16_t kSourcePath = 0x0040;
constexpr uint16_t kPasswordProtected = 0x0080;
constexpr uint16_t kNoProgressCount = 0x4000;
constexpr uint16_t kWildcardSource = 0x8000;

// Returns the position behind the string's terminating zero, or null when the script ends first.
// For "ab" at offset 10 that is 13. The result may equal the script's end, so it has to be checked
// before it is read.
const char* SkipString(const char* p) {
  const char* end = reinterpret_cast<const char*>(engine::ScriptEnd());
  while (p < end && *p) ++p;
  return p < end ? p + 1 : nullptr;
}

// A temporary name beside the destination, so that the final move stays on
// one volume.
bool TempNameBeside(const char* destination, contract::BoundedString<MAX_PATH>* out) {
  contract::BoundedString<kPathSize> folder;
  if (!FolderOf(destination, &folder)) return false;
  char name[MAX_PATH];
  // A unique number of 0 makes Windows create the file as well as name it, so whoever gets the
  // name must move or delete the file.
  if (!GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "QMH", 0, name)) return false;
  return out->Assign(name);
}

int InstallPackageEntry() {
  StubContext& c = Ctx();
  const uint8_t* r = engine::g_ip;
  // The fields are packed at odd offsets, hence the byte-wise positions: the package range at 3
  // and 7, the DOS stamp at 11 and 13, the size at 15. The strings begin behind the fixed part.
  uint16_t flags = layout::ReadU16(r + 1);
  uint32_t start = layout::ReadU32(r + 3), end = layout::ReadU32(r + 7);
  uint16_t date = layout::ReadU16(r + 11), time = layout::ReadU16(r + 13);
  uint32_t size = layout::ReadU32(r + 15);
  const char* destText = reinterpret_cast<const char*>(r + InstallRecordFixedSize());
  const char* descriptions = SkipString(destText);
  // Both string checks come before any text is used, so a record cut off by the script's end is
  // reported as corrupt and no file is touched.
  if (!descriptions || !InstallRecordPatchSource(r)) return engine::CorruptScript();
  if (flags & (kSourcePath | kWildcardSource)) {
    ShowErrorMessage("Copying files from a path is not available in this engine.");
    return -2;
  }
  // The cast keeps bit 7, which is kPasswordProtected; the higher flags mean nothing to the
  // prompt.
  if ((flags & kPasswordProtected) && seam::AskInstallPassword(uint8_t(flags))) return -2;
  engine::SetVariable("INSTALL_RESULT", "");
  if (end < start) return engine::CorruptScript();

  char destination[256];
  engine::ExpandVariables(destination, destText, sizeof destination);
  const char* description = reinterpret_cast<const char*>(
      engine::SkipLanguageStrings(reinterpret_cast<const uint8_t*>(descriptions), 1));
  if (!description) return engine::CorruptScript();
  if (!(flags & kQuiet) && !c.silent) {
    OpenProgressDialog();
    contract::BoundedString<512> status;
    status.Append(StandardMessage(3, "Copying "));
    status.Append(*description ? description : destination);
    SetStatusText(status.c_str());
    UpdateScreen(1);
  }

  // Helper files are written for real even in test mode.
  bool test = g.runMode == kRunTest && !(flags & kHelperFile);
  contract::BoundedString<MAX_PATH> temp;
  if (test) {
    // Test mode changes nothing: the data go to a scratch file that is
    // deleted at once.
    char dir[MAX_PATH], name[MAX_PATH];
    DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n >= sizeof dir || !GetTempFileNameA(dir, "QMD", 0, name) ||
        !temp.Assign(name)) {
      ShowInternalError();
      return -2;
    }
  } else {
    CreateDirectoryChain(destination);
    if (!TempNameBeside(destination, &temp)) {
      ShowErrorMessage(destination);
      return -2;
    }
  }
  int32_t out = CreateOutputFile(temp.c_str());
  if (out == -1) {
    // The temporary file already exists from the naming step, so it is removed although it could
    // not be opened.
    DeleteFileA(temp.c_str());
    ShowErrorMessage(destination);
    return -2;
  }
  g_currentFile.size = size;
  // The progress total so far is noted before the extraction adds to it.
  g_currentFile.startBytes = c.progressBytes;
  c.bytesWritten = 0;
  uint32_t savedFlags = c.headerFlags;
  // The counting bit is dropped for this entry only.
  if (flags & kNoProgressCount) c.headerFlags &= ~layout::HeaderFlags::kCountInflatedBytes;
  c.readOffset = int32_t(g.entryBase + start);
  SeekPackage();
  ExtractPackageEntry(c.packageFile, out, end - start, nullptr);
  // Puts back just the counting bit, so changes the extraction made to other flags are kept.
  c.headerFlags = (c.headerFlags & ~layout::HeaderFlags::kCountInflatedBytes) |
                  (savedFlags & layout::HeaderFlags::kCountInflatedBytes);
  FILETIME local, utc;
  if (DosDateTimeToFileTime(date, time, &local) && LocalFileTimeToFileTime(&local, &utc))
    SetFileTime(reinterpret_cast<HANDLE>(intptr_t(out)), nullptr, nullptr, &utc);
  CloseOutputFile(out);
  // A cancel counts as incomplete just like an error, and neither may reach the move.
  bool whole = c.errorCode == kErrorNone && c.cancelRequested == kCancelNone;
  if (test || !whole) {
    DeleteFileA(temp.c_str());
    return whole ? 0 : -2;
  }
  // The output handle is closed by now, and both names are in one folder.
  if (!MoveFileExA(temp.c_str(), destination, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(temp.c_str());
    ShowErrorMessage(destination);
    return -2;
  }
  return 0;
}

}  // namespace

const char* InstallRecordPatchSource(const uint8_t* record) {
  const char* dest = reinterpret_cast<const char*>(record + InstallRecordFixedSize());
  const char* after = SkipString(dest);
  if (!after) return nullptr;
  // The patch source follows all L descriptions.
  const char* p = after;
  // With two languages the strings are destination, description 1, description 2, patch source, so
  // two skips behind the destination reach it.
  for (int i = 0; p && i < engine::g_header.languageCount; ++i) p = SkipString(p);
  // A position at the script's end has no string to read.
  if (!p || p >= reinterpret_cast<const char*>(engine::ScriptEnd())) return nullptr;
  return p;
}

void RegisterInstallEntryExecutor() {
  engine::RegisterRecordExecutor(engine::kOpInstallFile, InstallPackageEntry);
}

}  // namespace kest
