// QX_Expand and its notification wrappers.
#include <string.h>

#include <memory>
#include <new>

#include "api/qx_api.h"
#include "base/exception.h"
#include "base/file_ops.h"
#include "cab/cabinet_step.h"
#include "delta/delta_format.h"
#include "delta/path_check.h"
#include "delta/expander.h"
#include "run/run_context.h"

namespace pel {

namespace {

CallbackBlock& Block() { return *RequireRunContext().callbacks; }

// Calls the notification callback; a 0 answer stops the run with code 2.
void Notify(QX_NOTIFICATIONTYPE type, QX_NOTIFICATION* n) {
  CallbackBlock& cb = Block();
  n->userContext = cb.callbackContext;
  // The exception unwinds through ExpandRun, which clears the work folder, up to the export:
  // QX_ZExpand returns its code, QX_DExpand just 0. Without a callback the run goes on.
  if (cb.notifyCallback && cb.notifyCallback(type, n) == 0) throw Exception(kResultUserAborted);
}

// Like the other wrappers here, turns one expander callback into a notification record. The
// context argument goes unused because Notify takes it from the callback block. OnListEntry sends
// the same type, but leaves the sizes and the count at 0.
void QX_CDECL OnInfo(uint32_t total, uint32_t fileCount, uint32_t deltaSize, const char*,
                     const char*, void*) {
  QX_NOTIFICATION n = {};
  n.deltaSize = deltaSize;
  n.byteCount = total;
  n.fileCount = fileCount;
  n.entryPath = "";
  Notify(QX_NOTIFY_ENTRY, &n);
}

void QX_CDECL OnStream(uint32_t length, void*) {
  QX_NOTIFICATION n = {};
  n.chunkSize = length;
  Notify(QX_NOTIFY_STREAM, &n);
}

void QX_CDECL OnTotal(uint32_t total, void*) {
  QX_NOTIFICATION n = {};
  n.byteCount = total;
  Notify(QX_NOTIFY_TOTAL, &n);
}

void QX_CDECL OnFileBegin(uint32_t size, uint32_t ticks, char* path, void*) {
  // A kind without ticks cannot report progress; taken as damage, not divided.
  if (ticks == 0) ThrowText("file action without progress ticks\n");
  // Kept for OnTick, which receives no size of its own. The division drops the remainder: 1000
  // bytes in 3 ticks report 333 each, 999 in all.
  Block().tickSize = size / ticks;
  QX_NOTIFICATION n = {};
  n.byteCount = size;
  n.filePath = NormalizeSeparators(path);
  Notify(QX_NOTIFY_FILE_BEGIN, &n);
}

void QX_CDECL OnListEntry(uint32_t, uint32_t, char* path, void*) {
  QX_NOTIFICATION n = {};
  n.entryPath = path;
  Notify(QX_NOTIFY_ENTRY, &n);
}

void QX_CDECL OnTick(void*) {
  QX_NOTIFICATION n = {};
  n.chunkSize = Block().tickSize;
  Notify(QX_NOTIFY_PROGRESS, &n);
}

void QX_CDECL OnFileEnd(uint32_t, uint32_t, char* path, void*) {
  QX_NOTIFICATION n = {};
  n.filePath = NormalizeSeparators(path);
  Notify(QX_NOTIFY_FILE_END, &n);
}

// Turns a null path into an empty one, so String is not built from a null pointer.
String Text(const char* s) { return String(s ? s : ""); }

}  // namespace

// One expander over one work directory; the directory is removed after the
// run, whether it ended normally or by any failure.
bool ExpandRun(const char* oldPath, const char* newPath, const char* deltaPath,
               const char* tempPath, QX_POLLPROC poll, QX_INFOPROC info, QX_STREAMPROC stream,
               QX_TOTALPROC total, QX_FILEBEGINPROC fileBegin, QX_LISTENTRYPROC listEntry,
               QX_TICKPROC tick, QX_FILEENDPROC fileEnd, void* context, int32_t mode) {
  // QX_ZExpand and QX_DExpand arrive with a context already prepared. A direct QX_Expand call may
  // not, and then gets a new one with default parameters.
  if (!CurrentRunContext()) {
    if (!CreateRunContext()) throw std::bad_alloc();
    SetDefaultParams(CurrentRunContext()->store);
  }
  BeginThreadUse();
  RunContext& run = *CurrentRunContext();
  // A null or empty path leaves the stored parameter as it is.
  if (tempPath && *tempPath) ParamHandle(run.store, "tempPath").SetText(tempPath);
  CallbackBlock& cb = *run.callbacks;
  cb.runActive = 1;
  cb.pollCallback = poll;
  cb.infoCallback = info;
  cb.streamCallback = stream;
  cb.totalCallback = total;
  cb.fileBeginCallback = fileBegin;
  cb.listEntryCallback = listEntry;
  cb.progressTick = tick;
  cb.fileEndCallback = fileEnd;
  cb.callbackContext = context;
  String work = MakeWorkPath(String());
  // Stays true for a listing, which reports failure only by throwing.
  bool result = true;
  try {
    // Owned inside the try block, so the expander is destroyed before ClearFolderFiles runs on
    // either path. Windows normally refuses to delete a file that is still held open.
    std::unique_ptr<Expander> expander(
        new Expander(Text(oldPath), Text(newPath), Text(deltaPath), String()));
    if (mode != 0)
      result = expander->ExpandDelta();
    else
      expander->ListDelta();
    EndThreadUse();
  } catch (...) {
    EndThreadUse();
    ClearFolderFiles(work, true);
    throw;
  }
  ClearFolderFiles(work, true);
  return result;
}

// Owns the text that RefusedNameText hands out, so that pointer must not be kept past the next
// QX_ZExpand call.
String g_refusedNameText;

const char* RefusedNameText() { return g_refusedNameText.c_str(); }

// An exception that carries the success code is reported as "not a package", so a failed run
// cannot come back as 0.
int32_t CodeOf(const Exception& e) {
  int32_t code = e.ResultCode();
  return code == kResultSuccess ? kResultNotPackage : code;
}

}  // namespace pel

