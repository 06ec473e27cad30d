/*
 * Resolves a call record to a built-in or a DLL export and calls it. The interpreter comes in
 * through Executor and RunCallRecord, an event script through CallDllOnce; both reach Perform,
 * which decodes the record, expands the names and takes the built-in, typed or extension path. All
 * calls share one parameter buffer, one parameter record per kind and one typed-call plan, so a
 * nested call overwrites what the outer one left there. RegisterCallDllExecutor must run first: it
 * fills the fields that the calls themselves do not refresh.
 */
#include "engine/kest/calls/call_dll.h"

#include <string.h>

#include "engine/contract/bounded_string.h"
#include "engine/contract/variable_geometry.h"
#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/calls/builtin_table.h"
#include "engine/kest/calls/call_routine.h"
#include "engine/kest/calls/message_format.h"
#include "engine/kest/calls/typed_call.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/message_dialog.h"
#include "engine/kest/install/file_helpers.h"
#include "engine/kest/records/run_marks.h"

namespace kest {
namespace calls {
namespace {

constexpr int kMsgLoadFailed = 6;
constexpr int kMsgNoAccess = 44;
constexpr int kMsgErrorTitle = 17;
constexpr uint32_t kNameSize = 256;

contract::DllCallParams g_extension;
contract::CompactDllCallParams g_builtin;
// The parameter buffer, shared by every call and the typed-call structure
// area; and the scratch into which the path and export name are expanded
// whole, so that an over-long one is refused instead of cut.
char* g_parameters = nullptr;
char* g_expanded = nullptr;
TypedCallPlan* g_plan = nullptr;
const uint8_t* g_currentRecord = nullptr;

// Allocates on first use and keeps the memory for later calls. After a partial failure the next
// call retries only the pointers that are still null.
bool Buffers() {
  if (!g_parameters) g_parameters = static_cast<char*>(VirtualAlloc(
      nullptr, kParameterBufferSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!g_expanded) g_expanded = static_cast<char*>(VirtualAlloc(
      nullptr, kParameterBufferSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!g_plan) g_plan = static_cast<TypedCallPlan*>(VirtualAlloc(
      nullptr, sizeof(TypedCallPlan), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  return g_parameters && g_expanded && g_plan;
}

// Expands `text` into out; false when the expansion is longer than 255.
bool ExpandName(const char* text, char (&out)[kNameSize]) {
  engine::ExpandVariables(g_expanded, text, kParameterBufferSize);
  size_t n = strlen(g_expanded);
  // A refused name still leaves its first 255 characters in out, which Perform shows in the
  // failure message.
  memcpy(out, g_expanded, n < kNameSize ? n : kNameSize - 1);
  out[n < kNameSize ? n : kNameSize - 1] = 0;
  return n < kNameSize;
}

// Message 6 with the subject of the failure, and the system's text for the
// error after a blank.
void ShowLoadFailure(const char* subject, DWORD error) {
  const char* pattern = engine::Message(kMsgLoadFailed);
  if (!*pattern) pattern = "Could not load the DLL library %s.";
  MessageArg arg = {MessageArg::kText, subject, 0};
  char text[1024];
  FillPlaceholders(text, sizeof text, pattern, &arg, 1);
  ShowErrorWithSystemText(text, error);
}

void ShowMissing(const char* path, const char* function, DWORD error) {
  // Room for two names of 255 characters, the three characters " (" and ")" around the second, and
  // the NUL.
  contract::BoundedString<kNameSize * 2 + 4> subject;
  subject.Append(path);
  subject.Append(" (");
  subject.Append(function);
  subject.Append(")");
  ShowLoadFailure(subject.c_str(), error);
}

uint16_t EngineCount() {
  engine::VariableTable* t = engine::ActiveVariableTable();
  return t ? t->count : 0;
}

// The callee's count, taken back when it stays inside the table.
void TakeBackCount(uint32_t returned) {
  engine::VariableTable* t = engine::ActiveVariableTable();
  // Only the low 16 bits of the returned field are looked at; a count above the number of slots
  // leaves the engine's own count unchanged.
  uint16_t low = uint16_t(returned);
  if (t && low <= contract::kVariableSlots) t->count = low;
}

void* LogHandle() {
  return reinterpret_cast<void*>(static_cast<intptr_t>(seam::InstallLogHandle()));
}

// Refreshes the fields that can change between calls; the rest stand as registered. The record
// outlives the call, so whatever a DLL writes into another field is still there for the next one.
int32_t CallExtension(const void* fn) {
  contract::DllCallParams& p = g_extension;
  p.variableCount = EngineCount();
  p.logFile = LogHandle();
  p.logPaused = seam::InstallLogPaused() ? 1 : 0;
  p.parameterString = g_parameters;
  p.silent = Silent() ? 1 : 0;
  int32_t r = CallWithRecord(fn, &p);
  // The callee may have added variables to the table, and the engine sees them only once the count
  // is taken back.
  TakeBackCount(p.variableCount);
  if (p.perUserLinksWritten) MarkPerUserDataStored();
  return r;
}

int32_t CallBuiltinFunction(BuiltinFunction fn) {
  contract::CompactDllCallParams& p = g_builtin;
  p.variableCount = EngineCount();
  p.parameterString = g_parameters;
  p.logFile = LogHandle();
  return CallWithRecord(fn, &p);
}

// Does the call itself and leaves the ResultMode to the caller. Each failure shows its message or
// reports a corrupt script before returning failed = true, so callers need only abort. The
// built-in flag is tested before the typed flag, so a record with both set runs as a built-in.
CallOutcome Perform(const CallSite& site, uint8_t* record, void*) {
  CallRecordView v;
  if (!Buffers()) {
    ShowInternalError();
    return {true, 0};
  }
  // A cursor with its own script passes its end; the interpreter passes null and is bounded by the
  // whole script.
  const uint8_t* end = site.end ? site.end : engine::ScriptEnd();
  if (!DecodeCallRecord(record, end, engine::g_header.languageCount,
                        engine::g_header.chosenLanguage, &v)) {
    engine::CorruptScript();
    return {true, 0};
  }
  char path[kNameSize], function[kNameSize];
  bool pathFits = ExpandName(v.dllPath, path);
  bool nameFits = ExpandName(v.function, function);
  bool builtin = (v.flags & kBuiltin) != 0;
  if (!pathFits || !nameFits) {
    // Refused whole: a cut name could load or call something else.
    ShowMissing(builtin ? "" : path, function, 0);
    return {true, 0};
  }
  if (builtin) {
    BuiltinFunction fn = FindBuiltin(function);
    if (!fn) {
      ShowMissing("", function, ERROR_PROC_NOT_FOUND);
      return {true, 0};
    }
    engine::ExpandVariables(g_parameters, v.parameterString, kParameterBufferSize);
    // Saved and restored because a built-in can lead to another call record; when the inner one
    // returns, CurrentCallRecord must name the outer record again, or null at the outermost level.
    const uint8_t* outer = g_currentRecord;
    g_currentRecord = record;
    int32_t r = CallBuiltinFunction(fn);
    g_currentRecord = outer;
    return {false, r};
  }
  bool typed = (v.flags & kTypedCall) != 0;
  HMODULE module = nullptr;
  // Also decides ownership: only a module obtained by the first attempt is freed again below.
  // Typed calls skip that attempt, so their DLL stays loaded after the call.
  bool firstAttempt = false;
  if (!typed) {
    module = LoadLibraryExA(path, nullptr, 0);
    firstAttempt = module != nullptr;
  }
  if (!module) module = LoadLibraryA(path);
  if (!module) {
    ShowLoadFailure(path, GetLastError());
    return {true, 0};
  }
  FARPROC fn = GetProcAddress(module, function);
  if (!fn) {
    // Read before FreeLibrary, which can replace the thread's last error.
    DWORD error = GetLastError();
    if (firstAttempt) FreeLibrary(module);
    ShowMissing(path, function, error);
    return {true, 0};
  }
  const void* address = reinterpret_cast<const void*>(fn);
  if (typed) {
    CallTypedDllFunction(firstAttempt, address, v.argumentList, v.returnSpec,
                         static_cast<HWND>(site.window));
    return {false, 0};
  }
  // Expanded only on this path, right before the call: a typed call has no use for the parameter
  // string and builds its structures in this same buffer.
  engine::ExpandVariables(g_parameters, v.parameterString, kParameterBufferSize);
  // A module that only the second attempt loaded still gets the full record:
  // the extension DLLs read it by its 72-byte layout.
  int32_t r = CallExtension(address);
  // The result is already a plain number in r, so nothing from the module is needed after this.
  if (firstAttempt) FreeLibrary(module);
  return {false, r};
}

int Executor() {
  CallSite site = {&engine::g_ip, &engine::g_blocks, engine::SkipBlock, g.hwndMain, nullptr};
  return CallDllFunction(site);
}

void HostRead(const char* name, char* out, uint32_t size, void*) {
  // Emptied first, so a name that gets no slot reads as empty text.
  out[0] = 0;
  char* slot = engine::GetOrCreateVariable(name);
  if (slot) engine::GetVariable(name, out, size);
}
void HostExpand(const char* text, char* out, uint32_t size, void*) {
  engine::ExpandVariables(out, text, size);
}
void HostSet(const char* name, const char* value, void*) { engine::SetVariable(name, value); }

}  // namespace

int CallDllFunction(const CallSite& site) {
  return RunCallRecord(site, Perform, nullptr, engine::CorruptScript);
}

CallOutcome CallDllOnce(const CallSite& site) {
  uint8_t* record = *site.cursor;
  CallOutcome o = Perform(site, record, nullptr);
  // The same mask as in RunCallRecord: typed alone gives 0, while typed with built-in keeps the
  // result, because Perform ran it as a built-in.
  if ((record[1] & (kTypedCall | kBuiltin)) == kTypedCall) o.result = 0;
  return o;
}

int32_t CallTypedDllFunction(bool, const void* function, const char* argumentList,
                             const char* returnSpec, HWND window) {
  if (!Buffers()) return 0;
  TypedCallHost host = {HostRead, HostExpand, HostSet,
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)), nullptr};
  // The structures lie inside the shared parameter buffer, so it must stay untouched until
  // WriteBackTypedCall has read them.
  uint8_t* area = reinterpret_cast<uint8_t*>(g_parameters) + kStructureAreaOffset;
  if (BuildTypedCall(argumentList, area, kStructureAreaSize, host, g_plan) != kTypedReady)
    return 0;
  int32_t r = CallForeign(function, g_plan->args, uint32_t(g_plan->argCount));
  // Arguments are written back before the return value is stored, so the return value is the last
  // to be set if both go to one variable.
  WriteBackTypedCall(*g_plan, host);
  // Only a return description starting with '4' has the result taken as the address of a text; for
  // the others the pointer is null, so a plain number is not mistaken for one.
  bool text = returnSpec && returnSpec[0] == '4';
  StoreTypedReturn(returnSpec, uint32_t(r),
                   text ? reinterpret_cast<const char*>(static_cast<uintptr_t>(uint32_t(r)))
                        : nullptr,
                   host);
  return r;
}

// Takes the window, run mode, table addresses and message texts as they are now. Calls refresh
// only the count, the log fields, the silent flag and the parameter string, so a later change to
// any other field needs a new registration.
void RegisterCallDllExecutor() {
  engine::VariableTable* t = engine::ActiveVariableTable();
  contract::DllCallParams& d = g_extension;
  d = contract::DllCallParams();
  d.structSize = contract::kDllCallParamsSize;
  d.hwndMain = g.hwndMain;
  d.maxVariables = contract::kVariableSlots;
  d.nameSlotSize = contract::kNameSlotSize;
  d.valueSlotSize = contract::kValueSlotSize;
  d.variableNames = t ? t->names[0] : nullptr;
  d.variableValues = t ? t->values : nullptr;
  d.runMode = g.runMode;
  d.logFile = LogHandle();
  d.parameterString = "";
  d.errorTitle = engine::Message(kMsgErrorTitle);
  d.noAccessText = engine::Message(kMsgNoAccess);
  d.silent = Silent() ? 1 : 0;
  d.perUserId = engine::g_header.perUserId ? engine::g_header.perUserId : "";
  d.perUserLinksWritten = 0;
  d.headerFlags2 = engine::g_header.scriptOptions;

  contract::CompactDllCallParams& c = g_builtin;
  c = contract::CompactDllCallParams();
  c.structSize = contract::kCompactDllCallParamsSize;
  c.hwndMain = g.hwndMain;
  c.maxVariables = contract::kVariableSlots;
  c.nameSlotSize = contract::kNameSlotSize;
  c.valueSlotSize = contract::kValueSlotSize;
  // Copied from the extension record, which therefore has to be filled first.
  c.variableNames = d.variableNames;
  c.variableValues = d.variableValues;
  c.runMode = uint8_t(g.runMode);
  c.logFile = d.logFile;
  c.parameterString = "";
  c.messageTable = g.ctx ? g.ctx->messageTable : nullptr;
  // The boot-file built-ins keep their backup bits here; the progress
  // module's show flag lives in its own record.
  c.bootFileBackups = 0;
  engine::RegisterRecordExecutor(engine::kOpCallDll, Executor);
}

contract::DllCallParams& ExtensionParams() { return g_extension; }
contract::CompactDllCallParams& BuiltinParams() { return g_builtin; }
const uint8_t* CurrentCallRecord() { return g_currentRecord; }

// Leaves g_currentRecord alone, so the member sees the record of the enclosing built-in call, or
// null. It also returns -1 when the buffers cannot be allocated, and a member's own -1 looks the
// same. Calling it from a running built-in replaces that one's parameter text.
int32_t CallBuiltin(const char* name, const char* parameterString) {
  BuiltinFunction fn = FindBuiltin(name);
  if (!fn || !Buffers()) return -1;
  engine::ExpandVariables(g_parameters, parameterString ? parameterString : "",
                          kParameterBufferSize);
  return CallBuiltinFunction(fn);
}

}  // namespace calls
}  // namespace kest
