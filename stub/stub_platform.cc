// The decompressor's platform on Windows: the package is read with the
// 16-bit-compatible file calls, memory comes from the process heap, and a
// memoryTarget is bounded by the global memory block it points into.
#include <windows.h>

#include "inflate_core.h"
#include "stub_platform.h"

namespace {

int32_t ReadPackage(int32_t file, void* buffer, uint32_t count) {
  return static_cast<int32_t>(_lread(static_cast<HFILE>(file), buffer, count));
}

void SeekPackage(int32_t file, int32_t offset) {
  _llseek(static_cast<HFILE>(file), offset, FILE_BEGIN);
}

void* Allocate(uint32_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void Release(void* block) { HeapFree(GetProcessHeap(), 0, block); }

}  // namespace

// Callers allocate memory targets with GlobalAlloc (movable and locked, or
// fixed) or from the process heap; the room is what is left of that block
// behind the target.
uint32_t MemoryTargetRoom(const void* target) {
  HGLOBAL block = GlobalHandle(target);
  if (!block) return 0;
  SIZE_T size = GlobalSize(block);
  const uint8_t* base = static_cast<const uint8_t*>(GlobalLock(block));
  if (!base) return 0;
  GlobalUnlock(block);
  const uint8_t* t = static_cast<const uint8_t*>(target);
  if (t < base || t >= base + size) return 0;
  return static_cast<uint32_t>(base + size - t);
}

namespace {

const InflateHost kWindowsHost = {ReadPackage, SeekPackage, Allocate, Release,
                                   MemoryTargetRoom};

}  // namespace

void BindDecompressor(StubContext* context) { SetInflateHost(context, &kWindowsHost); }

extern "C" uint32_t WINAPI StubFileWrite(int32_t handle, const void* buffer, uint32_t count) {
  UINT written = _lwrite(static_cast<HFILE>(handle), static_cast<LPCCH>(buffer), count);
  return written == static_cast<UINT>(HFILE_ERROR) ? 0 : written;
}
