// A compiled dialog set back in the source form; pictures are written as
// BMP or WMF files (or .pic, the stored bytes, when a picture's head does
// not follow from its file) into pictureDir.
#ifndef TOOLS_DIALOGC_DUMPER_H_
#define TOOLS_DIALOGC_DUMPER_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace dialogc {

// The source of `bytes`; compiling it gives the same bytes. A set that is
// not in the compiler's own layout is written as raw lines.
bool DumpDialogSet(const std::vector<uint8_t>& bytes, int languages, const std::string& pictureDir,
                   const std::string& pictureStem, std::string* source, std::string* error);

}  // namespace dialogc

#endif  // TOOLS_DIALOGC_DUMPER_H_
