// Prints a compiled InstallScript in the source form that the compiler
// reads, so that compiling the dump gives the same bytes.
#ifndef TOOLS_SCRIPTC_DUMPER_H_
#define TOOLS_SCRIPTC_DUMPER_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "stub/layout/package_manifest.h"

namespace scriptc {

// Dumps script; labels (optional) are printed before the records they
// name, and records whose entry fields match a manifest entry exactly name
// it with entry=NAME (pictures with @NAME). False with a reason when the
// header does not frame; records that do not frame or do not nest are
// printed as raw bytes.
bool DumpScript(const std::vector<uint8_t>& script, const std::vector<layout::Label>& labels,
                std::string* source, std::string* error,
                const std::vector<layout::ManifestEntry>& manifest = {});

}  // namespace scriptc

#endif  // TOOLS_SCRIPTC_DUMPER_H_
