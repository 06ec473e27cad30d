/*
 * Finds the stored identifier or, when there is none, makes one with functions from ole32.dll and
 * stores it in the registry. ObtainInstallationGuid runs read, create and write in that order
 * while a GuidLock holds a named mutex. A second process waiting on that mutex therefore reads the
 * value the first one stored.
 */
#include "apps/ZIBSRP/ZIBSRP/installation_guid.h"

#include "apps/ZIBSRP/ZIBSRP/registry.h"
#include "apps/ZIBSRP/ZIBSRP/settings.h"

namespace zibsrp {
namespace {

using CoCreateGuidFn = HRESULT(WINAPI*)(GUID*);
using StringFromClsidFn = HRESULT(WINAPI*)(REFCLSID, LPOLESTR*);
using CoTaskMemFreeFn = void(WINAPI*)(void*);

template <typename T>
T Proc(HMODULE m, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

}  // namespace

bool ReadInstallationGuid(InstallationGuid* guid) {
  return RegReadString(HKEY_CURRENT_USER, kPrefsKey, "LastInstallKey", guid) == ERROR_SUCCESS &&
         !guid->empty();
}

DWORD CreateInstallationGuid(InstallationGuid* guid) {
  guid->Clear();
  HMODULE ole = LoadLibraryA("ole32.dll");
  if (ole == nullptr) return GetLastError();
  auto create = Proc<CoCreateGuidFn>(ole, "CoCreateGuid");
  auto toText = Proc<StringFromClsidFn>(ole, "StringFromCLSID");
  auto release = Proc<CoTaskMemFreeFn>(ole, "CoTaskMemFree");
  DWORD error = ERROR_PROC_NOT_FOUND;
  GUID id;
  LPOLESTR wide = nullptr;
  if (create != nullptr && toText != nullptr) {
    HRESULT hr = create(&id);
    if (SUCCEEDED(hr)) hr = toText(id, &wide);
    // A failed HRESULT is passed on as a DWORD, so callers need only compare with ERROR_SUCCESS.
    error = SUCCEEDED(hr) ? ERROR_SUCCESS : static_cast<DWORD>(hr);
  }
  if (wide != nullptr) {
    // The length -1 makes the conversion include the terminating zero, hence capacity() + 1 for
    // the room. The braced form has 38 characters and fits the 49.
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, guid->data(),
                                static_cast<int>(guid->capacity()) + 1, nullptr, nullptr);
    if (n == 0) error = GetLastError();
    guid->Adopt();
    if (release != nullptr) release(wide);
  }
  // The function pointers lead into this library, so the text has to be released before it is
  // unloaded.
  FreeLibrary(ole);
  if (error == ERROR_SUCCESS && guid->empty()) error = ERROR_INVALID_DATA;
  return error;
}

LONG WriteInstallationGuid(const InstallationGuid& guid) {
  return RegWriteString(HKEY_CURRENT_USER, kPrefsKey, "LastInstallKey", guid.c_str());
}

const char kGuidMutexName[] = "QuillfordZibReportIdentifier";

namespace {

// Long enough for any reporter's look-up and store; a holder that hangs
// beyond it does not stop the report, which then goes on unguarded.
constexpr DWORD kGuidLockWaitMs = 10000;

class GuidLock {
 public:
  GuidLock() : mutex_(CreateMutexA(nullptr, FALSE, kGuidMutexName)) {
    if (mutex_ == nullptr) return;
    DWORD r = WaitForSingleObject(mutex_, kGuidLockWaitMs);
    // An abandoned mutex is ours too: its holder ended mid-way.
    owned_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  }
  ~GuidLock() {
    // Only the owner may release a mutex; after a timed-out wait just the handle is closed.
    if (owned_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  GuidLock(const GuidLock&) = delete;
  GuidLock& operator=(const GuidLock&) = delete;

 private:
  HANDLE mutex_;
  bool owned_ = false;
};

}  // namespace

GuidOutcome ObtainInstallationGuid(InstallationGuid* guid) {
  // Held until the function returns, so it also covers the write.
  GuidLock lock;
  if (ReadInstallationGuid(guid)) return GuidOutcome::kStored;
  if (CreateInstallationGuid(guid) != ERROR_SUCCESS) return GuidOutcome::kCreateFailed;
  if (WriteInstallationGuid(*guid) != ERROR_SUCCESS) return GuidOutcome::kWriteFailed;
  return GuidOutcome::kCreated;
}

}  // namespace zibsrp
