// The stub's reading of its own command line: the user's arguments, the
// switches /S and /M4, and the part that the launcher appends behind the
// byte 0x7F (image offset and package path). Portable, no C runtime.
#ifndef STUB_STUB_ARGS_H_
#define STUB_STUB_ARGS_H_

#include <stddef.h>
#include <stdint.h>

struct StubArguments {
  char* userArgs;        // what the engine receives; ends at the marker
  bool silent;           // /S
  bool showAtOnce;       // /M4
  bool fromLauncher;     // a 0x7F part was present
  int32_t imageOffset;   // 0 without the 0x7F part
  char* packagePath;     // behind the offset; null without the 0x7F part
};

enum class ArgsError {
  kNone,
  kBadOffset,      // no digits, a non-digit, or a number above the bound
  kNoPackagePath,  // nothing behind the digits
  kPathTooLong,    // more characters than the package path buffer holds
};

// Reads `args` (the command line behind its first token and the blanks
// after it) in place: the first 0x7F becomes the NUL that ends the user's
// arguments. `maxImageOffset` bounds the decimal offset; `maxPathLength`
// the package path. `out->packagePath` points into `args`.
ArgsError ParseStubArguments(char* args, int32_t maxImageOffset, size_t maxPathLength,
                             StubArguments* out);

#endif  // STUB_STUB_ARGS_H_
