/*
 * Converts between package offsets and volume numbers, and builds the path of a volume's file.
 * VolumeNumber and VolumeBase use the same diskOffsetAdjust, so they agree on where a volume
 * starts.
 */
#include "engine/kest/logic/volume_table.h"

namespace kest {

int32_t VolumeNumber(int32_t readOffset, int32_t diskSize, int32_t diskOffsetAdjust) {
  if (diskSize <= 0) return 1;
  // With diskSize 1000 and diskOffsetAdjust 200, readOffset 800 gives position 1000 and so volume
  // 2, and VolumeBase gives 800 back for volume 2.
  int64_t pos = int64_t(readOffset) + diskOffsetAdjust;
  int64_t n = pos / diskSize + 1;
  if (n < 1) n = 1;  // an offset before the package is never a volume 0
  if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
  return int32_t(n);
}

int32_t VolumeBase(int32_t n, int32_t diskSize, int32_t diskOffsetAdjust) {
  if (n <= 1 || diskSize <= 0) return 0;
  return int32_t(int64_t(n - 1) * diskSize - diskOffsetAdjust);
}

bool VolumeFileName(int32_t n, const char* packagePath, const char* instDir,
                    contract::BoundedString<kPathSize>* out) {
  out->Clear();
  if (!packagePath || !*packagePath) return false;
  if (n <= 1) return out->Assign(packagePath);
  const char* name = packagePath;
  for (const char* q = packagePath; *q; ++q)
    if (*q == '\\' || *q == '/' || *q == ':') name = q + 1;
  uint32_t len = contract::BoundedLength(name, kPathSize);
  if (len < 3) return false;
  bool ok = out->Append(instDir ? instDir : "");
  if (!out->empty() && out->c_str()[out->length() - 1] != '\\') ok = out->AppendChar('\\') && ok;
  // For "setup.exe" and n 2 this leaves "setup.", and the next two steps make it "setup.W02".
  ok = out->AppendN(name, len - 3) && ok;
  ok = out->AppendChar('W') && ok;
  ok = out->AppendSigned(n, 2) && ok;
  return ok;
}

}  // namespace kest
