// Target cabinet step through the platform's cabinet library (FDI), driven
// with the C run time's low-level file functions.
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <sys/stat.h>
#include <windows.h>
#include <fdi.h>

#include "base/file_ops.h"
#include "cab/cabinet_step.h"
#include "run/run_context.h"

namespace pel {

namespace {

// The library calls these from its own frames: none of them may throw.
FNALLOC(CabAlloc) { return malloc(cb); }
FNFREE(CabFree) { free(pv); }
FNOPEN(CabOpen) { return _open(pszFile, oflag, pmode); }
FNREAD(CabRead) { return _read(static_cast<int>(hf), pv, cb); }
FNWRITE(CabWrite) { return _write(static_cast<int>(hf), pv, cb); }
// The descriptor of the target while it is open, so that a copy that fails
// part-way can still close it before the partial file is deleted.
int g_targetFd = -1;

FNCLOSE(CabClose) {
  if (static_cast<int>(hf) == g_targetFd) g_targetFd = -1;
  return _close(static_cast<int>(hf));
}
FNSEEK(CabSeek) { return _lseek(static_cast<int>(hf), dist, seektype); }

HFDI CreateContext(ERF* erf) {
  return FDICreate(CabAlloc, CabFree, CabOpen, CabRead, CabWrite, CabClose, CabSeek, cpu80386,
                   erf);
}

const char* Target() {
  CallbackBlock* cb = CurrentCallbacks();
  return cb ? cb->cabinetTarget : nullptr;
}

FNFDINOTIFY(CabinetNotify) {
  try {
    switch (fdint) {
      case fdintCOPY_FILE: {
        // Every file of the cabinet goes to the one target.
        const char* target = Target();
        if (!target) return -1;
        int fd = _open(target, _O_BINARY | _O_CREAT | _O_WRONLY | _O_SEQUENTIAL,
                       _S_IREAD | _S_IWRITE);
        g_targetFd = fd;
        return fd;
      }
      case fdintCLOSE_FILE_INFO: {
        CabClose(pfdin->hf);
        const char* target = Target();
        if (!target) return TRUE;
        HANDLE h = CreateFileA(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
          FILETIME local, utc;
          if (DosDateTimeToFileTime(pfdin->date, pfdin->time, &local) &&
              LocalFileTimeToFileTime(&local, &utc))
            SetFileTime(h, &utc, nullptr, &utc);
          CloseHandle(h);
        }
        SetFileAttributesA(target, pfdin->attribs & 0x27);
        return TRUE;
      }
      default:
        return 0;
    }
  } catch (...) {
    return -1;
  }
}

}  // namespace

int IsCabinetFile(const String& path) {
  ERF erf = {};
  HFDI hfdi = CreateContext(&erf);
  if (!hfdi) return 0;
  int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_SEQUENTIAL);
  if (fd < 0) {
    FDIDestroy(hfdi);
    return 0;
  }
  FDICABINETINFO info = {};
  BOOL is = FDIIsCabinet(hfdi, fd, &info);
  _close(fd);
  FDIDestroy(hfdi);
  return is ? 1 : 0;
}

int ExtractPackageStream(const String& path) {
  const char* target = Target();
  if (!target) return 0;
  ERF erf = {};
  HFDI hfdi = CreateContext(&erf);
  if (!hfdi) {
    ReportLine("FDICreate() failed: code %d [%s]\n", erf.erfOper, CabinetErrorText(erf.erfOper));
    return 0;
  }
  int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_SEQUENTIAL);
  if (fd < 0) {
    FDIDestroy(hfdi);
    ReportLine("Unable to open '%s' for input\n", path.c_str());
    return 0;
  }
  FDICABINETINFO info = {};
  BOOL is = FDIIsCabinet(hfdi, fd, &info);
  _close(fd);
  if (!is) {
    ReportLine("FDIIsCabinet() failed: '%s' is not a cabinet\n", path.c_str());
    FDIDestroy(hfdi);
    return 0;
  }
  // The library takes the folder (with its backslash) and the name apart.
  int cut = path.Length();
  while (cut > 0 && path[cut - 1] != '\\') --cut;
  String folder = path.Left(cut);
  String name(path.c_str() + cut);
  g_targetFd = -1;
  if (!FDICopy(hfdi, const_cast<char*>(name.c_str()), const_cast<char*>(folder.c_str()), 0,
               CabinetNotify, nullptr, nullptr)) {
    ReportLine("FDICopy() failed: code %d [%s]\n", erf.erfOper, CabinetErrorText(erf.erfOper));
    FDIDestroy(hfdi);
    if (g_targetFd >= 0) {
      _close(g_targetFd);
      g_targetFd = -1;
    }
    // The library leaves what it wrote before the failure: never take that for the delta.
    DeleteFilePath(String(target));
    return 0;
  }
  if (!FDIDestroy(hfdi)) {
    ReportLine("FDIDestroy() failed: code %d [%s]\n", erf.erfOper, CabinetErrorText(erf.erfOper));
    return 0;
  }
  return 1;
}

}  // namespace pel
