// f8, f15, f17, f19, f22, f27, f28, f33 and f35: reading INI values,
// environment variables, bytes of files and lines of text files; path,
// program and writability tests; splits; the package file; the file
// chooser.
#include <windows.h>
#include <commdlg.h>
#include <tlhelp32.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/core/text_routines.h"
#include "engine/core/variables.h"
#include "engine/kest/builtins/boot_edit.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/builtins/builtin_support.h"
#include "engine/kest/builtins/file_queries.h"
#include "engine/kest/builtins/file_queries_win.h"
#include "engine/kest/calls/call_dll.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/dll/package_access.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/logic/message_style.h"
#include "engine/kest/records/delete_files.h"
#include "engine/kest/system/system_library.h"

namespace kest {
namespace builtins {
namespace {

// The fields of the expanded ParameterString.
std::vector<std::string> Fields(contract::CompactDllCallParams* params, size_t count) {
  // The result has exactly count entries, so callers index it without a check; absent fields are
  // empty. With count 4, a text of "1", 0x7F and "V" gives "1", "V" and two empty strings. The
  // last entry keeps any further 0x7F, which is why callers pass a trailing field through
  // UpToDelimiter or ask for one field more than they use.
  std::vector<std::string> f(count);
  std::string text = params->parameterString ? params->parameterString : "";
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i + 1 == count) {  // the last field takes the rest
      f[i] = at <= text.size() ? text.substr(at) : std::string();
      break;
    }
    size_t end = text.find('\x7f', at);
    if (end == std::string::npos) end = text.size();
    // After the last delimiter at is size + 1, and substr throws past size. The test leaves such
    // fields empty; at equal to size is still valid and yields an empty field.
    if (at <= text.size()) f[i] = text.substr(at, end - at);
    at = end + 1;
  }
  return f;
}
// Without a 0x7F find gives npos, and substr then returns the whole string.
std::string UpToDelimiter(const std::string& s) { return s.substr(0, s.find('\x7f')); }
uint32_t Flags(const std::string& s) { return uint32_t(engine::ReadLong(s.c_str())); }

std::string Value(const std::string& name) {
  char v[engine::kLargeTextSize];
  engine::GetVariable(name.c_str(), v, sizeof v);
  return v;
}

// The value a query found, cut unless its flags begin with 0; the default
// when it found nothing.
int32_t StoreFound(const std::string& flags, const std::string& variable, std::string found,
                   const std::string& fallback) {
  // The fallback is stored uncut whatever the flags say. A found "C:\APP\X.EXE" is stored as
  // "C:\APP" with flags "1" or empty flags, and whole with "0"; a found value without a backslash
  // becomes empty when cut. The return value is the built-in's own result: 0 stored, 1 when the
  // variable could not be set.
  if (found.empty()) {
    found = fallback;
  } else if (CutsFoundValue(flags)) {
    found = CutFileName(found);
  }
  return StoreVariable(variable.c_str(), found.c_str()) ? 0 : 1;
}

bool TestMode(contract::CompactDllCallParams* params) { return params->runMode == 1; }

// Keeps the system from showing its own error box, for example for a drive without a disk, while
// an object of this class lives. The mode belongs to the whole process, so the destructor puts the
// previous one back; keep the scope short.
class SystemErrors {
 public:
  SystemErrors() : old_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~SystemErrors() { SetErrorMode(old_); }

