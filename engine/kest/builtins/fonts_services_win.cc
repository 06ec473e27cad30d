// f10 (install a font) and f36 (start or stop a service).
#include <windows.h>

#include <string>

#include "engine/core/text_routines.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/dll/pump.h"
#include "engine/kest/system/windows_version.h"

namespace {

// Takes the field at *at and moves *at behind its delimiter. After the last field *at is size + 1,
// which marks the end, so further calls return empty strings. For "A.TTF" and a 0x7F (size 6) the
// first call sets *at to 6, the second returns an empty field and sets 7.
std::string Field(const std::string& text, size_t* at, bool rest) {
  if (*at > text.size()) return std::string();
  size_t end = rest ? std::string::npos : text.find('\x7f', *at);
  std::string f = text.substr(*at, end == std::string::npos ? std::string::npos : end - *at);
  *at = end == std::string::npos ? text.size() + 1 : end + 1;
  return f;
}

// Both system calls return the size needed when the buffer is too small, so n of at least sizeof d
// means d holds no path.
std::string Directory(UINT(WINAPI* get)(LPSTR, UINT)) {
  char d[MAX_PATH];
  UINT n = get(d, sizeof d);
  return n && n < sizeof d ? std::string(d, n) : std::string();
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

// InstallFont: font file; display name (the rest). The change is announced
// with a time-out that passes over hung windows, so that one stuck program
// cannot hold the run.
extern "C" int32_t f10(contract::CompactDllCallParams* params) {
  if (params->runMode == 1) return 0;
  std::string text = params->parameterString ? params->parameterString : "";
  size_t at = 0;
  std::string file = Field(text, &at, false);
  std::string display = Field(text, &at, true);
  size_t slash = file.rfind('\\');
  std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  std::string system = Directory(GetSystemDirectoryA);
  const kest::WindowsVersionFlags& v = kest::WindowsVersion();
  std::string added;
  if (v.NewShell) {
    std::string fonts = Directory(GetWindowsDirectoryA) + "\\Fonts\\" + base;
    // A file in the Fonts folder is registered by its bare name, otherwise by its full path in the
    // system directory. The registry entry below gets the same text.
    added = Exists(fonts) ? base : system + "\\" + base;
  } else {
    added = system + "\\" + base;
    // The size test keeps the subtraction in range and asks for a character before the extension.
    // "ARIAL.TTF" leads to "ARIAL.FOT", the resource file through which the older shell loads a
    // TrueType font.
    if (base.size() > 4 && lstrcmpiA(base.c_str() + base.size() - 4, ".TTF") == 0) {
      std::string fot = base.substr(0, base.size() - 4) + ".FOT";
      CreateScalableFontResourceA(0, (system + "\\" + fot).c_str(), base.c_str(), system.c_str());
      added = fot;
    }
  }
  AddFontResourceA(added.c_str());
  // AddFontResourceA lasts for the session; the registry value makes the font come back after a
  // restart. Without a display name there is neither an entry nor an announcement.
  if (!display.empty()) {
    std::string key = std::string("Software\\Microsoft\\Windows") + (v.WinNT ? " NT" : "") +
                      "\\CurrentVersion\\Fonts";
    HKEY k;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k,
                        nullptr) == ERROR_SUCCESS) {
      RegSetValueExA(k, display.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(added.c_str()),
                     DWORD(added.size() + 1));
      RegCloseKey(k);
    }
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  }
  return 0;
}

// ControlServiceState: 0 start, another number stop; service name. Acts in
// test mode too; failures are silent.
extern "C" int32_t f36(contract::CompactDllCallParams* params) {
  std::string text = params->parameterString ? params->parameterString : "";
  size_t at = 0;
  int32_t action = engine::ReadLong(Field(text, &at, false).c_str());
  std::string name = Field(text, &at, false);
  if (name.empty()) return 0;
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return 0;
  // Both rights are asked for whatever the action, so an account that has just one of them gets no
  // handle.
  SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_START | SERVICE_STOP);
  if (service) {
    if (action == 0) {
      StartServiceA(service, 0, nullptr);
    } else {
      SERVICE_STATUS status;
      ControlService(service, SERVICE_CONTROL_STOP, &status);
    }
    // A fixed wait that does not ask for the service's state; messages are pumped so the engine's
    // windows stay responsive. The unsigned difference survives the wrap of the tick count: from
    // 0xFFFFFF00 to 0x100 it is 512.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 750) {
      kest::PumpMessages();
      Sleep(10);
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return 0;
}
