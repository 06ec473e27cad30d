/*
 * Reads the package volume by volume and inflates its entries through the stub's decompressor. The
 * open handle, the read offset, the base of the open volume and the memory target live in the
 * shared StubContext, so one function leaves its state there for the next. Extraction hands the
 * decompressor a file handle or a memory target; DiskPrompt replaces the open volume and returns 0
 * when reading can go on. volumeBase must belong to the open volume before SeekPackage turns the
 * package-wide offset into a file position.
 */
#include "engine/kest/dll/package_access.h"

#include <winioctl.h>

#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/progress_dialog.h"
#include "engine/kest/dll/resource_ids.h"
#include "engine/kest/logic/message_style.h"
#include "engine/kest/logic/volume_table.h"
#include "engine/kest/system/windows_version.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace {

// Handles travel to and from the stub as 32-bit integers. Widening through intptr_t extends the
// sign, so -1 becomes INVALID_HANDLE_VALUE again.
HANDLE AsHandle(int32_t h) { return reinterpret_cast<HANDLE>(intptr_t(h)); }

constexpr UINT kQuietErrorMode = SEM_NOOPENFILEERRORBOX;

bool IsNtFamily() { return WindowsVersion().WinNT; }

// On Windows NT a CD-ROM drive is asked whether its disc changed, so that
// the open below sees the new disc.
void CheckVerifyCdrom(const char* path) {
  // A path without a drive letter, such as a network path, has no local drive to ask.
  if (!IsNtFamily() || !path[0] || path[1] != ':') return;
  char root[4] = {path[0], ':', '\\', 0};
  if (GetDriveTypeA(root) != DRIVE_CDROM) return;
  // This form of name opens the drive itself rather than its root directory, which the device
  // request below needs.
  char device[8] = {'\\', '\\', '.', '\\', path[0], ':', 0};
  HANDLE h = CreateFileA(device, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD got = 0;
  // The result is ignored: the caller's own open decides whether the volume is there.
  DeviceIoControl(h, IOCTL_STORAGE_CHECK_VERIFY, nullptr, 0, nullptr, 0, &got, nullptr);
  CloseHandle(h);
}

}  // namespace

void ClosePackageFile() {
  // -1 marks a closed package, so a second call does nothing.
  if (g.ctx && g.ctx->packageFile != -1) {
    _lclose(HFILE(g.ctx->packageFile));
    g.ctx->packageFile = -1;
  }
}

void SeekPackage() {
  StubContext& c = Ctx();
  if (c.packageFile == -1) return;
  // With readOffset 1500000 and volumeBase 1400000 the position in this volume is 100000.
  int32_t pos = c.readOffset - c.volumeBase;
  // Seeking to the end yields the length and also leaves the file there, which is the position
  // wanted when pos is out of range.
  LONG length = _llseek(HFILE(c.packageFile), 0, FILE_END);
  if (pos >= 0 && length != HFILE_ERROR && pos < length) _llseek(HFILE(c.packageFile), pos, FILE_BEGIN);
}

void ExtractPackageEntry(int32_t input, int32_t output, uint32_t stored, uint32_t* crcOut) {
  StubContext& c = Ctx();
  // Both values are kept so that a retry can put the context back to the start of the entry.
  const int32_t startOffset = c.readOffset;
  uint8_t* const startTarget = c.memoryTarget;
  for (;;) {
    SetErrorMode(0);
    c.inflateEntry(input, output, int32_t(stored), crcOut);
    SetErrorMode(kQuietErrorMode);
    // Success and errors other than damage leave here, with the output file as the decompressor
    // left it.
    if (c.errorCode != kErrorDamaged) return;
    bool retry = false;
    if (!c.messageTable) {
      ShowInternalError();  // at start-up there is nothing to retry with
    } else {
      retry = ShowMessage(nullptr, StandardMessage(kMsgIoError, ""),
                          StandardMessage(kMsgInstallTitle, "Install"), kStyleAbortRetry) ==
              kResultSecond;
    }
    if (retry) {
      // The cancel flag has to go too: DiskPrompt sets it together with the damage error when a
      // one-file package ends early.
      c.cancelRequested = kCancelNone;
      c.errorCode = kErrorNone;
      c.readOffset = startOffset;
      c.memoryTarget = startTarget;
      SeekPackage();
      // A change of volume during the failed attempt closes the old handle, so the caller's copy
      // may be stale.
      if (input != -1 && input != c.packageFile) input = c.packageFile;
    }
    // Output 0 goes with a memory target and has no file to empty. An Abort passes here as well,
    // so the partial file ends up empty.
    if (output > 0 && !startTarget) {
      // No byte of the failed attempt may stay behind the new one.
      HANDLE out = AsHandle(output);
      // The file's length is what the failed attempt added. With 120000 bytes in the file, a
      // progress count of 500000 goes back to 380000, and a repeated entry is not counted twice.
      DWORD length = GetFileSize(out, nullptr);
      if (length != INVALID_FILE_SIZE) {
        if (c.headerFlags & layout::HeaderFlags::kCountInflatedBytes)
          c.progressBytes -= int32_t(length);
        c.bytesWritten -= int32_t(length);
        if (c.bytesWritten < 0) c.bytesWritten = 0;
      }
      SetFilePointer(out, 0, nullptr, FILE_BEGIN);
      // The file is cut at the current pointer, so the pointer must be moved to 0 first.
      SetEndOfFile(out);
    }
    if (!retry) return;
  }
}

