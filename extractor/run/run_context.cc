/*
 * Keeps one process-wide context, the run's parameters plus its callback block, and creates and
 * frees the two as a pair. CreateRunContext has to succeed before RequireRunContext or
 * MakeWorkPath is called, as both throw without a context; PollRun and BufferSizeParam do without
 * one.
 */
#include "run/run_context.h"

#include <string.h>

#include <new>

#include "base/exception.h"
#include "base/file_ops.h"
#include "base/fsys.h"

namespace pel {

namespace {

RunContext* g_context = nullptr;

CallbackBlock Template() {
  // Evaluated on the first call only, so contexts created later in the process carry the same
  // start second.
  static const uint32_t startSeconds = fsys::TickCount() / 1000;
  CallbackBlock block;
  memset(&block, 0, sizeof block);
  block.unused2 = 1;
  block.startSeconds = startSeconds;
  block.peModelFlag = 1;
  return block;
}

}  // namespace

bool CreateRunContext() {
  if (g_context) return true;
  RunContext* context = new (std::nothrow) RunContext;
  if (!context) return false;
  context->callbacks = new (std::nothrow) CallbackBlock(Template());
  if (!context->callbacks) {
    delete context;
    return false;
  }
  // Published only after both allocations succeeded, so code that finds a context also finds its
  // callback block.
  g_context = context;
  return true;
}

void ReleaseRunContext() {
  if (!g_context) return;
  delete g_context->callbacks;
  delete g_context;
  g_context = nullptr;
}

RunContext* CurrentRunContext() { return g_context; }

CallbackBlock* CurrentCallbacks() { return g_context ? g_context->callbacks : nullptr; }

RunContext& RequireRunContext() {
  if (!g_context) ThrowText("no run context\n");
  return *g_context;
}

// One context serves every thread; nothing is kept per thread.
void BeginThreadUse() {}
void EndThreadUse() {}

void PollRun() {
  CallbackBlock* block = CurrentCallbacks();
  if (block && block->pollCallback) block->pollCallback(block->callbackContext);
}

uint32_t BufferSizeParam() {
  const uint32_t kDefault = 10000;
  if (!g_context) return kDefault;
  int32_t index = g_context->store.Find("buffSize");
  const void* v = g_context->store.Get(index);
  const ParamKind* k = g_context->store.KindOf(index);
  if (!v || !k || !k->IsInteger()) return kDefault;
  // 1 and 16777216 pass; 0, -5 and 16777217 give 10000.
  int32_t b = *static_cast<const int32_t*>(v);
  // A window needs room; a huge one would only exhaust memory.
  if (b < 1 || b > (1 << 24)) return kDefault;
  return static_cast<uint32_t>(b);
}

String MakeWorkPath(const String& suffix) {
  ParamHandle temp(RequireRunContext().store, "tempPath");
  // With tempPath "C:/t", thread 12 and suffix "Attrib" the result is "C:/t\pe12/Attrib"; the id
  // keeps threads out of each other's folder.
  String folder = temp.GetText() + "\\pe" + String::FromInt(static_cast<int32_t>(fsys::ThreadId())) + "/";
  MakeDirs(folder);
  return folder + suffix;
}

}  // namespace pel
