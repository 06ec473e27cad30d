// Everything the engine reads from the package: the support entries behind
// the engine entry, the disk-prompt dialog set, the positioning before a
// record-addressed entry, the Abort/Retry wrapper around the stub's
// decompressor, the write callback and the change of volume.
#ifndef ENGINE_KEST_DLL_PACKAGE_ACCESS_H_
#define ENGINE_KEST_DLL_PACKAGE_ACCESS_H_

#include <windows.h>

#include "engine/kest/dll/engine_state.h"

namespace kest {

// Positions the package file at readOffset - volumeBase, or at its end when
// that lies outside the open volume (the next read then fails and the
// decompressor asks DiskPrompt for the volume that holds it).
void SeekPackage();

// Inflates one entry through the stub's InflateEntry. Damaged data brings
// the Abort/Retry message; a Retry starts again at the entry's start, at
// the beginning of the memory block and with the output file emptied.
// After Abort errorCode stays 2 and the run ends at the next check.
void ExtractPackageEntry(int32_t input, int32_t output, uint32_t stored, uint32_t* crcOut);

// Makes a temporary file "QM" + letter in the system's temporary folder and
// inflates entry slot `slot` into it. 0 success; 1 failure (reported).
int32_t ExtractSupportFile(SupportFile* file, char letter, uint32_t slot);

// Reads the disk-prompt dialog set into memory. False on no memory.
bool ReadDiskPromptSet();

// Opens `path` for writing, replacing it; the handle as the decompressor's
// output, or -1.
int32_t CreateOutputFile(const char* path);
void CloseOutputFile(int32_t handle);

void ClosePackageFile();

}  // namespace kest

extern "C" {
uint32_t __stdcall FileWrite(int32_t handle, const void* buffer, uint32_t count);
int32_t __stdcall DiskPrompt(int32_t remaining, int32_t chunk);
}

#endif  // ENGINE_KEST_DLL_PACKAGE_ACCESS_H_