int32_t CreateOutputFile(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? -1 : int32_t(intptr_t(h));
}

void CloseOutputFile(int32_t handle) {
  if (handle != -1) CloseHandle(AsHandle(handle));
}

int32_t ExtractSupportFile(SupportFile* file, char letter, uint32_t slot) {
  char dir[MAX_PATH];
  char prefix[4] = {'Q', 'M', letter, 0};
  DWORD n = GetTempPathA(sizeof(dir), dir);
  // With a unique number of 0 the call also creates the file, which reserves the name;
  // CreateOutputFile then replaces it.
  if (n == 0 || n >= sizeof(dir) || !GetTempFileNameA(dir, prefix, 0, file->path.data())) {
    file->path.Clear();
    ShowInternalError();
    return 1;
  }
  file->path.Adopt();
  int32_t out = CreateOutputFile(file->path.c_str());
  if (out == -1) {
    // The path is kept here, because the temporary file exists and DeleteSupportFile needs its
    // name to remove it.
    ShowInternalError();
    return 1;
  }
  ExtractPackageEntry(Ctx().packageFile, out, Ctx().entrySizes[slot], nullptr);
  CloseOutputFile(out);
  // A support file that did not inflate whole is never loaded or run.
  return Ctx().errorCode == kErrorNone ? 0 : 1;
}

bool ReadDiskPromptSet() {
  StubContext& c = Ctx();
  uint32_t size = c.entrySizes[layout::kDiskPromptSizeSlot];
  uint32_t stored = c.entrySizes[layout::kDiskPromptStoredSlot];
  g.diskPromptSize = size;
  // One spare byte keeps a block of size 0 valid.
  g.diskPromptSet = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size + 1));
  if (!g.diskPromptSet) return false;
  // Output 0 plus a memory target sends the bytes to the block. The target is cleared afterwards,
  // or the next extraction would take it for its own.
  c.memoryTarget = g.diskPromptSet;
  ExtractPackageEntry(c.packageFile, 0, stored, nullptr);
  c.memoryTarget = nullptr;
  return true;
}

}  // namespace kest

using namespace kest;

extern "C" uint32_t __stdcall FileWrite(int32_t handle, const void* buffer, uint32_t count) {
  DWORD written = 0;
  if (!WriteFile(AsHandle(handle), buffer, count, &written, nullptr)) return 0;
  return written;
}

// Returns 0 when packageFile holds a newly opened volume and 1 when the decompressor must stop. An
// exception must not cross into the stub, so it becomes a user cancel.
extern "C" int32_t __stdcall DiskPrompt(int32_t remaining, int32_t chunk) {
  try {
    if (!g.ctx) return 1;
    StubContext& c = Ctx();
    if (c.packageFile != -1) {
      if (remaining == 0) return 1;
      if (seam::DiskSize() == 0) {
        // A package of one file that ends early is damaged.
        c.cancelRequested = kCancelReadFailure;
        c.errorCode = kErrorDamaged;
        return 1;
      }
      if (chunk == 0) return 1;
      ClosePackageFile();
    }
    int32_t n = VolumeNumber(c.readOffset, seam::DiskSize(), seam::DiskOffsetAdjust());
    char number[12];
    wsprintfA(number, "%d", int(n));
    seam::SetVariable("DISK_NUMBER", number);
    c.volumeBase = VolumeBase(n, seam::DiskSize(), seam::DiskOffsetAdjust());
    bool closedProgress = false;
    char status[260] = "";
    for (;;) {
      char inst[256];
      // INST is read in each round, so a directory changed while the prompt was open counts at the
      // next attempt.
      seam::GetVariable("INST", inst, sizeof(inst));
      contract::BoundedString<kPathSize> path;
      if (VolumeFileName(n, c.packagePath, inst, &path)) {
        CheckVerifyCdrom(path.c_str());
        HFILE f = _lopen(path.c_str(), OF_READ);
        if (f != HFILE_ERROR) {
          c.packageFile = int32_t(f);
          break;
        }
      }
      if (Silent()) {
        c.cancelRequested = kCancelUser;
        return 1;
      }
      // The progress window closes once, before the first prompt; its status text is saved so that
      // it can be restored when the volume opens.
      if (!closedProgress && g.statusShown && (g.progressDialog || g_progressUi.update)) {
        if (g.progressDialog) GetDlgItemTextA(g.progressDialog, IDC_PROGRESS_STATUS, status, sizeof(status));
        CloseProgressDialog();
        closedProgress = true;
      }
      if (c.headerFlags & layout::HeaderFlags::kBeepBeforeDiskPrompt) MessageBeep(0);
      bool cancelAction = false;
      int32_t r = seam::ShowCustomDialog(g.diskPromptSet, g.diskPromptSize, &cancelAction);
      // Other results go round the loop and try the open again, so the prompt returns until the
      // volume is found or the user cancels.
      if (r < 0 || cancelAction) {
        c.cancelRequested = kCancelUser;
        return 1;
      }
    }
    if (closedProgress) {
      OpenProgressDialog();
      SetStatusText(status);
    }
    UpdateScreen(0);
    return 0;
  } catch (...) {
    if (g.ctx) g.ctx->cancelRequested = kCancelUser;
    return 1;
  }
}
