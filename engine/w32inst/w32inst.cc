// W32INST.DLL: shortcuts, services, the administrator test and special
// folders for the engine and its scripts. No C runtime and no state between
// calls. Libraries beyond kernel32, user32 and advapi32 are loaded from the
// system directory by full path: the engine runs with an install folder as
// the current directory, which older systems search first.
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <new>

#include "engine/contract/dll_call_params.h"
#include "engine/contract/script_variables.h"
#include "engine/w32inst/w32inst_text.h"

using contract::BoundedString;
using contract::DllCallParams;

// The compiler may turn initialisers and struct copies into calls to memset and memcpy, so a DLL
// without a C runtime has to supply both itself.
extern "C" void* memset(void* d, int c, size_t n) {
  unsigned char* p = static_cast<unsigned char*>(d);
  while (n--) *p++ = static_cast<unsigned char>(c);
  return d;
}
// Copies upward one byte at a time. If the destination starts inside the source range, bytes are
// overwritten before they are read, so the ranges must not overlap that way.
extern "C" void* memcpy(void* d, const void* s, size_t n) {
  unsigned char* p = static_cast<unsigned char*>(d);
  const unsigned char* q = static_cast<const unsigned char*>(s);
  while (n--) *p++ = *q++;
  return d;
}

// There is nothing to set up or tear down per process or thread, so every notification is simply
// accepted.
extern "C" BOOL WINAPI DllEntry(HINSTANCE, DWORD, LPVOID) { return TRUE; }

namespace w32inst {
namespace {

// The shell's link class and the two interfaces used of it (the uuid
// library would bring every interface id of the system along).
const GUID kClsidShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID kIidShellLinkA = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID kIidPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Gives null when the path does not fit or the load fails. The caller owns the module and must
// pass it to FreeLibrary.
HMODULE LoadSystemLibrary(const char* name) {
  PathText path;
  UINT n = GetSystemDirectoryA(path.data(), kPathSize);
  // When the buffer is too small, GetSystemDirectoryA returns the size it needs instead of failing
  // with 0, so both ends of the range must be checked before the buffer is used.
  if (n == 0 || n >= kPathSize) return nullptr;
  path.Adopt();
  if (!path.AppendChar('\\') || !path.Append(name)) return nullptr;
  return LoadLibraryA(path.c_str());
}

// An export as a typed function pointer.
template <typename Fn>
Fn Proc(HMODULE module, const char* name) {
  // The step through void* keeps compilers from warning about a cast between unrelated function
  // types. A missing export comes back as null, so callers test the pointer before calling it.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The second parameter is unused and is there to fit the ExistsFn callback. Folders count as
// existing too, and a path whose attributes cannot be read counts as absent.
bool FileExists(const char* path, void*) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// A block for the large buffers of one call: the engine's thread gives no
// promise of stack beyond a page, and this DLL has no stack probe.
template <typename T>
class HeapBlock {
 public:
  // A failed allocation leaves value_ null instead of raising an error, so users must check get()
  // before touching the block.
  HeapBlock() {
    void* p = HeapAlloc(GetProcessHeap(), 0, sizeof(T));
    value_ = p ? new (p) T() : nullptr;
  }
  // The object was built with placement new, so its destructor has to be called by hand before the
  // memory goes back to the process heap.
  ~HeapBlock() {
    if (value_) {
      value_->~T();
      HeapFree(GetProcessHeap(), 0, value_);
    }
  }
  T* get() { return value_; }

 private:
  T* value_;
};

// The log as the DllCallParams offers it.
class Log {
 public:
  // Whether logging is allowed is decided once, here. An all-ones handle means no log file is
  // open. Later changes to logFile or logPaused are not noticed by this object.
  explicit Log(const DllCallParams* p)
      : file_(static_cast<HANDLE>(p->logFile)),
        allowed_(p->logFile != reinterpret_cast<void*>(-1) && p->logPaused == 0) {}
  bool allowed() const { return allowed_; }
  // The write result is ignored: a log that cannot be written does not make the call fail.
  void Write(const char* text) const {
    if (!allowed_) return;
    DWORD written;
    WriteFile(file_, text, contract::BoundedLength(text, 0xFFFFFFFFu), &written, nullptr);
  }

 private:
  HANDLE file_;
  bool allowed_;
};

// ---- COM for one ShellLink call ----
typedef HRESULT(WINAPI* CoInitializeFn)(LPVOID);
typedef void(WINAPI* CoUninitializeFn)();
typedef HRESULT(WINAPI* CoCreateInstanceFn)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);

// COM for the thread for as long as the object lives; every way out of a
// call ends it again.
class ComScope {
 public:
  // S_FALSE means COM was already initialised on this thread; it still counts as a success that
  // needs its own CoUninitialize. With any failure code initialized_ stays false, and the
  // destructor must not undo an initialisation that never happened.
  ComScope() {
    ole_ = LoadSystemLibrary("OLE32.DLL");
    if (!ole_) return;
    init_ = Proc<CoInitializeFn>(ole_, "CoInitialize");
    uninit_ = Proc<CoUninitializeFn>(ole_, "CoUninitialize");
    create_ = Proc<CoCreateInstanceFn>(ole_, "CoCreateInstance");
    if (!init_ || !uninit_ || !create_) return;
    HRESULT hr = init_(nullptr);
    initialized_ = hr == S_OK || hr == S_FALSE;
  }
  // uninit_ points into the loaded library, so COM is ended before the library is released. The
  // library is released even if an export was missing or the initialisation failed.
  ~ComScope() {
    if (initialized_) uninit_();
    if (ole_) FreeLibrary(ole_);
  }
  bool ok() const { return initialized_; }
  // Valid only after ok() has returned true, because create_ may be null otherwise.
  HRESULT Create(REFCLSID c, REFIID i, void** out) {
    return create_(c, nullptr, CLSCTX_INPROC_SERVER, i, out);
  }