 private:
  UINT old_;
};

// The pattern may hold wildcards, and the attributes are those of the first match. isDirectory may
// be null and is left untouched when nothing matches, so callers test the return value first.
bool FindsEntry(const std::string& pattern, bool* isDirectory) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  if (isDirectory) *isDirectory = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

// Gives FindsEntry the signature SearchPathList asks for; the context is unused, and a directory
// of that name counts as found too.
bool PathExistsOnDisk(void*, const std::string& path) { return FindsEntry(path, nullptr); }

// The snapshot's szExeFile can be a bare name or a full path, depending on the Windows version; a
// text without a backslash comes back whole.
std::string BaseName(const char* path) {
  const char* slash = strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

bool ModuleSnapshotHas(DWORD pid, const char* name) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snap == INVALID_HANDLE_VALUE) return false;
  MODULEENTRY32 me;
  // Module32First fails unless dwSize is set beforehand; the process walk below has the same rule.
  me.dwSize = sizeof me;
  bool found = false;
  for (BOOL ok = Module32First(snap, &me); ok && !found; ok = Module32Next(snap, &me))
    found = lstrcmpiA(me.szModule, name) == 0;
  CloseHandle(snap);
  return found;
}

// Returns 1 or 0 for found or not, and -1 when no process snapshot can be taken, so that
// IsProcessRunning can tell "not running" from "cannot say". The program name is compared first,
// without regard to case, and a module snapshot is taken only when it differs.
int32_t RunningBySnapshot(const char* name) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32 pe;
  pe.dwSize = sizeof pe;
  int32_t found = 0;
  for (BOOL ok = Process32First(snap, &pe); ok && !found; ok = Process32Next(snap, &pe))
    found = lstrcmpiA(BaseName(pe.szExeFile).c_str(), name) == 0 || ModuleSnapshotHas(pe.th32ProcessID, name);
  CloseHandle(snap);
  return found;
}

typedef BOOL(WINAPI* EnumProcessesFn)(DWORD*, DWORD, DWORD*);
typedef BOOL(WINAPI* EnumProcessModulesFn)(HANDLE, HMODULE*, DWORD, DWORD*);
typedef DWORD(WINAPI* GetModuleBaseNameFn)(HANDLE, HMODULE, LPSTR, DWORD);

// The fallback for IsProcessRunning. The functions are looked up by name in the DLL, so nothing
// here needs them at load time. An empty path, a DLL that does not load or a missing export gives
// 0, the same answer as "not running".
int32_t RunningByStatusDll(const char* name, const char* dll) {
  if (!dll || !*dll) return 0;
  HMODULE m = LoadLibraryA(dll);
  if (!m) return 0;
  auto enumProcesses = reinterpret_cast<EnumProcessesFn>(reinterpret_cast<void*>(GetProcAddress(m, "EnumProcesses")));
  auto enumModules = reinterpret_cast<EnumProcessModulesFn>(reinterpret_cast<void*>(GetProcAddress(m, "EnumProcessModules")));
  auto baseName = reinterpret_cast<GetModuleBaseNameFn>(reinterpret_cast<void*>(GetProcAddress(m, "GetModuleBaseNameA")));
  int32_t found = 0;
  DWORD ids[1024], bytes = 0;
  if (enumProcesses && enumModules && baseName && enumProcesses(ids, sizeof ids, &bytes)) {
    // EnumProcesses reports bytes, not entries: 12 bytes are 3 ids, visited as 2, 1, 0. At most
    // the 1024 ids that fit in the array are looked at.
    for (DWORD i = bytes / sizeof(DWORD); i-- > 0 && !found;) {
      HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
      // Processes that do not grant these rights are passed over and count as no match.
      if (!p) continue;
      HMODULE mods[1024];
      DWORD need = 0;
      if (enumModules(p, mods, sizeof mods, &need)) {
        DWORD n = need / sizeof(HMODULE);
        // need is the size of the full module list, which can exceed the array. With 4-byte
        // handles, 5000 bytes mean 1250 modules, of which the first 1024 were filled in; reading
        // on would run past mods.
        if (n > 1024) n = 1024;
        for (DWORD j = 0; j < n && !found; ++j) {
          char base[260];
          if (baseName(p, mods[j], base, 259)) found = lstrcmpiA(base, name) == 0;
        }
      }
      CloseHandle(p);
    }
  }
  FreeLibrary(m);
  return found;
}

