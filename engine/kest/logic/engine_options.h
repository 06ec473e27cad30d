// The engine's own command-line options, read from the start of the
// argument text that KestMain receives.
#ifndef ENGINE_KEST_LOGIC_ENGINE_OPTIONS_H_
#define ENGINE_KEST_LOGIC_ENGINE_OPTIONS_H_

#include <stdint.h>

#include "engine/contract/bounded_string.h"

namespace kest {

// Run mode, also handed to extension DLLs as runMode.
enum RunMode : uint8_t {
  kRunNormal = 0,
  kRunTest = 1,            // /T: no change to the system
  kRunManual = 2,          // /M, /M1
  kRunExtract = 3,         // /X
  kRunExtractRestart = 4,  // /Z
};

// Why an argument text was refused. A refused text starts no run: the
// options that follow the bad one are never guessed at.
enum class OptionError : uint8_t {
  kNone = 0,
  kRemoteNameMissing,  // /M2 at the end, or with nothing behind its separator
  kRemoteNameTooLong,
  kAnswerFileMissing,
  kAnswerFileTooLong,
};

constexpr uint32_t kServiceNameSize = 256;
constexpr uint32_t kPathSize = 260;

struct EngineOptions {
  RunMode runMode = kRunNormal;
  bool askSelfRegistration = false;  // /M1
  bool remoteControl = false;        // /M2: named service, starts paused
  contract::BoundedString<kServiceNameSize> remoteService;
  contract::BoundedString<kPathSize> answerFile;  // as given, see ResolveAnswerFile
  // /X, /Z: the rest of the argument text behind the option, blanks skipped,
  // quotes kept. Points into the parsed text; null without an extract mode.
  const char* extractArgument = nullptr;
};

// Parses the options at the start of `args` (null counts as empty) into
// `out`. Letters compare without regard to case; options may stand apart by
// white space; the first text not beginning with "/" ends the list, as do
// /M4, /X, /Z and a "/" at the very end.
OptionError ParseEngineOptions(const char* args, EngineOptions* out);

// The answer file's full path: a name holding a backslash is taken as it
// is; a bare name lies in the folder of the package file (the setup file
// the user started, not the stub's temporary copy). False when it does not
// fit `out`.
bool ResolveAnswerFile(const char* name, const char* packagePath,
                       contract::BoundedString<kPathSize>* out);

// The folder part of `path` up to (not including) its last backslash; empty
// when it has none.
bool FolderOf(const char* path, contract::BoundedString<kPathSize>* out);

}  // namespace kest

#endif  // ENGINE_KEST_LOGIC_ENGINE_OPTIONS_H_