 private:
  HMODULE ole_ = nullptr;
  CoInitializeFn init_ = nullptr;
  CoUninitializeFn uninit_ = nullptr;
  CoCreateInstanceFn create_ = nullptr;
  bool initialized_ = false;
};

// Owns one interface reference and releases it at the end of the scope. Declare it after the
// ComScope: destruction runs in reverse, so Release comes before CoUninitialize and before the
// library is unloaded.
template <typename T>
class ComRef {
 public:
  ~ComRef() {
    if (p_) p_->Release();
  }
  T* operator->() { return p_; }
  // Hands out the raw slot without releasing what it holds, so it should receive an interface only
  // once per object.
  void** out() { return reinterpret_cast<void**>(&p_); }
  bool empty() const { return p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// The shell library's file version, as MS and LS halves.
bool ShellVersionAtLeast(uint32_t ms, uint32_t ls) {
  // Every failure on the way answers false, which makes MakeShellLink fall back to the plain
  // target.
  PathText path;
  UINT n = GetSystemDirectoryA(path.data(), kPathSize);
  if (n == 0 || n >= kPathSize) return false;
  path.Adopt();
  if (!path.Append("\\SHELL32.DLL")) return false;
  HMODULE version = LoadSystemLibrary("VERSION.DLL");
  if (!version) return false;
  typedef DWORD(WINAPI * SizeFn)(LPCSTR, LPDWORD);
  typedef BOOL(WINAPI * InfoFn)(LPCSTR, DWORD, DWORD, LPVOID);
  typedef BOOL(WINAPI * QueryFn)(LPCVOID, LPCSTR, LPVOID*, PUINT);
  SizeFn size = Proc<SizeFn>(version, "GetFileVersionInfoSizeA");
  InfoFn info = Proc<InfoFn>(version, "GetFileVersionInfoA");
  QueryFn query = Proc<QueryFn>(version, "VerQueryValueA");
  bool result = false;
  DWORD handle = 0;
  // size() returns 0 for a file without version data, and the same 0 stands for a missing export.
  // In both cases no block is allocated and the result stays false.
  DWORD bytes = (size && info && query) ? size(path.c_str(), &handle) : 0;
  void* block = bytes ? HeapAlloc(GetProcessHeap(), 0, bytes) : nullptr;
  if (block && info(path.c_str(), 0, bytes, block)) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // The backslash asks for the root block. fixed then points into block rather than to a copy,
    // so it must be read before the block is freed.
    if (query(block, "\\", reinterpret_cast<void**>(&fixed), &len) && fixed &&
        len >= sizeof(VS_FIXEDFILEINFO)) {
      // The LS half matters only when the MS halves are equal. Against 0x00040048 and 0x083A0000,
      // an MS of 0x00050000 passes with any LS, while an MS of 0x00040048 needs an LS of at least
      // 0x083A0000.
      result = fixed->dwFileVersionMS > ms ||
               (fixed->dwFileVersionMS == ms && fixed->dwFileVersionLS >= ls);
    }
  }
  if (block) HeapFree(GetProcessHeap(), 0, block);
  FreeLibrary(version);
  return result;
}

// Equal length and equal bytes, read to the end of both files.
bool SameFileContents(const char* a, const char* b) {
  // A file that cannot be opened or read makes the answer false. MakeShellLink deletes the backup
  // only on true, so in doubt the backup stays.
  HANDLE fa = CreateFileA(a, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE fb = CreateFileA(b, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  bool same = fa != INVALID_HANDLE_VALUE && fb != INVALID_HANDLE_VALUE;
  // Two chunks of 1024 bytes keep the stack frame well below a page.
  static const DWORD kChunk = 1024;
  char ba[kChunk], bb[kChunk];
  while (same) {
    DWORD na = 0, nb = 0;
    // A disk file gives a short read only at its end, so different counts mean different lengths.
    // Files of 1500 and 1600 bytes both give 1024 first, then 476 against 576.
    if (!ReadFile(fa, ba, kChunk, &na, nullptr) || !ReadFile(fb, bb, kChunk, &nb, nullptr) ||
        na != nb) {
      same = false;
      break;
    }
    // The counts are equal here, so zero means both files ended together with no difference found.
    if (na == 0) break;
    for (DWORD i = 0; i < na; ++i)
      if (ba[i] != bb[i]) same = false;
  }
  if (fa != INVALID_HANDLE_VALUE) CloseHandle(fa);
  if (fb != INVALID_HANDLE_VALUE) CloseHandle(fb);
  return same;
}

// The size of a REG_SZ value includes the terminating null, hence the + 1. The result is ignored,
// so one value that fails to be written does not stop the others.
void SetString(HKEY key, const char* name, const char* value) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 contract::BoundedLength(value, 0xFFFFFFFFu) + 1);
}

// Working memory for one shortcut, too large for the stack. variable is reused in turn for
// APPTITLE, BACKUPDIR and the path reported in the log, so each content must be used up before the
// next one is read.
struct LinkWork {
  LinkFields fields;
  LinkText target;  // the final target text
  LinkText variable;
  PathText backup;
  PathText profile;
  BoundedString<1024> key;
  BoundedString<2048> line;
  WCHAR widePath[kPathSize];
};

// The per-user key in HKEY_LOCAL_MACHINE for a shortcut inside the user's
// profile, with its HKEY_CURRENT_USER twin created empty; null otherwise.
HKEY OpenPerUserKey(DllCallParams* p, LinkWork* w) {
  // The caller must close the key this returns. Without a per-user id the shortcut is made with no
  // registry record.
  if (!p->perUserId || p->perUserId[0] == '\0') return nullptr;
  HKEY folders;
  if (RegOpenKeyExA(HKEY_CURRENT_USER,
                    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                    KEY_QUERY_VALUE, &folders) != ERROR_SUCCESS)
    return nullptr;
  PathText startMenu;
  // One byte is held back for a terminator, because registry strings need not be stored with one.
  DWORD type = 0, size = kPathSize - 1;
  LONG r = RegQueryValueExA(folders, "Start Menu", nullptr, &type,
                            reinterpret_cast<BYTE*>(startMenu.data()), &size);
  RegCloseKey(folders);
  if (r != ERROR_SUCCESS || type != REG_SZ) return nullptr;
  // size is the count of bytes read. If the stored text already ended in a null, this sets a
  // second one behind it, which does no harm.
  startMenu.data()[size < kPathSize ? size : kPathSize - 1] = '\0';
  startMenu.Adopt();
  if (!ProfileFolderOf(startMenu.c_str(), &w->profile)) return nullptr;
  if (!PerUserLinkKey(p->perUserId, w->profile.c_str(), w->fields.shortcut.c_str(), &w->key))
    return nullptr;
  HKEY user, machine;
  // Only the existence of this key matters, so it is closed at once, and a failure here does not
  // prevent the machine key.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, w->key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &user,
                      nullptr) == ERROR_SUCCESS)
    RegCloseKey(user);
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, w->key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                      &machine, nullptr) != ERROR_SUCCESS)
    return nullptr;
  // Set as soon as the machine key is open, before the caller has stored any values in it.
  p->perUserLinksWritten = 1;
  return machine;
}