// Connects ReadTextFileLine to the engine for one call of f33. It holds the caller's params
// without owning them, and BackupBits hands out a reference into them, so the object must not
// outlive the call. The command interpreter and the system directories are answered with empty
// strings.
class EngineFiles : public EditHost {
 public:
  explicit EngineFiles(contract::CompactDllCallParams* params) : params_(params) {}
  TextFiles& Files() override { return SharedFiles(); }
  bool TestMode() override { return params_->runMode == 1; }
  std::string Comspec() override { return std::string(); }
  std::string WindowsDirectory() override { return std::string(); }
  std::string SystemDirectory() override { return std::string(); }
  uint16_t& BackupBits() override { return params_->bootFileBackups; }
  void WriteLog(const std::string& text) override { seam::WriteInstallLogText(text.c_str()); }
  int32_t ReportFileOpenError(const char* name) override {
    kest::ReportFileOpenError(name, kOpenForSource);
    return 1;
  }

 private:
  contract::CompactDllCallParams* params_;
};

// Outlives the single f33 call, because the next call reads on in the file an earlier one opened.
// CloseBuiltinFiles clears what is still open at the end of the run.
OpenTextFiles g_openTextFiles;

// The MakeTempPath for f33; an empty string means that no name could be made.
std::string TempBeside(const std::string& path) {
  char out[MAX_PATH];
  return MakeTempName(out, path.c_str()) ? std::string(out) : std::string();
}

}  // namespace

int32_t IsProcessRunning(const char* name, const char* statusDll, bool forceStatusDll) {
  if (!forceStatusDll) {
    int32_t r = RunningBySnapshot(name);
    // Both 0 and 1 are final answers; only -1 goes on to the status DLL.
    if (r >= 0) return r;
  }
  return RunningByStatusDll(name, statusDll);
}

void CloseBuiltinFiles() { g_openTextFiles.CloseAll(SharedFiles()); }

}  // namespace builtins

namespace seam {
void ReleaseBuiltinFiles() { builtins::CloseBuiltinFiles(); }
}  // namespace seam
}  // namespace kest

using namespace kest::builtins;

// ReadIniValue: flags; variable; INI file; section; key; default.
extern "C" int32_t f8(contract::CompactDllCallParams* params) {
  std::vector<std::string> f = Fields(params, 6);
  char value[256];
  // The API gets an empty default, so that a missing key and an empty value both come back empty
  // and StoreFound then takes the script's default. The buffer holds 255 characters and the NUL;
  // the API cuts longer values.
  GetPrivateProfileStringA(f[3].c_str(), f[4].c_str(), "", value, sizeof value, f[2].c_str());
  return StoreFound(f[0], f[1], value, UpToDelimiter(f[5]));
}

// ReadEnvironmentVariable: flags; variable; name; default. A longer value
// keeps its first 254 characters.
extern "C" int32_t f17(contract::CompactDllCallParams* params) {
  std::vector<std::string> f = Fields(params, 4);
  // The first call asks for the size, NUL included; 0 means there is nothing to read.
  DWORD need = GetEnvironmentVariableA(f[2].c_str(), nullptr, 0);
  if (need == 0) return StoreFound("0", f[1], "", UpToDelimiter(f[3]));
  std::vector<char> v(need + 1, '\0');
  DWORD n = GetEnvironmentVariableA(f[2].c_str(), v.data(), need + 1);
  // On success n is the length without the NUL. If the variable grew between the two calls, n is
  // the size needed instead and the buffer can't be used, so the value counts as empty.
  std::string value(v.data(), n < need + 1 ? n : 0);
  // This comes before the cut in StoreFound, so a longer path is cut at the last backslash within
  // its first 254 characters.
  if (value.size() > 254) value.resize(254);
  if (value.empty()) return StoreFound("0", f[1], "", UpToDelimiter(f[3]));
  return StoreFound(f[0], f[1], value, "");
}

