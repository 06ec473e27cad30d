// f0, f1, f2, f3, f21 and f25 over the system's files: the file layer, the
// engine's side of the editors, and the Path value of Windows NT.
#include <windows.h>

#include <string>
#include <vector>

#include "engine/core/text_routines.h"
#include "engine/core/variables.h"
#include "engine/kest/builtins/boot_edit.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/builtins/file_queries_win.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/records/run_marks.h"
#include "engine/kest/system/windows_version.h"

namespace kest {
namespace builtins {
namespace {

// Each exported built-in wraps its call record in an EngineHost and passes the parameter string to
// the line editors, which reach files, folders, log and backup bits only through that host. Files
// are known to the editors as small numbers, indexes into a table of Windows handles kept by the
// host's own SystemFiles, so a file left open is closed when the built-in returns. Adding a folder
// to the path splits by system: the NT family edits the registry's Path value directly here, the
// others go to the AUTOEXEC.BAT editor.
class SystemFiles : public TextFiles {
 public:
  ~SystemFiles() override {
    for (HANDLE h : handles_)
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  int32_t OpenRead(const char* path) override {
    return Keep(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  int32_t Create(const char* path) override {
    return Keep(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  // End of file, a failed read and a closed or unknown number all give 0, so a caller cannot tell
  // them apart.
  uint32_t Read(int32_t handle, void* buffer, uint32_t size) override {
    DWORD n = 0;
    if (!Valid(handle) || !ReadFile(handles_[handle], buffer, size, &n, nullptr)) return 0;
    return n;
  }
  // A short write counts as a failure, so a full disk cannot pass for a complete copy.
  bool Write(int32_t handle, const void* data, uint32_t size) override {
    DWORD n = 0;
    return Valid(handle) && WriteFile(handles_[handle], data, size, &n, nullptr) && n == size;
  }
  void Close(int32_t handle) override {
    if (!Valid(handle)) return;
    CloseHandle(handles_[handle]);
    handles_[handle] = INVALID_HANDLE_VALUE;
  }
  bool Exists(const char* path) override { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
  bool Remove(const char* path) override { return DeleteFileA(path) != FALSE; }
  // Without replace, an existing target makes the move fail. Copying is not allowed in either
  // case, so source and target must lie on the same volume.
  bool Move(const char* from, const char* to, bool replace) override {
    return MoveFileExA(from, to, replace ? MOVEFILE_REPLACE_EXISTING : 0) != FALSE;
  }

 private:
  bool Valid(int32_t h) const {
    return h >= 0 && size_t(h) < handles_.size() && handles_[h] != INVALID_HANDLE_VALUE;
  }
  // The table never shrinks and closed slots are filled first, so the numbers of other open files
  // stay valid. With 0, 1 and 2 open, closing 1 gives the next file number 1 again; a number must
  // not be used after Close.
  int32_t Keep(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return -1;
    for (size_t i = 0; i < handles_.size(); ++i)
      if (handles_[i] == INVALID_HANDLE_VALUE) {
        handles_[i] = h;
        return int32_t(i);
      }
    handles_.push_back(h);
    return int32_t(handles_.size() - 1);
  }
  std::vector<HANDLE> handles_;
};

}  // namespace

TextFiles& SharedFiles() {
  // Never deleted, so its destructor does not run at exit and callers must close what they open.
  static SystemFiles* files = new SystemFiles();  // lives for the process
  return *files;
}

namespace {

// The system calls return the needed size when the buffer is too small, hence the upper check;
// failure gives an empty string. A root such as "C:\" becomes "C:", so callers can append a
// backslash and a name in every case.
std::string Directory(UINT (WINAPI* get)(LPSTR, UINT)) {
  char d[MAX_PATH];
  UINT n = get(d, sizeof d);
  if (n == 0 || n >= sizeof d) return std::string();
  std::string s(d, n);
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

class EngineHost : public EditHost {
 public:
  explicit EngineHost(contract::CompactDllCallParams* params) : params_(params) {}
  TextFiles& Files() override { return files_; }
  bool TestMode() override { return params_->runMode == 1; }
  std::string Comspec() override {
    char v[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("COMSPEC", v, sizeof v);
    // A value too long for the buffer is treated like a missing one, since the buffer holds
    // nothing usable then.
    return n && n < sizeof v ? std::string(v, n) : std::string();
  }
  std::string WindowsDirectory() override { return Directory(GetWindowsDirectoryA); }
  std::string SystemDirectory() override { return Directory(GetSystemDirectoryA); }
  // A reference into the call record, not a copy: a bit set by an editor outlasts this host, which
  // exists for one call only.
  uint16_t& BackupBits() override { return params_->bootFileBackups; }
  void WriteLog(const std::string& text) override { seam::WriteInstallLogText(text.c_str()); }
  int32_t ReportFileOpenError(const char* name) override {
    kest::ReportFileOpenError(name, kOpenForSource);
    return 1;
  }

 private:
  contract::CompactDllCallParams* params_;
  SystemFiles files_;
};

std::string Parameters(contract::CompactDllCallParams* params) {
  return params->parameterString ? params->parameterString : "";
}

// The Path value of the NT environment, read whole however long it is.
int32_t AddToNtPath(uint32_t flags, const std::string& dir) {
  HKEY key;
  // When the key cannot be opened for both reading and writing, Path stays as it is and the script
  // goes on with 0.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager\\Environment",
                    0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return 0;
  DWORD type = 0, size = 0;
  std::string path;
  // The first call asks only for the size, the second fetches the data. Should the value grow in
  // between, the second fails and Path is left alone.
  LONG r = RegQueryValueExA(key, "Path", nullptr, &type, nullptr, &size);
  if (r == ERROR_SUCCESS) {
    std::vector<char> data(size + 1, '\0');
    r = RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    // Registry data may lack its closing NUL, so the search for one is bounded by the size
    // returned.
    if (r == ERROR_SUCCESS) path.assign(data.data(), strnlen(data.data(), size));
  }
  // An unreadable value must not pass for an empty one: the write below would then replace the
  // whole Path by the new folder.
  if (r != ERROR_SUCCESS) {
    RegCloseKey(key);
    return 0;
  }
  // Written only when the folder was really added. The expandable type keeps entries such as
  // %SystemRoot% working, and the size counts the closing NUL.
  if (AddToPathList(&path, dir, (flags & 1) != 0) &&
      RegSetValueExA(key, "Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     DWORD(path.size() + 1)) == ERROR_SUCCESS)
    MarkSystemSettingsChanged();
  RegCloseKey(key);
  return 0;
}

}  // namespace
}  // namespace builtins
}  // namespace kest

using kest::builtins::EngineHost;
using kest::builtins::Parameters;

extern "C" int32_t f0(contract::CompactDllCallParams* params) {
  EngineHost host(params);
  if (host.TestMode()) return 0;
  std::string text = Parameters(params);
  size_t del = text.find('\x7f');
  // With "1", 0x7F and "C:\App" the flags are 1 and the folder is "C:\App". Without a separator
  // the whole text is read as the number and the folder is empty.
  uint32_t flags = uint32_t(engine::ReadLong(text.substr(0, del).c_str()));
  std::string dir = del == std::string::npos ? std::string() : text.substr(del + 1);
  if (kest::WindowsVersion().WinNT) return kest::builtins::AddToNtPath(flags, dir);
  return kest::builtins::AddToAutoexecPath(host, flags, dir);
}

extern "C" int32_t f1(contract::CompactDllCallParams* params) {
  EngineHost host(params);
  return kest::builtins::EditTextFileLine(host, Parameters(params), "AUTOEXEC.BAT",
                                          kest::builtins::kBackupAutoexec);
}

extern "C" int32_t f2(contract::CompactDllCallParams* params) {
  EngineHost host(params);
  return kest::builtins::EditTextFileLine(host, Parameters(params), "CONFIG.SYS",
                                          kest::builtins::kBackupConfigSys);
}

extern "C" int32_t f25(contract::CompactDllCallParams* params) {
  EngineHost host(params);
  return kest::builtins::EditTextFileLine(host, Parameters(params), nullptr, 0);
}

extern "C" int32_t f3(contract::CompactDllCallParams* params) {
  EngineHost host(params);
  return kest::builtins::EditSystemIniDevice(host, Parameters(params));
}

extern "C" int32_t f21(contract::CompactDllCallParams* params) {
  EngineHost host(params);
  char files[32], buffers[32];
  // The call returns the position behind the first field, from which the second is read.
  const char* rest = engine::NextParameterField(files, sizeof files, params->parameterString);
  engine::NextParameterField(buffers, sizeof buffers, rest);
  return kest::builtins::SetFilesAndBuffers(host, engine::ReadLong(files),
                                            engine::ReadLong(buffers));
}
