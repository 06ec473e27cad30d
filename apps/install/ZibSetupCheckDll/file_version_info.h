// One file's version resource, read through the system's version service.
#ifndef ZIBSETUPCHECKDLL_FILE_VERSION_INFO_H_
#define ZIBSETUPCHECKDLL_FILE_VERSION_INFO_H_

#include <windows.h>

#include "apps/install/ZibSetupCheckDll/dll_version_list.h"

namespace zibcheck {

class FileVersionInfo {
 public:
  FileVersionInfo() = default;
  FileVersionInfo(const FileVersionInfo&) = delete;
  FileVersionInfo& operator=(const FileVersionInfo&) = delete;
  virtual ~FileVersionInfo();

  // Reads the version resource of `path` (a bare name is found by the
  // system's search for modules). Returns 0, or the Windows error of the
  // failing step (ERROR_RESOURCE_DATA_NOT_FOUND for a block without fixed
  // information or with the wrong signature).
  DWORD Create(const char* path);

  // Major, minor, build, revision of the file version.
  FileVersion fileVersion() const;

  DWORD fixed[13] = {};  // the fixed information, word by word
  WORD language = 0;     // first translation; unset without a table
  WORD codePage = 1252;

 private:
  void* block_ = nullptr;
};

}  // namespace zibcheck

#endif  // ZIBSETUPCHECKDLL_FILE_VERSION_INFO_H_
