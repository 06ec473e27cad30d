// The one context of a run: its parameters and its callback block.
#ifndef EXTRACTOR_RUN_RUN_CONTEXT_H_
#define EXTRACTOR_RUN_RUN_CONTEXT_H_

#include <stddef.h>
#include <stdint.h>

#include "api/qx_types.h"
#include "base/pel_string.h"
#include "run/param_store.h"

namespace pel {

class Stream;

// The stream group of the file in progress and a word reset per file.
struct GroupBlock {
  Stream** group;
  uint32_t word;
};

// Thirty fields of 32 bits on the target, in this order.
struct CallbackBlock {
  uint32_t unused1;
  uint32_t unused2;  // holds 1
  uint32_t unused3;
  uint32_t unused4;
  void* reportFile;  // a FILE* that report lines also go to; never opened here
  uint32_t unused6;
  uint32_t unused7;
  uint32_t unused8;
  uint32_t startSeconds;
  QX_POLLPROC pollCallback;
  uint32_t runActive;
  QX_INFOPROC infoCallback;
  QX_STREAMPROC streamCallback;
  QX_TOTALPROC totalCallback;
  uint32_t unused15;
  QX_FILEBEGINPROC fileBeginCallback;
  QX_LISTENTRYPROC listEntryCallback;
  QX_FILEENDPROC fileEndCallback;
  QX_TICKPROC progressTick;
  void* callbackContext;
  uint32_t unused21;
  uint32_t unused22;
  uint32_t machineIs386;
  int32_t terminationFlag;
  uint32_t peModelFlag;  // starts at 1
  GroupBlock* currentGroup;
  const uint32_t* fileLengths;
  QX_NOTIFYPROC notifyCallback;
  uint32_t tickSize;
  const char* cabinetTarget;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(CallbackBlock) == 120, "thirty 32-bit fields");
static_assert(offsetof(CallbackBlock, pollCallback) == 36, "field 10");
static_assert(offsetof(CallbackBlock, callbackContext) == 76, "field 20");
static_assert(offsetof(CallbackBlock, cabinetTarget) == 116, "field 30");
#endif

struct RunContext {
  ParamStore store;
  CallbackBlock* callbacks;
};

// Creates the context when there is none (false when memory ran out).
bool CreateRunContext();
void ReleaseRunContext();
// The global context, whatever the calling thread; null outside a run.
RunContext* CurrentRunContext();
CallbackBlock* CurrentCallbacks();
// The context or a failure when there is none.
RunContext& RequireRunContext();
void BeginThreadUse();
void EndThreadUse();

// Calls the poll callback when a run set one.
void PollRun();
// "buffSize" of the run, or its default outside one.
uint32_t BufferSizeParam();
// "tempPath" + "\pe" + thread id + "/" + suffix; creates the folder.
String MakeWorkPath(const String& suffix);

}  // namespace pel

#endif  // EXTRACTOR_RUN_RUN_CONTEXT_H_
