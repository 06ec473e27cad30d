// Wine tests of modules that call the system through their import table:
// points one import of a loaded module at a replacement, so a test can see
// or steer a call that Wine does not let it arrange otherwise.
#ifndef ENGINE_CONTRACT_TESTING_IMPORT_PATCH_H_
#define ENGINE_CONTRACT_TESTING_IMPORT_PATCH_H_

#include <windows.h>

#include <string.h>

namespace contract_testing {

// Points the import `function` from `dll` of `module` at `replacement` and
// returns what it pointed at before, or null when there is no such import.
inline void* PatchImport(HMODULE module, const char* dll, const char* function,
                         void* replacement) {
  BYTE* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return nullptr;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name;
       ++d) {
    if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (strcmp(reinterpret_cast<char*>(byName->Name), function) != 0) continue;
      DWORD old;
      VirtualProtect(&slots->u1.Function, sizeof(DWORD), PAGE_READWRITE, &old);
      void* previous = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<DWORD>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof(DWORD), old, &old);
      return previous;
    }
  }
  return nullptr;
}

}  // namespace contract_testing

#endif  // ENGINE_CONTRACT_TESTING_IMPORT_PATCH_H_
