// ZibSetupCheckDll.dll: the setup's two questions before anything is
// installed. Both exports are called by the engine's Call DLL Function record
// with its parameter record and return the If condition for the script.
#include <windows.h>

#include "apps/install/ZibSetupCheckDll/dll_version_list.h"
#include "apps/install/ZibSetupCheckDll/file_version_info.h"
#include "engine/contract/script_variables.h"

using contract::DllCallParams;

namespace zibcheck {
namespace {

constexpr char kListFileName[] = "dllvers.lst";
constexpr char kDefaultPathVariable[] = "TEMP";
constexpr char kBrowserComponent[] = "Shdocvw.dll";
constexpr char kClientMutex[] = "Quillford Zib Mutex";

bool ReadVersion(void*, const char* fileName, FileVersion* out) {
  FileVersionInfo info;
  if (info.Create(fileName) != 0) return false;
  *out = info.fileVersion();
  return true;
}

uint32_t ReadFromHandle(void* ctx, char* buf, uint32_t size) {
  DWORD got = 0;
  if (!ReadFile(static_cast<HANDLE>(ctx), buf, size, &got, nullptr)) return 0;
  return got;
}

void SetText(DllCallParams* p, const char* name, const char* value) {
  if (p != nullptr) contract::SetScriptVariable(p, name, value);
}

// The list's path: "dllvers.lst" without a record, else the value of the
// variable that the ParameterString names. A path that does not fit the
// 260-byte buffer is not used at all, rather than opening a cut one.
bool ListPath(const DllCallParams* p, bounded::BoundedString<MAX_PATH>* path) {
  if (p == nullptr) return path->Assign(kListFileName);
  const char* variable = p->parameterString != nullptr ? p->parameterString : kDefaultPathVariable;
  contract::VarStatus s = contract::GetScriptVariable(p, variable, path->data(), MAX_PATH, nullptr);
  path->Adopt();
  return s == contract::kVarOk && !path->empty();
}

// A browser component of 4.72 or later lets a machine pass whose system DLLs
// are older than the list asks.
bool BrowserComponentSuffices() {
  FileVersion v;
  if (!ReadVersion(nullptr, kBrowserComponent, &v)) return false;
  return v.part[0] > 4 || (v.part[0] == 4 && v.part[1] >= 72);
}

int32_t CheckDllVersionsImpl(DllCallParams* p) {
  OSVERSIONINFOA os;
  static_assert(sizeof(os) == 148, "the 148-byte version structure");
  ZeroMemory(&os, sizeof os);
  os.dwOSVersionInfoSize = sizeof os;
  if (!GetVersionExA(&os)) {
    SetText(p, "ERROR_MESSAGE", "Can't retreive OS version.");
    return 0;
  }
  const char* tag = OsSectionTag(os.dwPlatformId, os.dwMajorVersion, os.dwMinorVersion);

  bounded::BoundedString<MAX_PATH> path;
  HANDLE file = INVALID_HANDLE_VALUE;
  if (ListPath(p, &path)) {
    file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) {
    SetText(p, "ERROR_MESSAGE", "Can't open DLL Versions list file");
    return 0;
  }
  TextPieces text;
  InitTextPieces(&text, &ReadFromHandle, file);
  ListVerdict verdict;
  EvaluateDllVersionList(&text, tag, &ReadVersion, nullptr, &verdict);
  CloseHandle(file);

  if (verdict.pass || BrowserComponentSuffices()) return 1;
  SetText(p, "ERROR_MESSAGE", verdict.errorText.c_str());
  SetText(p, "ERROR_URL", verdict.url.c_str());
  return 0;
}

int32_t CheckZibRunningImpl() {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, kClientMutex);
  DWORD error = GetLastError();
  if (mutex != nullptr) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  }
  return error == ERROR_ALREADY_EXISTS ? 1 : 0;
}

}  // namespace
}  // namespace zibcheck

// The module is built without exceptions: nothing in it can throw, so
// nothing can unwind into the engine's frames.
extern "C" __declspec(dllexport) int32_t __stdcall CheckDllVersions(DllCallParams* params) {
  return zibcheck::CheckDllVersionsImpl(params);
}

extern "C" __declspec(dllexport) int32_t __stdcall CheckZibRunning(DllCallParams*) {
  return zibcheck::CheckZibRunningImpl();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
