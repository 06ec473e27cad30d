// The records with which the engine calls an export of an extension DLL
// (DllCallParams) or one of its own built-in functions (CompactDllCallParams).
// Both are 32-bit layouts; they hold only on the i686 target,
// where every pointer is 4 bytes. On a 64-bit host the same fields exist with
// wider pointers, so portable code and its tests can use them unchanged.
#ifndef ENGINE_CONTRACT_DLL_CALL_PARAMS_H_
#define ENGINE_CONTRACT_DLL_CALL_PARAMS_H_

#include <stddef.h>
#include <stdint.h>

namespace contract {

// Run modes of the engine, as the callee sees them in `runMode`.
enum RunMode : uint32_t {
  kRunNormal = 0,
  kRunTest = 1,  // make no change to the system
  kRunManual = 2,
  kRunExtract = 3,
  kRunExtractAll = 4,
};

// Handed by address to an extension DLL export loaded by the first attempt.
// The callee may keep no pointer from it beyond its call.
struct DllCallParams {
  uint32_t structSize;           // 72
  void* hwndMain;                // owner of the callee's message boxes
  uint32_t maxVariables;         // 525
  uint32_t nameSlotSize;         // 17
  uint32_t valueSlotSize;        // 256
  uint32_t variableCount;        // slots in use; the engine takes back the low 16 bits
  char* variableNames;           // name slot 0
  char* variableValues;          // value slot 0
  uint32_t runMode;              // RunMode
  void* logFile;                 // open install log, (void*)-1 when none
  const char* parameterString;   // the expanded ParameterString
  const char* errorTitle;        // message "Error"
  const char* noAccessText;      // message on missing access rights
  uint32_t silent;               // nonzero: show no message
  uint32_t logPaused;            // 1: write nothing to logFile
  const char* perUserId;         // per-user identifier, "" when none
  uint32_t perUserLinksWritten;  // set to 1 by a callee that wrote per-user links
  uint32_t headerFlags2;         // the script header's options
};

// Handed by address to the built-in functions, to a DLL loaded by the second
// attempt, to dialog event actions and to the external progress module.
struct CompactDllCallParams {
  uint16_t structSize;  // 56
  uint16_t reserved1;
  void* hwndMain;
  uint16_t maxVariables;
  uint16_t nameSlotSize;
  uint16_t valueSlotSize;
  uint16_t variableCount;
  char* variableNames;
  char* variableValues;
  uint8_t runMode;
  uint8_t reserved2[3];
  void* logFile;
  const char* parameterString;
  const char* const* messageTable;  // the 54 message texts of the chosen language
  uint16_t bootFileBackups;         // 1 AUTOEXEC.BAT, 2 CONFIG.SYS, 4 SYSTEM.INI
  uint16_t reserved3;
  void* hInstance;       // the stub's module; set for the progress module only
  void* wizardPicture;   // set by f31 only
  uint32_t wizardValue;  // set by f31 only
};

constexpr uint32_t kDllCallParamsSize = 72;
constexpr uint32_t kCompactDllCallParamsSize = 56;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DllCallParams) == kDllCallParamsSize, "DllCallParams is 72 bytes");
static_assert(offsetof(DllCallParams, maxVariables) == 8, "layout");
static_assert(offsetof(DllCallParams, variableCount) == 20, "layout");
static_assert(offsetof(DllCallParams, variableNames) == 24, "layout");
static_assert(offsetof(DllCallParams, variableValues) == 28, "layout");
static_assert(offsetof(DllCallParams, runMode) == 32, "layout");
static_assert(offsetof(DllCallParams, logFile) == 36, "layout");
static_assert(offsetof(DllCallParams, parameterString) == 40, "layout");
static_assert(offsetof(DllCallParams, silent) == 52, "layout");
static_assert(offsetof(DllCallParams, logPaused) == 56, "layout");
static_assert(offsetof(DllCallParams, perUserLinksWritten) == 64, "layout");
static_assert(offsetof(DllCallParams, headerFlags2) == 68, "layout");

static_assert(sizeof(CompactDllCallParams) == kCompactDllCallParamsSize,
              "CompactDllCallParams is 56 bytes");
static_assert(offsetof(CompactDllCallParams, hwndMain) == 4, "layout");
static_assert(offsetof(CompactDllCallParams, maxVariables) == 8, "layout");
static_assert(offsetof(CompactDllCallParams, variableCount) == 14, "layout");
static_assert(offsetof(CompactDllCallParams, variableNames) == 16, "layout");
static_assert(offsetof(CompactDllCallParams, variableValues) == 20, "layout");
static_assert(offsetof(CompactDllCallParams, runMode) == 24, "layout");
static_assert(offsetof(CompactDllCallParams, logFile) == 28, "layout");
static_assert(offsetof(CompactDllCallParams, parameterString) == 32, "layout");
static_assert(offsetof(CompactDllCallParams, messageTable) == 36, "layout");
static_assert(offsetof(CompactDllCallParams, bootFileBackups) == 40, "layout");
static_assert(offsetof(CompactDllCallParams, hInstance) == 44, "layout");
static_assert(offsetof(CompactDllCallParams, wizardPicture) == 48, "layout");
static_assert(offsetof(CompactDllCallParams, wizardValue) == 52, "layout");
#endif

}  // namespace contract

#endif  // ENGINE_CONTRACT_DLL_CALL_PARAMS_H_
