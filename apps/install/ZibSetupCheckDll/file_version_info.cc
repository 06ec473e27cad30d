/*
 * Loads a file's version resource into a heap block and copies out the fixed information and the
 * first translation pair. Create has to return 0 before fileVersion means anything, because that
 * method only unpacks words that Create left in fixed. The object owns the block until the next
 * Create or the destructor frees it.
 */
#include "apps/install/ZibSetupCheckDll/file_version_info.h"

namespace zibcheck {
namespace {

constexpr DWORD kFixedSignature = 0xFEEF04BD;
static_assert(sizeof(VS_FIXEDFILEINFO) == 13 * sizeof(DWORD), "fixed information is 13 words");

}  // namespace

FileVersionInfo::~FileVersionInfo() {
  if (block_ != nullptr) HeapFree(GetProcessHeap(), 0, block_);
}

DWORD FileVersionInfo::Create(const char* path) {
  codePage = 1252;
  for (DWORD& w : fixed) w = 0;
  if (block_ != nullptr) {
    HeapFree(GetProcessHeap(), 0, block_);
    block_ = nullptr;
  }
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0) {
    // The last error can be 0 here; the fallback code keeps the failure from reading as success.
    DWORD e = GetLastError();
    return e != 0 ? e : ERROR_RESOURCE_TYPE_NOT_FOUND;
  }
  block_ = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
  if (block_ == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  if (!GetFileVersionInfoA(path, 0, size, block_)) {
    DWORD e = GetLastError();
    return e != 0 ? e : ERROR_RESOURCE_DATA_NOT_FOUND;
  }
  void* root = nullptr;
  UINT rootLen = 0;
  if (!VerQueryValueA(block_, "\\", &root, &rootLen) || root == nullptr ||
      rootLen < sizeof(fixed)) {
    return ERROR_RESOURCE_DATA_NOT_FOUND;
  }
  CopyMemory(fixed, root, sizeof(fixed));
  void* trans = nullptr;
  UINT transLen = 0;
  if (VerQueryValueA(block_, "\\VarFileInfo\\Translation", &trans, &transLen) && trans != nullptr &&
      transLen >= 4) {
    const WORD* words = static_cast<const WORD*>(trans);
    language = words[0];
    codePage = words[1];
  }
  // The signature is tested last, so fixed and the translation are already filled in when this
  // returns an error.
  return fixed[0] == kFixedSignature ? 0 : ERROR_RESOURCE_DATA_NOT_FOUND;
}

// For example, a fixed[2] of 0x00050052 gives major 5 and minor 82.
FileVersion FileVersionInfo::fileVersion() const {
  // fixed[2] and fixed[3] are the most and least significant file version words.
  return FileVersion{{HIWORD(fixed[2]), LOWORD(fixed[2]), HIWORD(fixed[3]), LOWORD(fixed[3])}};
}

}  // namespace zibcheck
