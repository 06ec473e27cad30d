// One file of a version list.
#ifndef EXTRACTOR_DELTA_FILE_RECORD_H_
#define EXTRACTOR_DELTA_FILE_RECORD_H_

#include <stdint.h>

#include "base/pel_string.h"

namespace pel {

struct FileRecord {
  String name;
  // New list: new path + "/" + the folder line. Old list: the absolute folder.
  String folder;
  String relativeFolder;
  uint32_t size = 0;
  uint32_t index = 0;
  uint8_t newFlag = 0;

  // Separators are kept as they are: "//" where the root and a line meet.
  String FullPath() const { return folder + name; }
};

}  // namespace pel

#endif  // EXTRACTOR_DELTA_FILE_RECORD_H_