void NumberText(int32_t v, BoundedString<16>* out) {
  out->Clear();
  out->AppendSigned(v);
}

// Writes one line naming the shortcut and, if bit 0x40 of headerFlags2 is set, a second one with
// its details. It overwrites w->variable and w->line.
void WriteLinkLog(const DllCallParams* p, const Log& log, IShellLinkA* link, LinkWork* w,
                  int32_t show) {
  if (!log.allowed()) return;
  BoundedString<2048>& line = w->line;
  line.Assign("Shell Link: ");
  line.Append(w->fields.shortcut.c_str());
  line.Append("\r\n");
  log.Write(line.c_str());
  if (!(p->headerFlags2 & 0x40)) return;
  LinkText& reported = w->variable;
  reported.Clear();
  // The path is read back from the link object instead of being taken from w->target, so the log
  // shows what the shell stored. On failure it is logged as empty.
  if (FAILED(link->GetPath(reported.data(), kLinkFieldSize, nullptr, 0))) reported.data()[0] = 0;
  reported.Adopt();
  line.Assign("Link Info: ");
  line.Append(reported.c_str());
  line.Append(" | ");
  line.Append(w->fields.workingDirectory.c_str());
  line.Append(" | ");
  // No line break has been added yet: the rest of the same log line follows in a second write, so
  // that each half has the whole line buffer to itself.
  log.Write(line.c_str());
  line.Assign(w->fields.iconPath.c_str());
  line.Append(" | ");
  line.AppendSigned(w->fields.iconIndex);
  line.Append(" | ");
  line.AppendSigned(show);
  line.Append(" | ");
  line.AppendSigned(w->fields.hotKey & 0xFFFF);
  line.Append(" | ");
  line.Append(w->fields.arguments.c_str());
  line.Append("\r\n");
  log.Write(line.c_str());
}

