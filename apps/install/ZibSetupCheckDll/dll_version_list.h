// The DLL version list: minimum versions of system DLLs per Windows version,
// with the error text and download address to hand back when one is too old.
//
//   #<tag>            section header; active when <tag> is this machine's tag
//   ;...              comment
//   PACKAGE:...       clears the pending error text and address
//   ERROR:<text>      pending error text ("\n" becomes a line feed)
//   URL:<text>        pending address (same replacement)
//   <file> <version>  a required minimum, up to four dotted parts
#ifndef ZIBSETUPCHECKDLL_DLL_VERSION_LIST_H_
#define ZIBSETUPCHECKDLL_DLL_VERSION_LIST_H_

#include <stdint.h>

#include "apps/install/ZibSetupCheckDll/text_chunks.h"
#include "common/bounded_string.h"

namespace zibcheck {

// Platform identifiers of the system's version information.
enum OsPlatform : uint32_t { kPlatformWin32s = 0, kPlatformWindows = 1, kPlatformNt = 2 };

// The section tag that matches this machine: "95", "98", "3.1", "3.5" or
// "4.0"; "" for a platform the list cannot name.
const char* OsSectionTag(uint32_t platform, uint32_t major, uint32_t minor);

// A file version: major, minor, build, revision.
struct FileVersion {
  uint32_t part[4];
};

// Reads the version text of a DLL line into up to four parts; returns how
// many were given (1 to 4). Missing digits read as 0.
uint32_t ParseRequiredVersion(const char* text, FileVersion* required);

// True when no given part of the requirement is greater than the installed
// part at its position; each part is compared on its own.
bool MeetsRequirement(const FileVersion& installed, const FileVersion& required, uint32_t parts);

// Reads a file's version; false when it has none or cannot be read.
using VersionReader = bool (*)(void* ctx, const char* fileName, FileVersion* out);

struct ListVerdict {
  bool pass;
  bounded::BoundedString<2000> errorText;  // pending at the first failure
  bounded::BoundedString<1000> url;
};

// Walks the list up to its end or the first DLL that is missing or too old.
void EvaluateDllVersionList(TextPieces* text, const char* tag, VersionReader readVersion, void* ctx,
                            ListVerdict* verdict);

}  // namespace zibcheck

#endif  // ZIBSETUPCHECKDLL_DLL_VERSION_LIST_H_
