// Target services: the system's linguistic comparison, case conversion and
// character stepping, the message pump, the system directories and a plain
// message box. The engine DLL replaces the window services with its own
// dialogs; these defaults keep the core usable on its own.
#include <windows.h>

#include "../bounded_string.h"
#include "../core_system.h"

namespace engine {
namespace {

// The lstrcmp functions document only the sign of their result, so it is folded to exactly -1, 0
// or 1.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
int CompareText(const char* a, const char* b) { return Sign(lstrcmpA(a, b)); }
int CompareTextNoCase(const char* a, const char* b) { return Sign(lstrcmpiA(a, b)); }
void UpperCase(char* t) { CharUpperA(t); }
void LowerCase(char* t) { CharLowerA(t); }
// CharNextA steps over a double-byte character as one unit. At the closing NUL the pointer stays
// put, so a loop cannot walk off the text.
const char* NextChar(const char* p) { return *p ? CharNextA(p) : p; }

// Drains the messages queued for this thread and returns once none are left. It does not block;
// waiting is left to WaitForMessage.
void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
void UpdateScreen(int) { PumpMessages(); }
// With no handles to wait on, this sleeps until input arrives or 100 ms have passed, so a polling
// loop neither spins nor hangs. It takes nothing from the queue.
void WaitForMessage() { MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT); }
void Nothing() {}

// Bit 0 of style picks Yes/No instead of OK/Cancel. The answer is 1 for Yes or OK, 2 for Cancel
// and 3 for No.
int ShowMessage(uint8_t style, const char* title, const char* text) {
  UINT type = (style & 1) ? MB_YESNO : MB_OKCANCEL;
  int r = MessageBoxA(nullptr, text, title, type);
  if (r == IDNO) return 3;
  if (r == IDCANCEL) return 2;
  return 1;
}
void ShowError(const char* text) { MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONSTOP); }
void SetWindowTitle(const char*) {}

bool ReadSystemLanguage(char* out, uint32_t size) {
  if (size == 0) return false;
  out[0] = '\0';
  GetProfileStringA("Intl", "sLanguage", "", out, size);
  // The high bit of GetVersion is clear on the NT family. There the profile value read above is
  // dropped and the user's registry value decides.
  if ((GetVersion() & 0x80000000u) == 0) {  // Windows NT family
    out[0] = '\0';
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return false;
    DWORD type = 0, len = size;
    LONG rc = RegQueryValueExA(key, "sLanguage", nullptr, &type, reinterpret_cast<BYTE*>(out), &len);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) {
      out[0] = '\0';
      return false;
    }
    // A registry string may be stored without its NUL, so the last byte is forced to one.
    out[size - 1] = '\0';
  }
  return out[0] != '\0';
}

// Without a dialog the preselected language stands; a negative preselection means language 0.
int ChooseLanguage(const LanguageDialogRequest* r) { return r->preselected < 0 ? 0 : r->preselected; }

// n is the count the directory call returned: 0 is a failure, and n >= size means that the buffer
// was too small and n is the size needed.
bool Finish(char* out, uint32_t size, UINT n) {
  if (n == 0 || n >= size) {
    if (size) out[0] = '\0';
    return false;
  }
  if (n > 3 && out[n - 1] == '\\') out[n - 1] = '\0';
  return true;
}
bool WindowsDir(char* out, uint32_t size) { return Finish(out, size, GetWindowsDirectoryA(out, size)); }
bool SystemDir(char* out, uint32_t size) { return Finish(out, size, GetSystemDirectoryA(out, size)); }
// A unique number of 0 makes GetTempFileNameA create the file, which reserves the name. If the
// name does not fit in out, the file is deleted again.
bool CreateTempFile(const char* prefix, char* out, uint32_t size) {
  char dir[MAX_PATH], name[MAX_PATH];
  DWORD n = GetTempPathA(sizeof dir, dir);
  if (size) out[0] = '\0';
  if (n == 0 || n >= sizeof dir || !GetTempFileNameA(dir, prefix, 0, name)) return false;
  if (!BoundedCopy(out, size, name)) {
    DeleteFileA(name);
    out[0] = '\0';
    return false;
  }
  return true;
}

// Creating a real file proves that the directory accepts files. The file is then removed and its
// name cut at the last backslash, which leaves the directory.
bool TempDir(char* out, uint32_t size) {
  char name[MAX_PATH];
  if (!CreateTempFile("QMR", name, sizeof name)) {
    if (size) out[0] = '\0';
    return false;
  }
  DeleteFileA(name);
  char* slash = strrchr(name, '\\');
  if (slash) *slash = '\0';
  return BoundedCopy(out, size, name);
}

