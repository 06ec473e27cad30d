/*
 * Reads one little-endian record into an InstallRecord in a single forward pass: fixed fields
 * first, then NUL-terminated texts. The texts are pointers into the input, so those bytes must
 * outlive the record. After a false return the output may be partly filled and must not be used.
 */
#include "engine/kest/install/install_record.h"

namespace kest {
namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The text at *p, moving *p behind its NUL; null when none lies before end.
const char* TakeString(const uint8_t** p, const uint8_t* end) {
  const uint8_t* q = *p;
  while (q < end && *q) ++q;
  // Without a NUL before end, *p stays where it was and the decoder rejects the whole record.
  if (q >= end) return nullptr;
  const char* text = reinterpret_cast<const char*>(*p);
  *p = q + 1;
  return text;
}

}  // namespace

bool DecodeInstallRecord(const uint8_t* p, const uint8_t* end, int languages, int chosen,
                         InstallRecord* out) {
  if (p >= end || (*p != kOpcodePackageFile && *p != kOpcodeLocalFile)) return false;
  if (languages < 1 || chosen < 0 || chosen >= languages) return false;
  if (end - p < int32_t(kInstallRecordFixedSize)) return false;
  out->opcode = p[0];
  out->flags = U16(p + 1);
  out->dataStart = U32(p + 3);
  out->dataEnd = U32(p + 7);
  out->fileDate = U16(p + 11);
  out->fileTime = U16(p + 13);
  out->fileSize = U32(p + 15);
  out->versionMS = U32(p + 19);
  out->versionLS = U32(p + 23);
  out->versionOS = U32(p + 27);
  out->versionType = U32(p + 31);
  out->versionSubtype = U32(p + 35);
  out->dataCrc = U32(p + 39);
  const uint8_t* q = p + kInstallRecordFixedSize;
  if (!(out->destination = TakeString(&q, end))) return false;
  out->description = nullptr;
  // Texts behind the chosen one are still walked, because patchSource starts only after the last
  // language.
  for (int i = 0; i < languages; ++i) {
    const char* text = TakeString(&q, end);
    if (!text) return false;
    if (i == chosen) out->description = text;
  }
  if (!(out->patchSource = TakeString(&q, end))) return false;
  out->source = "";
  if (out->opcode == kOpcodeLocalFile && !(out->source = TakeString(&q, end))) return false;
  // Counts the NULs too: with one language and empty texts, opcode 0x00 gives 43 + 3 = 46.
  out->length = uint32_t(q - p);
  return true;
}

}  // namespace kest
