// The source form of a dialog set (README.md) into the model, with every
// check the engine relies on made at compile time.
#ifndef TOOLS_DIALOGC_COMPILER_H_
#define TOOLS_DIALOGC_COMPILER_H_

#include <string>
#include <vector>

#include "tools/dialogc/dialog_model.h"

namespace dialogc {

// Compiles `text` (read from `fileName`; picture files are relative to
// `baseDir`). False with "FILE:LINE: reason" in *error.
bool CompileDialogSource(const std::string& text, const std::string& fileName,
                         const std::string& baseDir, DialogSet* out, std::string* error);

// The event-script lines (between `events` and `endevents`) into bytes,
// the end opcode appended. False with "LINE: reason" relative to the
// first line.
bool CompileEventLines(const std::vector<std::string>& lines, int languages,
                       std::vector<uint8_t>* out, std::string* error);

// A picture file (BMP, WMF, or .pic: a stored picture as it stands) as a
// stored DialogPicture; `centred` sets the own-size flag.
bool LoadPictureFile(const std::string& path, bool centred, std::vector<uint8_t>* out,
                     std::string* error);

}  // namespace dialogc

#endif  // TOOLS_DIALOGC_COMPILER_H_
