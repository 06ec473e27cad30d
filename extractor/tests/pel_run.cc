// Calls KstPelExtract of PelExtract.dll as the engine does: a DllCallParams
// record over a variable table holding CABE_CABFILE, CABE_DESTDIR and
// CABE_FILECOUNT. Prints CABE_ERROR; exits with the export's result.
//   pel_run DLL PACKAGE DESTINATION [COUNT]
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <vector>

#include "engine/contract/dll_call_params.h"
#include "engine/contract/variable_geometry.h"

namespace {

// Names and values lie in two flat arrays of fixed-size slots, and entry i starts at i times the
// slot size in each. The record points into both arrays, so they must not be resized once main has
// stored the pointers.
struct Table {
  std::vector<char> names = std::vector<char>(contract::kVariableSlots * contract::kNameSlotSize);
  std::vector<char> values = std::vector<char>(contract::kVariableSlots * contract::kValueSlotSize);
  contract::DllCallParams params = {};

  bool Set(const char* name, const char* value) {
    uint32_t i = params.variableCount;
    // The 3 covers the two percent signs and the closing NUL; the value needs room for its NUL
    // alone. Testing first refuses a text that snprintf would silently cut, and leaves
    // variableCount as it was.
    if (strlen(name) + 3 > contract::kNameSlotSize || strlen(value) >= contract::kValueSlotSize)
      return false;
    snprintf(&names[i * contract::kNameSlotSize], contract::kNameSlotSize, "%%%s%%", name);
    snprintf(&values[i * contract::kValueSlotSize], contract::kValueSlotSize, "%s", value);
    ++params.variableCount;
    return true;
  }
  const char* Get(const char* name) const {
    // Room for names of up to 29 characters, with two percent signs and the NUL.
    char key[32];
    snprintf(key, sizeof key, "%%%s%%", name);
    // Reads the count as it stands after the call, so an entry the DLL appended is found too.
    // CABE_ERROR has to come that way, since main does not set it. Of two entries with one name,
    // the first wins.
    for (uint32_t i = 0; i < params.variableCount; ++i)
      if (!strcmp(key, &names[i * contract::kNameSlotSize])) return &values[i * contract::kValueSlotSize];
    return "(unset)";
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: pel_run DLL PACKAGE DESTINATION [COUNT]\n");
    return 2;
  }
  HMODULE dll = LoadLibraryA(argv[1]);
  // GetProcAddress returns a generic function pointer, and going through void* converts it to the
  // real signature. A library that failed to load gives null here too, so one test below covers
  // both failures.
  auto kst = dll ? reinterpret_cast<int32_t(__stdcall*)(void*)>(
                       reinterpret_cast<void*>(GetProcAddress(dll, "KstPelExtract")))
                 : nullptr;
  if (!kst) {
    fprintf(stderr, "pel_run: cannot load KstPelExtract from %s (%lu)\n", argv[1], GetLastError());
    return 2;
  }
  Table t;
  t.params.structSize = contract::kDllCallParamsSize;
  t.params.maxVariables = contract::kVariableSlots;
  t.params.nameSlotSize = contract::kNameSlotSize;
  t.params.valueSlotSize = contract::kValueSlotSize;
  t.params.variableNames = t.names.data();
  t.params.variableValues = t.values.data();
  t.params.logFile = reinterpret_cast<void*>(-1);
  t.params.parameterString = "";
  // Set stops the chain at the first text that does not fit, before the DLL is called. Without
  // COUNT the file count is "0".
  if (!t.Set("CABE_CABFILE", argv[2]) || !t.Set("CABE_DESTDIR", argv[3]) ||
      !t.Set("CABE_FILECOUNT", argc > 4 ? argv[4] : "0")) {
    fprintf(stderr, "pel_run: an argument does not fit its variable\n");
    return 2;
  }
  int32_t result = kst(&t.params);
  printf("CABE_ERROR=%s\n", t.Get("CABE_ERROR"));
  FreeLibrary(dll);
  return result;
}