// AccessBinaryFile: flags; file; variable; offset; length.
extern "C" int32_t f15(contract::CompactDllCallParams* params) {
  std::vector<std::string> f = Fields(params, 5);
  uint32_t flags = Flags(f[0]);
  bool read = (flags & 1) != 0;
  // Reading changes no file and so runs in test mode too; writing does not.
  if (TestMode(params) && !read) return 0;
  // OPEN_EXISTING neither creates nor empties a file: a write replaces bytes in place from the
  // offset on. A failed open is the one case that returns 1.
  HANDLE h = CreateFileA(f[1].c_str(), read ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    kest::ReportFileOpenError(f[1].c_str(), kest::kOpenForSource);
    return 1;
  }
  SetFilePointer(h, LONG(engine::ReadLong(f[3].c_str())), nullptr, FILE_BEGIN);
  int32_t length = engine::ReadLong(f[4].c_str());
  if (read) {
    char buffer[512] = {};
    DWORD n = 0;
    // Kept within 0 to 511, so the terminator below stays inside the buffer: a length of 600 reads
    // 511 bytes, -5 reads none.
    DWORD want = length < 0 ? 0 : (length > 511 ? 511 : DWORD(length));
    if (!ReadFile(h, buffer, want, &n, nullptr)) n = 0;
    buffer[n] = '\0';
    // Variables hold NUL-terminated text, so the value ends at the first zero byte read; trailing
    // spaces are then dropped, "AB  " becoming "AB".
    size_t len = strlen(buffer);
    while (len && buffer[len - 1] == ' ') buffer[--len] = '\0';
    StoreVariable(f[2].c_str(), buffer);
  } else {
    std::string value = Value(f[2]);
    // A length outside 1 to 511 leaves the value whole.
    if (length >= 1 && length <= 511 && value.size() > size_t(length)) value.resize(length);
    DWORD n = 0;
    // Flag 0x02 also writes the NUL that c_str() supplies: "ABC" then takes 4 bytes. An empty
    // value writes nothing, not even that NUL.
    if (!value.empty())
      WriteFile(h, value.c_str(), DWORD(value.size() + ((flags & 2) ? 1 : 0)), &n, nullptr);
  }
  CloseHandle(h);
  return 0;
}

// CheckPathCondition: flags; path or program; message; caption.
extern "C" int32_t f19(contract::CompactDllCallParams* params) {
  std::vector<std::string> f = Fields(params, 4);
  uint32_t flags = Flags(f[0]);
  bool result = false;
  {
    // The block ends before the message is shown, so the old error mode is back by then.
    SystemErrors quiet;
    bool dir = false;
    // Bits 0x40 and 0x80 choose the kind of test and 0x01 its variant; both high bits together
    // match no case and give false. The first two cases take an exact name, file or directory,
    // while the 0x40 pair also accepts wildcards.
    switch (flags & 0xC1) {
      case 0x00: result = GetFileAttributesA(f[1].c_str()) != INVALID_FILE_ATTRIBUTES; break;
      case 0x01: result = GetFileAttributesA(f[1].c_str()) == INVALID_FILE_ATTRIBUTES; break;
      case 0x40: result = FindsEntry(f[1], &dir) && !dir; break;
      case 0x41: result = FindsEntry(f[1], &dir) && dir; break;
      // True when the directory does not take a new file. CREATE_NEW makes sure that no existing
      // file is opened, and so none is deleted below.
      case 0x80: {
        std::string probe = f[1] + "\\QMRTINST.%$D";
        HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        result = h == INVALID_HANDLE_VALUE;
        if (!result) {
          CloseHandle(h);
          DeleteFileA(probe.c_str());
        }
        break;
      }
      case 0x81: {
        char dll[256];
        engine::ExpandVariables(dll, "%TEMP%\\%PSAPI_PATH_%", sizeof dll);
        result = IsProcessRunning(f[1].c_str(), dll, false) == 1;
        break;
      }
      default: break;
    }
  }
  std::string message = UpToDelimiter(f[2]);
  if (result && !message.empty()) {
    // Both bits must be set for style 0: flags 0x07 give it, 0x02 or 0x04 alone give kStyleOk. The
    // message decides about cancelling, not about the result, which is returned either way.
    int32_t style = (flags & 0x06) == 0x06 ? 0 : kest::kStyleOk;
    if (kest::ShowMessage(kest::g.hwndMain, message.c_str(), UpToDelimiter(f[3]).c_str(), style) == 2 &&
        kest::g.ctx)
      kest::g.ctx->cancelRequested = 1;
  }
  return result ? 1 : 0;
}