using namespace pel;  // NOLINT: the exports below are this file's surface

int QX_CDECL QX_Expand(const char* oldPath, const char* newPath, const char* deltaPath,
                       const char* tempPath, QX_POLLPROC poll, QX_INFOPROC info,
                       QX_STREAMPROC stream, QX_TOTALPROC total, QX_FILEBEGINPROC fileBegin,
                       QX_LISTENTRYPROC listEntry, QX_TICKPROC tick, QX_FILEENDPROC fileEnd,
                       void* context, int32_t mode) {
  try {
    return ExpandRun(oldPath, newPath, deltaPath, tempPath, poll, info, stream, total, fileBegin,
                     listEntry, tick, fileEnd, context, mode)
               ? 1
               : 0;
  } catch (...) {
    return 0;
  }
}

int32_t QX_STDCALL QX_ZExpand(const char* packagePath, const char* newPath, const char* tempPath,
                              int32_t mode, QX_NOTIFYPROC callback, void* context) {
  // Emptied before anything can fail, or PelExtract would show the refused name of an earlier run
  // for a different failure.
  g_refusedNameText = String();
  try {
    if (!CreateRunContext()) return kResultNotPackage;
    RunContext& run = *CurrentRunContext();
    SetDefaultParams(run.store);
    // Both must be set before ExpandRun, which fills in the other callbacks but not
    // notifyCallback; the wrappers reach the caller only through it.
    run.callbacks->callbackContext = context;
    run.callbacks->notifyCallback = callback;
    ExpandRun("", newPath, packagePath, tempPath, nullptr, OnInfo, OnStream, OnTotal,
              OnFileBegin, OnListEntry, OnTick, OnFileEnd, context, mode);
    ReleaseRunContext();
    return kResultSuccess;
  } catch (const RefusedName& e) {
    // Copied because the exception object ends with this handler. The handler stands before the
    // one for Exception, which would otherwise catch this type too and lose the text.
    g_refusedNameText = e.Message();
    return CodeOf(e);
  } catch (const Exception& e) {
    return CodeOf(e);
  } catch (...) {
    // Failures of other types, such as std::bad_alloc, carry no result code and share this one.
    return kResultNotPackage;
  }
}

int32_t QX_STDCALL QX_DExpand(const char* deltaPath, const char* oldPath, const char* newPath,
                              const char* tempPath, int32_t mode, QX_NOTIFYPROC callback,
                              void* context) {
  try {
    if (!CreateRunContext()) return 0;
    // A missing "buffSize" shows that the store has no defaults yet. Parameters already present in
    // an existing context are kept, whereas QX_ZExpand sets the defaults on each run.
    if (CurrentRunContext()->store.Find("buffSize") < 0) SetDefaultParams(CurrentRunContext()->store);
    CurrentRunContext()->callbacks->callbackContext = context;
    CurrentRunContext()->callbacks->notifyCallback = callback;
    // The path order changes here: this export takes the delta first, ExpandRun takes the old path
    // first and the delta third. The context is not released afterwards, so a later call can use
    // it again.
    ExpandRun(oldPath, newPath, deltaPath, tempPath, nullptr, OnInfo, OnStream, OnTotal,
              OnFileBegin, OnListEntry, OnTick, OnFileEnd, context, mode);
    return 1;
  } catch (...) {
    return 0;
  }
}

int QX_CDECL QX_IsPelsaCab(const char* path) {
  try {
    return path && IsPackageFile(String(path)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Same test under the stdcall convention; null and failures give 0 here too.
int32_t QX_STDCALL QX_ZIsPelsaCab(const char* path) { return QX_IsPelsaCab(path); }

int32_t QX_STDCALL GetDllVersion() { return static_cast<int32_t>(delta::kDeltaVersion); }
