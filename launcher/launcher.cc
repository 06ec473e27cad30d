// The setup executable's entry: copies the installer stub image out of its
// own file into a temporary file, runs the copy with the stub command line,
// waits for it, deletes it and ends with the stub's exit code, so whatever
// started the setup (an unattended install above all) sees a failure. No C
// runtime, no window, no message.
#include <windows.h>

#include "stub_command_line.h"

using launcher::kScanLimit;
using launcher::kStubCopyLength;

extern "C" void* memset(void* d, int c, size_t n) {
  unsigned char* p = static_cast<unsigned char*>(d);
  while (n--) *p++ = static_cast<unsigned char>(c);
  return d;
}

namespace {

// The stub's command line: two paths of at most MAX_PATH, the offset and the
// user's arguments; sized to what CreateProcess accepts.
char g_commandLine[launcher::kMaxCommandLine + 1];

// Writes the stub image to `copy`; false when the own file is too short or
// cannot be mapped. Only the scanned range and the copied bytes are mapped,
// so a package of any size needs no more address space than that.
bool WriteStubCopy(HANDLE own, HANDLE copy, DWORD* imageOffset) {
  DWORD high = 0;
  DWORD size = GetFileSize(own, &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  DWORD want = kScanLimit + kStubCopyLength;
  DWORD mapLength = (high != 0 || size > want) ? want : size;
  if (mapLength < 5) return false;
  HANDLE mapping = CreateFileMappingA(own, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return false;
  bool ok = false;
  const BYTE* view =
      static_cast<const BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, mapLength));
  if (view) {
    DWORD offset = launcher::FindStubImage(view, mapLength);
    // The file must reach the whole copy length behind the image.
    if (offset + kStubCopyLength <= mapLength) {
      DWORD written = 0;
      ok = WriteFile(copy, view + offset, kStubCopyLength, &written, nullptr) &&
           written == kStubCopyLength;
      *imageOffset = offset;
    }
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return ok;
}

}  // namespace

namespace {

// The launcher's own failure: the stub could not be copied out or started.
// The stub itself ends with 0 or 1.
constexpr DWORD kExitNoStub = 2;

DWORD Run() {
  char ownPath[MAX_PATH];
  char tempDir[MAX_PATH];
  char copyPath[MAX_PATH];

  DWORD n = GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return kExitNoStub;
  GetShortPathNameA(ownPath, ownPath, MAX_PATH);

  HANDLE own = CreateFileA(ownPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (own == INVALID_HANDLE_VALUE) return kExitNoStub;

  DWORD t = GetTempPathA(MAX_PATH, tempDir);
  if (t == 0 || t >= MAX_PATH || !GetTempFileNameA(tempDir, "QMR", 0, copyPath)) {
    CloseHandle(own);
    return kExitNoStub;
  }

  HANDLE copy = CreateFileA(copyPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (copy == INVALID_HANDLE_VALUE) {
    DeleteFileA(copyPath);
    CloseHandle(own);
    return kExitNoStub;
  }

  DWORD imageOffset = kScanLimit;
  bool written = WriteStubCopy(own, copy, &imageOffset);
  CloseHandle(copy);
  CloseHandle(own);
  if (!written) {
    DeleteFileA(copyPath);
    return kExitNoStub;
  }

  GetShortPathNameA(copyPath, copyPath, MAX_PATH);
  const char* userArgs = launcher::FindUserArguments(GetCommandLineA());
  DWORD exitCode = kExitNoStub;
  if (launcher::FormatStubCommandLine(g_commandLine, sizeof g_commandLine, copyPath, userArgs,
                                      static_cast<int32_t>(imageOffset), ownPath)) {
    STARTUPINFOA si;
    PROCESS_INFORMATION pi;
    memset(&si, 0, sizeof si);
    memset(&pi, 0, sizeof pi);
    si.cb = sizeof si;
    if (CreateProcessA(copyPath, g_commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &si, &pi)) {
      WaitForSingleObject(pi.hProcess, INFINITE);
      if (!GetExitCodeProcess(pi.hProcess, &exitCode)) exitCode = kExitNoStub;
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }
  DeleteFileA(copyPath);
  return exitCode;
}

}  // namespace

// Process entry: the stub's exit code, or kExitNoStub.
extern "C" DWORD WINAPI LauncherMain() {
  ExitProcess(Run());
  return 0;
}
