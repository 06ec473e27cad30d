// Calls KstPelExtract of PelExtract.dll as the engine does: a DllCallParams
// record over a variable table holding CABE_CABFILE, CABE_DESTDIR and
// CABE_FILECOUNT. Prints CABE_ERROR; exits with the export's result.
//   pel_run DLL PACKAGE DESTINATION [COUNT]
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "engine/contract/testing/engine_variables.h"
#include "engine/contract/variable_geometry.h"

namespace {

// A value the engine would keep in one slot, under a name that fits its slot.
bool FitsOneSlot(const char* name, const char* value) {
  return strlen(name) + 3 <= contract::kNameSlotSize && strlen(value) < contract::kValueSlotSize;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: pel_run DLL PACKAGE DESTINATION [COUNT]\n");
    return 2;
  }
  HMODULE dll = LoadLibraryA(argv[1]);
  auto kst = dll ? reinterpret_cast<int32_t(__stdcall*)(void*)>(
                       reinterpret_cast<void*>(GetProcAddress(dll, "KstPelExtract")))
                 : nullptr;
  if (!kst) {
    fprintf(stderr, "pel_run: cannot load KstPelExtract from %s (%lu)\n", argv[1], GetLastError());
    return 2;
  }
  const char* count = argc > 4 ? argv[4] : "0";
  if (!FitsOneSlot("CABE_CABFILE", argv[2]) || !FitsOneSlot("CABE_DESTDIR", argv[3]) ||
      !FitsOneSlot("CABE_FILECOUNT", count)) {
    fprintf(stderr, "pel_run: an argument does not fit its variable\n");
    return 2;
  }
  contract_testing::EngineVariables t("");
  t.Set("CABE_CABFILE", argv[2]);
  t.Set("CABE_DESTDIR", argv[3]);
  t.Set("CABE_FILECOUNT", count);
  int32_t result = kst(t.params());
  printf("CABE_ERROR=%s\n", t.Get("CABE_ERROR").c_str());
  FreeLibrary(dll);
  return result;
}