// Fills the link object in memory, records it in the registry for per-user shortcuts, copies the
// old file, and only then saves over it. Failures end the call without a result, because
// W32ShellLink returns 0 either way.
void MakeShellLink(DllCallParams* p, LinkWork* w) {
  // Over-long fields are refused whole: a cut path would name another file.
  if (ParseLinkFields(p->parameterString, &w->fields) != FieldsError::kNone) return;
  LinkFields& f = w->fields;
  const int32_t show = ShowCommandOf(f.showAndFlags);
  // The flag is tested first, so the version library is loaded only for shortcuts that ask for
  // this form. On an older shell the same shortcut is made with its plain target.
  if ((f.showAndFlags & kAppShortcutFlag) && ShellVersionAtLeast(0x00040048, 0x083A0000)) {
    // A cut title would become part of the target and name something else, so no shortcut is made.
    if (contract::GetScriptVariable(p, "APPTITLE", w->variable.data(), kLinkFieldSize) ==
        contract::kVarCut)
      return;
    w->variable.Adopt();
    if (!AppShortcutTarget(w->variable.c_str(), f.target.c_str(), &w->target)) return;
  } else {
    w->target.Assign(f.target.c_str());
  }

  // The order of these three declarations matters: file and link are released before com shuts COM
  // down.
  ComScope com;
  if (!com.ok()) return;
  ComRef<IShellLinkA> link;
  ComRef<IPersistFile> file;
  if (FAILED(com.Create(kClsidShellLink, kIidShellLinkA, link.out()))) return;
  // This is a second interface on the same object, so what is set through link is what file->Save
  // writes.
  if (FAILED(link->QueryInterface(kIidPersistFile, file.out()))) return;

  link->SetShowCmd(show);
  link->SetPath(w->target.c_str());
  HKEY perUser = OpenPerUserKey(p, w);
  if (perUser) {
    SetString(perUser, "Source", w->target.c_str());
    BoundedString<16> number;
    NumberText(show, &number);
    SetString(perUser, "ShowWindow", number.c_str());
  }
  link->SetArguments(f.arguments.c_str());
  link->SetWorkingDirectory(f.workingDirectory.c_str());
  link->SetIconLocation(f.iconPath.c_str(), f.iconIndex);
  link->SetDescription(f.description.c_str());
  // The low byte holds the key and the high byte the modifiers. 833 is 0x0341 and has key 0x41;
  // 768 is 0x0300, modifiers without a key, so no hot key is set.
  const bool hotKey = (f.hotKey & 0xFF) != 0;
  if (hotKey) link->SetHotkey(static_cast<WORD>(f.hotKey));
  // The icon index and hot key are stored as the script's own text, not as the parsed numbers.
  if (perUser) {
    SetString(perUser, "Arguments", f.arguments.c_str());
    SetString(perUser, "WorkingDir", f.workingDirectory.c_str());
    SetString(perUser, "IconIndex", f.iconIndexText.c_str());
    SetString(perUser, "IconPath", f.iconPath.c_str());
    SetString(perUser, "Description", f.description.c_str());
    if (hotKey) SetString(perUser, "HotKey", f.hotKeyText.c_str());
    RegCloseKey(perUser);
  }

  bool backedUp = false;
  // A folder name cut to fit would put the copy somewhere else: no backup.
  const bool backupDirFits =
      contract::GetScriptVariable(p, "BACKUPDIR", w->variable.data(), kLinkFieldSize) !=
      contract::kVarCut;
  w->variable.Adopt();
  // The copy must be taken before Save replaces the file. With TRUE, CopyFileA refuses to
  // overwrite an existing file. It also fails if there is no old shortcut yet, and backedUp then
  // stays false.
  if (backupDirFits && !w->variable.empty() &&
      MakeBackupName(w->variable.c_str(), f.shortcut.c_str(), FileExists, nullptr, &w->backup))
    backedUp = CopyFileA(f.shortcut.c_str(), w->backup.c_str(), TRUE) != FALSE;

  // The length -1 makes the conversion include the terminator. A return of 0 covers a path that
  // does not fit widePath, and Save is then not attempted.
  if (MultiByteToWideChar(CP_ACP, 0, f.shortcut.c_str(), -1, w->widePath, kPathSize) == 0 ||
      FAILED(file->Save(w->widePath, TRUE))) {
    // Nothing changed: the copy of the old shortcut is not a backup.
    if (backedUp) DeleteFileA(w->backup.c_str());
    return;
  }
  const Log log(p);
  WriteLinkLog(p, log, static_cast<IShellLinkA*>(link.operator->()), w, show);
  // Reinstalling an identical shortcut would otherwise leave one more copy each time, so a backup
  // equal to the new file is dropped and not logged.
  if (backedUp) {
    if (SameFileContents(w->backup.c_str(), f.shortcut.c_str())) {
      DeleteFileA(w->backup.c_str());
    } else if (log.allowed()) {
      w->line.Assign("Backup Copy: ");
      w->line.Append(w->backup.c_str());
      w->line.Append("\r\n");
      log.Write(w->line.c_str());
    }
  }
}

