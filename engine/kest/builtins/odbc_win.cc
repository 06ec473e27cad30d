// Records 0x19 (Install ODBC Driver) and 0x1A (Configure ODBC Data
// Source). The installer libraries are loaded from the system folder only,
// so that a copy in the temporary folder beside the stub never runs.
#include <windows.h>

#include <string>

#include "engine/core/interpreter.h"
#include "engine/core/record_tables.h"
#include "engine/core/script_format.h"
#include "engine/core/text_routines.h"
#include "engine/core/variables.h"
#include "engine/kest/builtins/odbc_text.h"
#include "engine/kest/builtins/odbc_win.h"
#include "engine/kest/dll/engine_state.h"

namespace kest {
namespace builtins {
namespace {

typedef BOOL(WINAPI* InstallDriverManagerFn)(LPSTR, WORD, WORD*);
typedef BOOL(WINAPI* InstallDriverFn)(LPCSTR, LPCSTR, LPSTR, WORD, WORD*);
typedef BOOL(WINAPI* ConfigDataSourceFn)(HWND, WORD, LPCSTR, LPCSTR);
typedef SHORT(WINAPI* InstallerErrorFn)(WORD, DWORD*, LPSTR, WORD, WORD*);

// Null when the library lacks the name, so each caller tests the pointer before the call.
template <typename T>
T Export(HMODULE m, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

HMODULE LoadFromSystemFolder(const char* name) {
  char dir[MAX_PATH];
  UINT n = GetSystemDirectoryA(dir, sizeof dir);
  if (n == 0 || n >= sizeof dir) return nullptr;
  std::string path = std::string(dir, n) + "\\" + name;
  // With a full path this flag makes the loader look for the library's own dependencies in the
  // library's folder first.
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

std::string ExpandLarge(const char* text) {
  std::string out(engine::kLargeTextSize, '\0');
  engine::ExpandVariables(&out[0], text, engine::kLargeTextSize);
  // Drops the unused zeros, which would otherwise count as part of the text in OdbcAttributeList.
  out.resize(strlen(out.c_str()));
  return out;
}

int InstallOdbcDriver() {
  // Byte 1 of the record chooses the library; from byte 2 on three NUL-terminated strings follow
  // one another, so each is found from the one before.
  const uint8_t* r = engine::g_ip;
  const char* managerVar = reinterpret_cast<const char*>(r + 2);
  const char* driverVar = engine::NextString(managerVar);
  const char* description = engine::NextString(driverVar);
  // The two results are written straight into the variables' storage, up to 255 characters and a
  // NUL, so each must have room for 256 bytes.
  char* manager = engine::GetOrCreateVariable(managerVar);
  char* driver = engine::GetOrCreateVariable(driverVar);
  if (!manager || !driver || !*managerVar || !*driverVar) return engine::kContinue;
  // Test mode loads no library and gives both variables the value of SYS, so that later records
  // have a path to work with.
  if (engine::g_interp.runMode == 1) {
    char sys[256];
    engine::GetVariable("SYS", sys, sizeof sys);
    lstrcpynA(manager, sys, 256);
    lstrcpynA(driver, sys, 256);
    return engine::kContinue;
  }
  HMODULE m = LoadFromSystemFolder(r[1] ? "ODBCCP32.DLL" : "ODBCINST.DLL");
  if (!m) return engine::kContinue;
  WORD out = 0;
  if (auto fn = Export<InstallDriverManagerFn>(m, "SQLInstallDriverManager")) fn(manager, 255, &out);
  manager[255] = '\0';
  std::string list = OdbcAttributeList(ExpandLarge(description), engine::kLargeTextSize);
  // Without a driver description the driver manager is still installed and just this step is left
  // out.
  if (!list.empty())
    if (auto fn = Export<InstallDriverFn>(m, "SQLInstallDriver"))
      fn(nullptr, list.data(), driver, 255, &out);
  driver[255] = '\0';
  FreeLibrary(m);
  return engine::kContinue;
}

int ConfigureOdbcSource() {
  const uint8_t* r = engine::g_ip;
  uint8_t flags = r[1];
  const char* driverText = reinterpret_cast<const char*>(r + 2);
  const char* attributes = engine::NextString(driverText);
  // Cleared before anything can fail, so an error from an earlier record does not remain.
  engine::SetVariable("INSTALL_RESULT", "");
  HWND owner = (flags & 0x01) ? g.hwndMain : nullptr;
  bool wide = (flags & 0x02) != 0;
  HMODULE m = LoadFromSystemFolder(wide ? "ODBCCP32.DLL" : "ODBCINST.DLL");
  if (!m) return engine::kContinue;
  char driver[256];
  engine::ExpandVariables(driver, driverText, sizeof driver);
  std::string list = OdbcAttributeList(ExpandLarge(attributes), engine::kLargeTextSize);
  // The call expects a list ended by two NULs, which an empty list needs as well.
  if (list.empty()) list.assign(2, '\0');
  bool system = wide && (flags & 0x04);
  bool ok = false;
  if (auto fn = Export<ConfigDataSourceFn>(m, "SQLConfigDataSource")) {
    // Tries to add the data source first and, if that fails, to configure it. Flags 0x06 use the
    // system requests 4 and then 5; 0x04 without 0x02 has no effect and gives 1 and then 2.
    ok = fn(owner, system ? 4 : 1, driver, list.data()) ||
         fn(owner, system ? 5 : 2, driver, list.data());
  }
  if (!ok && wide) {
    if (auto err = Export<InstallerErrorFn>(m, "SQLInstallerError")) {
      DWORD code = 0;
      char message[256] = {};
      WORD n = 0;
      // Asks for the first error record only; the last byte of message stays outside the size
      // passed.
      err(1, &code, message, sizeof message - 1, &n);
      message[255] = '\0';
      engine::SetVariable("INSTALL_RESULT", OdbcErrorText(message, code).c_str());
    }
  }
  // Must follow the error query, since err points into this library.
  FreeLibrary(m);
  return engine::kContinue;
}

}  // namespace

void RegisterOdbcExecutors() {
  engine::RegisterRecordExecutor(engine::kOpInstallOdbcDriver, InstallOdbcDriver);
  engine::RegisterRecordExecutor(engine::kOpConfigureOdbc, ConfigureOdbcSource);
}

}  // namespace builtins
}  // namespace kest
