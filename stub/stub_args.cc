#include "stub_args.h"

namespace {

constexpr char kMarker = 0x7F;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

ArgsError ParseStubArguments(char* args, int32_t maxImageOffset, size_t maxPathLength,
                             StubArguments* out) {
  out->userArgs = args;
  out->silent = false;
  out->showAtOnce = false;
  out->fromLauncher = false;
  out->imageOffset = 0;
  out->packagePath = nullptr;

  // Only the first argument is a switch of the stub; the letters stay in
  // the arguments, so the engine sees them too.
  if (args[0] == '/') {
    char letter = Upper(args[1]);
    if (letter == 'S') out->silent = true;
    if (letter == 'M' && args[2] == '4') out->showAtOnce = true;
  }

  char* marker = args;
  while (*marker && *marker != kMarker) ++marker;
  if (!*marker) return ArgsError::kNone;
  *marker = 0;
  out->fromLauncher = true;

  char* p = marker + 1;
  int32_t value = 0;
  int digits = 0;
  for (; *p && *p != ' '; ++p, ++digits) {
    if (*p < '0' || *p > '9') return ArgsError::kBadOffset;
    int32_t d = *p - '0';
    if (value > (maxImageOffset - d) / 10) return ArgsError::kBadOffset;
    value = value * 10 + d;
  }
  if (digits == 0) return ArgsError::kBadOffset;
  out->imageOffset = value;
  // One character (the blank) separates the digits from the path.
  if (!*p || !p[1]) return ArgsError::kNoPackagePath;
  char* path = p + 1;
  size_t length = 0;
  while (path[length]) {
    if (++length > maxPathLength) return ArgsError::kPathTooLong;
  }
  out->packagePath = path;
  return ArgsError::kNone;
}
