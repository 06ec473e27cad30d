// WriteStatusMif behind the status-file seam: the script's status text, or
// the status DLL of the system folder (never a copy in any other folder),
// at the start of the run (marked abnormal) and again at its end.
#include <windows.h>

#include <string>
#include <vector>

#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/builtins/status_file.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/system/system_services.h"

namespace kest {
namespace builtins {
namespace {

enum StatusText { kFileName = 0, kFileText = 1, kManufacturer = 2 };

typedef BOOL(WINAPI* InstallStatusMifFn)(char*, char*, char*, char*, char*, char*, char*, BOOL);

const char* MessageOf(int index) { return StandardMessage(index, ""); }

std::string Expand(const char* text, uint32_t size) {
  std::vector<char> out(size, '\0');
  engine::ExpandVariables(out.data(), text ? text : "", size);
  return out.data();
}

std::string Var(const char* name) {
  char v[256];
  engine::GetVariable(name, v, sizeof v);
  return v;
}

// The status DLL of the system folder; null when it is not there.
HMODULE LoadSystemStatusDll() {
  char dir[MAX_PATH];
  UINT n = GetSystemDirectoryA(dir, sizeof dir);
  if (n == 0 || n + sizeof "\\ismif32.dll" > sizeof dir) return nullptr;
  std::string path = std::string(dir, n) + "\\ismif32.dll";
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

void WriteStatusMif(bool abnormalEnd, int32_t result) {
  std::string name = Expand(engine::g_header.status[kFileName], 256);
  if (name.empty()) return;
  std::string path = Var("WIN") + "\\" + name;
  for (int i = 0; i < 4; ++i) {
    char n[2] = {char('1' + i), 0};
    engine::SetVariable(n, Expand(engine::g_header.status[kManufacturer + i], 256).c_str());
  }
  char now[64];
  FormatDateTime(now, true, false);
  engine::SetVariable("5", now);
  StatusOutcome o = DecideStatus(abnormalEnd, result, g.errorText.c_str(),
                                 g.ctx ? g.ctx->errorCode : 0, MessageOf);
  engine::SetVariable("6", o.result.c_str());
  engine::SetVariable("7", o.reason.c_str());
  std::string text = Expand(engine::g_header.status[kFileText], engine::kLargeTextSize);

  if (HMODULE dll = LoadSystemStatusDll()) {
    auto fn = reinterpret_cast<InstallStatusMifFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "InstallStatusMIF")));
    std::string v1 = Var("1"), v2 = Var("2"), v3 = Var("3"), v4 = Var("4"), v7 = Var("7");
    char locale[] = "ENU";
    BOOL done = fn && fn(&name[0], &v1[0], &v2[0], &v3[0], locale, &v4[0], &v7[0], o.status);
    FreeLibrary(dll);
    if (done) return;
  }
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(h);
}

}  // namespace builtins

namespace seam {
void WriteStatusFile(bool abnormalEnd, int32_t result) {
  builtins::WriteStatusMif(abnormalEnd, result);
}
}  // namespace seam
}  // namespace kest
