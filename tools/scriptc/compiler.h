// Compiles the script source form (README.md) to an InstallScript.
#ifndef TOOLS_SCRIPTC_COMPILER_H_
#define TOOLS_SCRIPTC_COMPILER_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "stub/layout/package_manifest.h"

namespace scriptc {

struct CompileInput {
  std::string source;
  std::string fileName;                        // for messages
  std::vector<layout::ManifestEntry> manifest;  // entries named by entry=
};

struct CompileOutput {
  std::vector<uint8_t> script;
  std::vector<layout::Label> labels;  // in source order
};

// Compiles input. On failure returns false and sets error to
// "FILE:LINE: reason".
bool CompileScript(const CompileInput& input, CompileOutput* output, std::string* error);

// The label map text: one "label NAME OFFSET" line per label.
std::string FormatLabelMap(const std::vector<layout::Label>& labels);

}  // namespace scriptc

#endif  // TOOLS_SCRIPTC_COMPILER_H_
