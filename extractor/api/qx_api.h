// The exported interface of PelExtract.dll. Every export catches everything:
// no exception leaves the module.
#ifndef EXTRACTOR_API_QX_API_H_
#define EXTRACTOR_API_QX_API_H_

#include <stdint.h>

#include "api/qx_types.h"

// Longest header text GetHeaderString hands out; its buffer holds this and the NUL.
#define QX_HEADER_STRING_CAPACITY 256

extern "C" {

// Expands (mode != 0) or lists (mode 0) a delta; true after an expansion,
// false when it failed (the work directory is removed either way).
int QX_CDECL QX_Expand(const char* oldPath, const char* newPath, const char* deltaPath,
                       const char* tempPath, QX_POLLPROC poll, QX_INFOPROC info,
                       QX_STREAMPROC stream, QX_TOTALPROC total, QX_FILEBEGINPROC fileBegin,
                       QX_LISTENTRYPROC listEntry, QX_TICKPROC tick, QX_FILEENDPROC fileEnd,
                       void* context, int32_t mode);
// One run from a client package: 0, or the result code (2 stopped by the
// callback, 3 not a package or no code of its own, 4 missing, 5 file failure).
int32_t QX_STDCALL QX_ZExpand(const char* packagePath, const char* newPath, const char* tempPath,
                              int32_t mode, QX_NOTIFYPROC callback, void* context);
// As QX_Expand with notifications, in the existing run context (made when
// there is none); 1 after the run, 0 when it failed.
int32_t QX_STDCALL QX_DExpand(const char* deltaPath, const char* oldPath, const char* newPath,
                              const char* tempPath, int32_t mode, QX_NOTIFYPROC callback,
                              void* context);
int QX_CDECL QX_IsPelsaCab(const char* path);
int32_t QX_STDCALL QX_ZIsPelsaCab(const char* path);
// 1 with the version of a plain delta file stored, 0 (output untouched) on failure.
int32_t QX_STDCALL QX_GetDeltaVersion(const char* path, int32_t* version);
// The header text of a plain delta file; `out` holds QX_HEADER_STRING_CAPACITY
// bytes. False, with nothing written, for a longer or unreadable header.
int QX_CDECL GetHeaderString(const char* path, char* out);
int QX_CDECL SetHeaderString(const char* path, const char* text);
int32_t QX_CDECL IsQXDFromFile(const char* path);
// Compressed size of the file at level 9 (the copy stays as "<path>.out"); -1 on failure.
int32_t QX_CDECL integGetZippedSize(const char* path);
int QX_CDECL CleanTempDirectory(const char* path);
void QX_CDECL SetTerminationFlag(int32_t flag);

// The script's entry and the plain export behind it.
int32_t QX_STDCALL PelExtract(const char* packagePath, const char* destination, uint32_t count,
                              uint32_t reserved);
int32_t QX_STDCALL KstPelExtract(void* dllCallParams);

}  // extern "C"

// The highest delta-stream version this extractor expands (101). Exported
// under its C++ name, which carries its signature.
int32_t QX_STDCALL GetDllVersion();

namespace pel {
// The text of the last QX_ZExpand refused for a file name it would not
// write (which name, and why); empty when the last run was not.
const char* RefusedNameText();
}  // namespace pel

#endif  // EXTRACTOR_API_QX_API_H_
