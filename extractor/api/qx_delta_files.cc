// Exports that read or rewrite plain delta files and tidy work folders.
#include <string.h>

#include "api/qx_api.h"
#include "base/deflate_pump.h"
#include "base/exception.h"
#include "base/file_ops.h"
#include "base/stream.h"
#include "run/run_context.h"

using namespace pel;  // NOLINT: the exports below are this file's surface

namespace {

// Opens a plain delta file and moves past its header text.
void SkipHeader(FileStream& in) {
  in.OpenForReading();
  uint32_t length = in.GetU16();
  if (length > in.Length() - in.Tell()) ThrowText("delta stream ends early\n");
  in.Seek(in.Tell() + length);
}

}  // namespace

int32_t QX_STDCALL QX_GetDeltaVersion(const char* path, int32_t* version) {
  try {
    if (!path || !version) return 0;
    FileStream in{String(path)};
    SkipHeader(in);
    int32_t v = static_cast<int32_t>(in.GetU32());
    in.Close();
    *version = v;
    return 1;
  } catch (...) {
    return 0;
  }
}

int QX_CDECL GetHeaderString(const char* path, char* out) {
  try {
    if (!path || !*path || !out) return 0;
    FileStream in{String(path)};
    in.OpenForReading();
    int16_t length = static_cast<int16_t>(in.GetU16());
    // The caller's buffer is QX_HEADER_STRING_CAPACITY bytes: a longer (or a
    // negative) length is refused before anything is written.
    if (length < 0 || length >= QX_HEADER_STRING_CAPACITY) return 0;
    char text[QX_HEADER_STRING_CAPACITY];
    in.ReadExact(text, static_cast<uint32_t>(length));
    in.Close();
    memcpy(out, text, static_cast<size_t>(length));
    out[length] = 0;
    return 1;
  } catch (...) {
    return 0;
  }
}

int QX_CDECL SetHeaderString(const char* path, const char* text) {
  String work;
  try {
    if (!path || !*path || !text) return 0;
    size_t n = strlen(text);
    if (n + 1 > 0xFFFF) return 0;
    String target(path);
    work = target + "n";
    FileStream in(target);
    SkipHeader(in);
    SpillStream out(work);
    out.OpenForWriting(in.Length());
    out.PutU16(static_cast<uint16_t>(n + 1));
    out.Write(text, static_cast<uint32_t>(n + 1));
    uint32_t rest = in.Length() - in.Tell();
    if (out.CopyFrom(in, rest) != rest) ThrowText("delta stream ends early\n");
    in.Close();
    // Flushed so that the new file exists even when its data fit the window.
    out.Flush();
    out.Close();
    if (!DeleteFilePath(target) || !MoveFilePath(work, target)) throw Exception(kResultFileFailure);
    return 1;
  } catch (...) {
    if (!work.Empty()) DeleteFilePath(work);
    return 0;
  }
}

int32_t QX_CDECL IsQXDFromFile(const char* path) {
  try {
    if (!path) return 0;
    FileStream in{String(path)};
    in.OpenForReading();
    uint32_t skip = in.GetByte();
    // Skipped through a buffer of 128 bytes, as many times as it takes.
    uint8_t buffer[128];
    while (skip) {
      uint32_t k = skip < sizeof buffer ? skip : static_cast<uint32_t>(sizeof buffer);
      in.ReadExact(buffer, k);
      skip -= k;
    }
    uint32_t word = in.GetU32();
    in.Close();
    return word == 0 ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int32_t QX_CDECL integGetZippedSize(const char* path) {
  try {
    if (!path) return -1;
    String source(path);
    FileStream in(source);
    in.OpenForReading();
    SpillStream out(source + ".out");
    uint32_t size = in.Length();
    out.OpenForWriting(size);
    DeflatePump(in, size, out, 128000);
    uint32_t compressed = out.Length();
    in.Close();
    out.Close();
    return static_cast<int32_t>(compressed);
  } catch (...) {
    return -1;
  }
}

int QX_CDECL CleanTempDirectory(const char* path) {
  try {
    return path && ClearFolderFiles(String(path), true) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

void QX_CDECL SetTerminationFlag(int32_t flag) {
  // Kept for callers; no run reads it.
  if (CallbackBlock* cb = CurrentCallbacks()) cb->terminationFlag = flag;
}