// FindOnPath: flags; variable; name; default; directory list; wait message.
extern "C" int32_t f22(contract::CompactDllCallParams* params) {
  std::vector<std::string> f = Fields(params, 6);
  std::string list = f[4];
  if (list.empty()) {
    // With no PATH need is 0, the buffer is a single NUL and the list stays empty.
    DWORD need = GetEnvironmentVariableA("PATH", nullptr, 0);
    std::vector<char> v(need + 1, '\0');
    if (need) GetEnvironmentVariableA("PATH", v.data(), need + 1);
    list = v.data();
  }
  std::string found;
  if (f[5].empty()) {
    found = SearchPathList(list, f[2], PathExistsOnDisk, nullptr);
  } else {
    // The task is a plain function pointer, so its lambda cannot capture and gets its data through
    // user. These pointers refer to locals of f22: RunBehindWait must not return before the task
    // has finished.
    struct Search {
      const std::string* list;
      const std::string* name;
      std::string* found;
    } search = {&list, &f[2], &found};
    RunBehindWait(f[5].c_str(), [](void* user) {
      Search* s = static_cast<Search*>(user);
      *s->found = SearchPathList(*s->list, *s->name, PathExistsOnDisk, nullptr);
    }, &search);
  }
  return StoreFound(f[0], f[1], found, f[3]);
}

// SplitText: flags; text; separator or count; left variable; right variable.
extern "C" int32_t f27(contract::CompactDllCallParams* params) {
  std::vector<std::string> f = Fields(params, 5);
  std::string left = f[3], right = UpToDelimiter(f[4]);
  // Clearing both first finds a variable that cannot be set before any work is done. The text was
  // already copied into f, so the source variable may also be a target. If both names are the
  // same, the right piece remains, as it is stored last.
  if (!StoreVariable(left.c_str(), "") || !StoreVariable(right.c_str(), "")) return 1;
  SplitPieces p = SplitText(Flags(f[0]), f[1], f[2]);
  return StoreVariable(left.c_str(), p.left.c_str()) && StoreVariable(right.c_str(), p.right.c_str())
             ? 0
             : 1;
}

// ClosePackageFile: the next entry read opens the package again.
extern "C" int32_t f28(contract::CompactDllCallParams* params) {
  if (!TestMode(params)) kest::ClosePackageFile();
  return 0;
}

// ReadTextFileLine: flags; variable; file. Its open files live in the
// engine's table under the calling record, never in the script.
extern "C" int32_t f33(contract::CompactDllCallParams* params) {
  // The fourth field is unused; it takes whatever follows, so that f[2] ends at its own delimiter.
  std::vector<std::string> f = Fields(params, 4);
  EngineFiles host(params);
  // Two records that read the same file have separate keys, and so separate entries and positions.
  const void* key = kest::calls::CurrentCallRecord();
  TextLineStep s = ReadTextFileLine(host, g_openTextFiles, key, Flags(f[0]), f[2],
                                    Value(f[1]), TempBeside);
  switch (s.failure) {
    case TextLineStep::kOpenFailed: {
      contract::BoundedString<1024> text;
      kest::FormatMessageWith(26, "The file %s could not be opened.", f[2].c_str(), &text);
      kest::ShowErrorMessage(text.c_str());
      // A failed open asks for the script to be cancelled, while the write failures below set
      // errorCode. All return 0, as at the end of the file, so a loop that runs while the result
      // is 1 ends.
      if (kest::g.ctx) kest::g.ctx->cancelRequested = 1;
      return 0;
    }
    case TextLineStep::kCopyFailed:
    case TextLineStep::kWriteFailed:
      kest::ShowErrorMessage(kest::StandardMessage(kest::kMsgWriteError, "Could not write file!"));
      if (kest::g.ctx) kest::g.ctx->errorCode = 1;
      return 0;
    case TextLineStep::kNone:
      break;
  }
  if (s.result == 1 && !StoreVariable(f[1].c_str(), s.line.c_str())) return 0;
  return s.result;
}

