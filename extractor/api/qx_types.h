// Records and callback types of the extractor's exported interface. The
// notification record crosses the module boundary: its layout is fixed for
// the 32-bit target.
#ifndef EXTRACTOR_API_QX_TYPES_H_
#define EXTRACTOR_API_QX_TYPES_H_

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define QX_STDCALL __stdcall
#define QX_CDECL __cdecl
#else
#define QX_STDCALL
#define QX_CDECL
#endif

extern "C" {

typedef enum QX_NOTIFICATIONTYPE {
  QX_NOTIFY_ENTRY = 0,       // entry information; one per file of a listing
  QX_NOTIFY_STREAM = 1,      // a sub-stream was copied to its work stream
  QX_NOTIFY_TOTAL = 2,       // all group sub-streams are loaded
  QX_NOTIFY_FILE_BEGIN = 3,  // before a file is rebuilt
  QX_NOTIFY_FILE_END = 4,    // after a file is rebuilt
  QX_NOTIFY_PROGRESS = 5,    // a progress tick of the model decoder
} QX_NOTIFICATIONTYPE;

// Zeroed before each notification; fields not set for a type stay 0.
typedef struct QX_NOTIFICATION {
  uint32_t deltaSize;
  uint32_t byteCount;
  uint32_t chunkSize;
  uint32_t fileCount;
  const char* filePath;
  const char* entryPath;
  void* userContext;
  uint32_t spare;
} QX_NOTIFICATION;

// Non-zero to go on, 0 to stop the run.
typedef int32_t(QX_STDCALL* QX_NOTIFYPROC)(QX_NOTIFICATIONTYPE type, QX_NOTIFICATION* info);

// The callbacks of QX_Expand, C calling convention; each may be null.
typedef void(QX_CDECL* QX_POLLPROC)(void* context);
typedef void(QX_CDECL* QX_INFOPROC)(uint32_t total, uint32_t fileCount, uint32_t deltaSize,
                                    const char* text, const char* deltaCopy, void* context);
typedef void(QX_CDECL* QX_STREAMPROC)(uint32_t length, void* context);
typedef void(QX_CDECL* QX_TOTALPROC)(uint32_t total, void* context);
typedef void(QX_CDECL* QX_FILEBEGINPROC)(uint32_t size, uint32_t ticks, char* path,
                                         void* context);
typedef void(QX_CDECL* QX_LISTENTRYPROC)(uint32_t zero, uint32_t one, char* path, void* context);
typedef void(QX_CDECL* QX_TICKPROC)(void* context);
typedef void(QX_CDECL* QX_FILEENDPROC)(uint32_t zero, uint32_t zero2, char* path, void* context);

}  // extern "C"

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(QX_NOTIFICATION) == 32, "QX_NOTIFICATION is 32 bytes");
static_assert(offsetof(QX_NOTIFICATION, byteCount) == 4, "byteCount");
static_assert(offsetof(QX_NOTIFICATION, fileCount) == 12, "fileCount");
static_assert(offsetof(QX_NOTIFICATION, filePath) == 16, "filePath");
static_assert(offsetof(QX_NOTIFICATION, entryPath) == 20, "entryPath");
static_assert(offsetof(QX_NOTIFICATION, userContext) == 24, "userContext");
static_assert(offsetof(QX_NOTIFICATION, spare) == 28, "spare");
#endif

#endif  // EXTRACTOR_API_QX_TYPES_H_