bool FontsDir(const char* win, const char* sys, char* out, uint32_t size) {
  BoundedString<MAX_PATH> dir;
  // The low byte of GetVersion is the major version; below 4 the system directory is the answer.
  if ((GetVersion() & 0xFF) < 4) return BoundedCopy(out, size, sys);
  HKEY key;
  char shared[MAX_PATH] = "";
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    // One byte is held back so that the NUL written below always has room.
    DWORD type = 0, len = sizeof shared - 1;
    if (RegQueryValueExA(key, "SharedDir", nullptr, &type, reinterpret_cast<BYTE*>(shared), &len) !=
            ERROR_SUCCESS || type != REG_SZ)
      shared[0] = '\0';
    shared[sizeof shared - 1] = '\0';
    RegCloseKey(key);
  }
  // The shared directory counts only if a file can be created in its Fonts folder. CREATE_NEW
  // fails on an existing name, so the DeleteFileA below removes only the file made here.
  if (shared[0]) {
    dir.Append(shared);
    dir.Append("\\Fonts");
    BoundedString<MAX_PATH> probe;
    bool ok = probe.Append(dir.c_str()) && probe.Append("\\QMRTINST.%$E");
    // Keeps Windows from showing a box when the drive is not ready; the old mode is put back after
    // the probe.
    UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
    HANDLE h = ok ? CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr)
                  : INVALID_HANDLE_VALUE;
    SetErrorMode(old);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      DeleteFileA(probe.c_str());
      return BoundedCopy(out, size, dir.c_str());
    }
  }
  // dir may still hold the shared path that failed the probe.
  dir.Clear();
  dir.Append(win);
  dir.Append("\\Fonts");
  return BoundedCopy(out, size, dir.c_str());
}

// Accepts at once and leaves the buffer untouched, so the directory already in it stands.
bool AskDirectory(const char*, const char*, char*, uint32_t) { return true; }

void CreateDirectoryChain(const char* path) {
  BoundedString<MAX_PATH> part;
  if (!part.Assign(path)) return;
  char* p = part.data();
  for (char* q = p + (part.length() < 3 ? part.length() : 3); *q; q = CharNextA(q)) {
    if (*q == '\\') {
      *q = '\0';
      CreateDirectoryA(p, nullptr);
      *q = '\\';
    }
  }
  CreateDirectoryA(p, nullptr);
}

uint32_t CurrentTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ULARGE_INTEGER t;
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  // FILETIME counts 100 ns units from 1601. Subtracting the distance to 1970 and dividing by ten
  // million gives Unix seconds.
  return static_cast<uint32_t>((t.QuadPart - 116444736000000000ULL) / 10000000ULL);
}

// Filled by field name: a new entry of CoreSystem cannot shift the others.
CoreSystem MakeTarget() {
  CoreSystem s = {};
  s.compareText = CompareText;
  s.compareTextNoCase = CompareTextNoCase;
  s.upperCase = UpperCase;
  s.lowerCase = LowerCase;
  s.nextChar = NextChar;
  s.pumpMessages = PumpMessages;
  s.updateScreen = UpdateScreen;
  s.repaintBackground = Nothing;
  s.closeProgressDialog = Nothing;
  s.destroyWizardFrame = Nothing;
  s.showMessage = ShowMessage;
  s.showError = ShowError;
  s.setWindowTitle = SetWindowTitle;
  s.readSystemLanguage = ReadSystemLanguage;
  s.chooseLanguage = ChooseLanguage;
  s.getWindowsDirectory = WindowsDir;
  s.getSystemDirectory = SystemDir;
  s.getTempDirectory = TempDir;
  s.getFontsDirectory = FontsDir;
  s.askDirectory = AskDirectory;
  s.createDirectoryChain = CreateDirectoryChain;
  s.currentTime = CurrentTime;
  s.createTempFile = CreateTempFile;
  s.waitForMessage = WaitForMessage;
  return s;
}
// Filled during static initialisation, so another file's initialiser may find it still empty. Both
// accessors below return this one table.
const CoreSystem kTarget = MakeTarget();

}  // namespace

const CoreSystem* TargetCoreSystem() { return &kTarget; }
const CoreSystem* DefaultCoreSystem() { return &kTarget; }

}  // namespace engine