// ---- services ----
struct ServiceWork {
  ServiceFields fields;
  ServiceText binaryPath;
  BoundedString<1024> text;
  char systemText[512];
};

// Overwrites the password so it does not linger in freed memory.
void Wipe(ServiceText* s) {
  // Writing through a volatile pointer keeps the compiler from dropping stores to memory that is
  // not read again. The loop covers the whole buffer, not just the current length, so leftovers
  // behind the terminator go too.
  volatile char* p = s->data();
  for (uint32_t i = 0; i < kServiceFieldSize; ++i) p[i] = 0;
  s->Adopt();
}

// Creates the service, or updates it if the name is already taken, and returns 0 for success and 1
// for failure. There is no early return, so each path reaches the Wipe, the log line and the final
// report.
int32_t RunDoService(DllCallParams* p, ServiceWork* w) {
  ServiceFields& f = w->fields;
  bool existed = false;
  DWORD error = ERROR_SUCCESS;
  int32_t result = 1;
  if (ParseServiceFields(p->parameterString, &f) != FieldsError::kNone ||
      !QuoteServicePath(f.binaryPath.c_str(), FileExists, nullptr, &w->binaryPath)) {
    error = ERROR_INVALID_PARAMETER;
  } else {
    // Null has two meanings here: CreateServiceA takes a null account as LocalSystem, while
    // ChangeServiceConfigA leaves the existing account or password as it is.
    const char* account = f.account.empty() ? nullptr : f.account.c_str();
    const char* password = f.password.empty() ? nullptr : f.password.c_str();
    // Two nulls form an empty dependency list. On an update this clears existing dependencies,
    // whereas a null pointer would keep them.
    static const char kNoDependencies[2] = {0, 0};
    // The lock right is requested now because LockServiceDatabase uses this same handle if the
    // service has to be updated.
    SC_HANDLE manager =
        OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE | SC_MANAGER_LOCK);
    if (!manager) {
      error = GetLastError();
    } else {
      SC_HANDLE service = CreateServiceA(
          manager, f.name.c_str(), f.displayName.c_str(), SERVICE_ALL_ACCESS,
          DWORD(f.serviceType), DWORD(f.startType), DWORD(f.errorControl),
          w->binaryPath.c_str(), nullptr, nullptr, kNoDependencies, account, password);
      if (service) {
        CloseServiceHandle(service);
        // error keeps its initial value on this path; only a nonzero result leads to the message
        // that uses it.
        result = 0;
      } else if ((error = GetLastError()) == ERROR_SERVICE_EXISTS) {
        existed = true;
        SC_LOCK lock = nullptr;
        // Another program may hold the database lock, so this waits up to 50 times 50 ms, about
        // 2.5 seconds. The error is saved before Sleep, and the last one is reported if the lock
        // never comes.
        for (int attempt = 0; attempt < 50; ++attempt) {
          lock = LockServiceDatabase(manager);
          if (lock) break;
          error = GetLastError();
          Sleep(50);
        }
        if (lock) {
          service = OpenServiceA(manager, f.name.c_str(), SERVICE_CHANGE_CONFIG);
          if (service &&
              ChangeServiceConfigA(service, DWORD(f.serviceType), DWORD(f.startType),
                                   DWORD(f.errorControl), w->binaryPath.c_str(), nullptr, nullptr,
                                   kNoDependencies, account, password, f.displayName.c_str())) {
            result = 0;
          } else {
            // Fetched before the handles are closed, since those calls may replace the thread's
            // last error. It covers both a failed open and a failed change.
            error = GetLastError();
          }
          if (service) CloseServiceHandle(service);
          UnlockServiceDatabase(lock);
        }
      }
      CloseServiceHandle(manager);
    }
  }
  Wipe(&f.password);

  const Log log(p);
  if (log.allowed()) {
    w->text.Assign(result == 0 ? "" : "Could not ");
    w->text.Append(existed ? "Update" : "Create");
    w->text.Append(" Service: ");
    w->text.Append(f.name.c_str());
    w->text.Append("\r\n");
    log.Write(w->text.c_str());
  }
  if (result == 0) {
    // Tells the script about the change through its RESTART variable; this is set after creating
    // and after updating alike.
    contract::SetScriptVariable(p, "RESTART", "S");
  } else if (!p->silent) {
    // If FormatMessageA finds no text for the error, the message box shows an empty string in its
    // place.
    w->systemText[0] = '\0';
    // System messages can contain placeholders such as %1. No arguments are passed here, so they
    // must be left unexpanded.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   w->systemText, sizeof w->systemText, nullptr);
    w->text.Assign(p->noAccessText ? p->noAccessText : "");
    w->text.Append(" (");
    w->text.Append(f.displayName.c_str());
    w->text.Append(") ");
    w->text.Append(w->systemText);
    MessageBoxA(static_cast<HWND>(p->hwndMain), w->text.c_str(),
                p->errorTitle ? p->errorTitle : "", MB_OK);
  }
  return result;
}

}  // namespace
}  // namespace w32inst

