// f16 in the engine: the engine's variables, the answer file of /M=, the
// system's path forms and case conversion, the expression evaluator.
#include <windows.h>

#include "engine/core/core_system.h"
#include "engine/core/expression.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/builtins/assign_variable.h"
#include "engine/kest/builtins/builtin_exports.h"
#include "engine/kest/builtins/builtin_support.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/system/path_convert.h"

namespace {

using namespace kest::builtins;

bool Get(const char* name, char* out, uint32_t size) {
  return engine::GetVariable(name, out, size);
}
bool Set(const char* name, const char* value) { return StoreVariable(name, value); }
void Expand(char* out, const char* text, uint32_t size) { engine::ExpandVariables(out, text, size); }

// Writes *user only on success, which is also the only case in which AssignVariable calls
// CloseAnswers. Sharing for reading lets other programs read the file meanwhile.
bool OpenAnswers(void** user) {
  if (kest::g.answerFile.empty()) return false;
  HANDLE f = CreateFileA(kest::g.answerFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  *user = f;
  return true;
}
// A failed read returns 0 like the end of the file, so an error ends the search and the literal
// value is used.
uint32_t ReadAnswers(void* user, char* buffer, uint32_t size) {
  DWORD n = 0;
  return ReadFile(static_cast<HANDLE>(user), buffer, size, &n, nullptr) ? n : 0;
}
void CloseAnswers(void* user) { CloseHandle(static_cast<HANDLE>(user)); }
void Upper(char* text) { CharUpperA(text); }
void Lower(char* text) { CharLowerA(text); }
void Evaluate(const char* expression, char* out, uint32_t size) {
  engine::EvaluateExpression(expression, out, size);
}
void SetProgressMaximum(uint32_t value) { engine::g_header.progressMaximum = value; }
int CompareNoCase(const char* a, const char* b) { return lstrcmpiA(a, b); }
// ConvertPathName works in place, so it gets a local copy. The length is checked before each
// lstrcpyA, which has no bound of its own, and out is written only once the result is known to
// fit.
bool ConvertPath(bool longForm, const char* path, char* out, uint32_t size) {
  char converted[kest::kConvertPathSize];
  if (lstrlenA(path) >= int(sizeof converted)) return false;
  lstrcpyA(converted, path);
  if (!kest::ConvertPathName(converted, longForm) || lstrlenA(converted) >= int(size)) return false;
  lstrcpyA(out, converted);
  return true;
}

// The order must follow the fields of AssignHost. Upper and Lower have the same type, so the
// compiler would accept them swapped.
const AssignHost kHost = {Get, Set, Expand, OpenAnswers, ReadAnswers, CloseAnswers, ConvertPath,
                          Upper, Lower, Evaluate, SetProgressMaximum, CompareNoCase};

// Shared by successive calls of f16; one call must finish before the next begins.
char g_work[engine::kLargeTextSize];

}  // namespace

extern "C" int32_t f16(contract::CompactDllCallParams* params) {
  return AssignVariable(params->parameterString, kHost, g_work, sizeof g_work) == kAssigned ? 0
                                                                                            : 1;
}