// BrowseForFile: flags; variable; default extension; title; filter list.
extern "C" int32_t f35(contract::CompactDllCallParams* params) {
  std::vector<std::string> f = Fields(params, 5);
  uint32_t flags = Flags(f[0]);
  std::string filters = ConvertFilterList(f[4], engine::kLargeTextSize);
  std::string value = Value(f[1]);
  // The variable's old value preselects: "C:\DATA\A.TXT" opens in "C:\DATA" with "A.TXT" as the
  // name. Without a backslash it is all name.
  size_t slash = value.rfind('\\');
  std::string dir = slash == std::string::npos ? std::string() : value.substr(0, slash);
  std::string name = slash == std::string::npos ? value : value.substr(slash + 1);
  // Carries the proposed name in and the selection out; with several files the whole list has to
  // fit.
  char file[2048] = {};
  lstrcpynA(file, name.c_str(), sizeof file);
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  // A dialog event script hands its dialog in as the owner.
  ofn.hwndOwner = params->hwndMain ? static_cast<HWND>(params->hwndMain) : kest::g.hwndMain;
  ofn.hInstance = kest::g.stubInstance;
  // ofn only points into filters, dir and f, so they must live until the dialog returns. A list of
  // at most one byte holds no pair, and null then means no filter.
  ofn.lpstrFilter = filters.size() > 1 ? filters.c_str() : nullptr;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  ofn.lpstrTitle = f[3].empty() ? nullptr : f[3].c_str();
  ofn.lpstrDefExt = f[2].empty() ? nullptr : f[2].c_str();
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
  if (flags & 0x02) ofn.Flags |= OFN_ALLOWMULTISELECT;
  if (flags & 0x04) ofn.Flags |= OFN_FILEMUSTEXIST;
  if (flags & 0x08) ofn.Flags |= OFN_NOTESTFILECREATE;
  if (flags & 0x10) ofn.Flags |= OFN_NOVALIDATE;
  if (flags & 0x20) ofn.Flags |= OFN_PATHMUSTEXIST;
  if (flags & 0x40) ofn.Flags |= OFN_CREATEPROMPT;
  if (flags & 0x80) ofn.Flags |= OFN_OVERWRITEPROMPT;
  BOOL ok = kest::ShowFileDialog(&ofn, (flags & 0x01) != 0);
  // Without a selection the variable keeps its value.
  if (!ok) return 0;
  file[sizeof file - 1] = '\0';
  // A multiple selection is separated by NULs, so a plain string made from the buffer would stop
  // after the directory.
  std::string chosen = (flags & 0x02) ? JoinSelection(file, sizeof file) : std::string(file);
  StoreVariable(f[1].c_str(), chosen.c_str());
  return 1;
}

// RemoveFiles: flags of DeleteFiles; pattern. The walk of the records'
// DeleteFiles in its attribute mode; nothing in test mode.
extern "C" int32_t f20(contract::CompactDllCallParams* params) {
  if (TestMode(params)) return 0;
  std::vector<std::string> f = Fields(params, 2);
  kest::DeleteFiles(f[1].c_str(), uint8_t(Flags(f[0])), 0);
  return 0;
}