using namespace w32inst;

// Returns 0 in every case, so a script cannot tell from the result whether the shortcut was made.
// In test mode nothing is touched.
extern "C" int32_t __stdcall W32ShellLink(DllCallParams* p) {
  if (!p || p->runMode == contract::kRunTest) return 0;
  HeapBlock<LinkWork> work;
  if (work.get()) MakeShellLink(p, work.get());
  return 0;
}

// Test mode reports success without contacting the service manager. Running out of memory returns
// 1 with no message box and no log line.
extern "C" int32_t __stdcall DoService(DllCallParams* p) {
  if (!p || p->runMode == contract::kRunTest) return 0;
  HeapBlock<ServiceWork> work;
  if (!work.get()) return 1;
  return RunDoService(p, work.get());
}

// Tests rights by trying them: the caller counts as administrator if the service control manager
// grants this access mask. No group membership is looked up, and any failure to open, whatever its
// cause, gives 0.
extern "C" int32_t __stdcall IsAdmin() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, 0xE0000000);
  if (!manager) return 0;
  CloseServiceHandle(manager);
  return 1;
}

// Returns 1 on every path, so the caller has to look at out: it holds the folder's path, or an
// empty string if anything failed. It must have room for MAX_PATH characters, which
// SHGetPathFromIDListA assumes.
extern "C" int32_t __stdcall g(const char* valueName, char* out) {
  if (!out) return 1;
  out[0] = '\0';
  if (!valueName) return 1;
  OSVERSIONINFOA version;
  memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  // If the version query fails, the NT column of the folder table is used.
  bool windows9x = GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
  int32_t id = SpecialFolderId(valueName, windows9x);
  if (id < 0) return 1;
  HMODULE shell = LoadSystemLibrary("SHELL32.DLL");
  if (!shell) return 1;
  typedef HRESULT(WINAPI * LocationFn)(HWND, int, LPITEMIDLIST*);
  typedef BOOL(WINAPI * PathFn)(LPCITEMIDLIST, LPSTR);
  typedef HRESULT(WINAPI * MallocFn)(IMalloc**);
  LocationFn location =
      Proc<LocationFn>(shell, "SHGetSpecialFolderLocation");
  PathFn path = Proc<PathFn>(shell, "SHGetPathFromIDListA");
  MallocFn allocator = Proc<MallocFn>(shell, "SHGetMalloc");
  LPITEMIDLIST items = nullptr;
  // All three exports are required before the item list is requested, because a list obtained
  // without the allocator could not be freed.
  if (location && path && allocator && SUCCEEDED(location(nullptr, id, &items)) && items) {
    if (!path(items, out)) out[0] = '\0';
    IMalloc* m = nullptr;
    if (SUCCEEDED(allocator(&m)) && m) {
      // The list belongs to the shell's allocator, so it goes back through IMalloc and not
      // HeapFree, and this has to happen before the shell library is released.
      m->Free(items);
      m->Release();
    }
  }
  FreeLibrary(shell);
  return 1;
}
