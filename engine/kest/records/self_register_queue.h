// The self-registration queue and the rules that decide how a queued file
// registers: the files the engine installs are collected here and
// registered together later. Portable: no windows.h.
#ifndef ENGINE_KEST_RECORDS_SELF_REGISTER_QUEUE_H_
#define ENGINE_KEST_RECORDS_SELF_REGISTER_QUEUE_H_

#include <stdint.h>

#include "engine/contract/bounded_string.h"

namespace kest {

constexpr uint32_t kSelfRegisterQueueSize = 1024;
constexpr uint32_t kSelfRegisterPathSize = 256;

// Paths in the order of queueing; the same path may stand more than once.
class SelfRegisterQueue {
 public:
  // False when the queue is full or the path does not fit an entry (it is
  // then not queued: a cut path would name another file).
  bool Add(const char* path);
  uint32_t size() const { return count_; }
  // Entry i, writable: an out-of-process registration turns it into its
  // long form in place.
  char* at(uint32_t i) { return entries_[i]; }
  void Clear() { count_ = 0; }

 private:
  char entries_[kSelfRegisterQueueSize][kSelfRegisterPathSize] = {};
  uint32_t count_ = 0;
};

// Whether the Install File record's file goes into the queue: a name ending
// in ".TLB" (any case), a file that cannot be opened, or one whose first two
// bytes are "MZ". Plain data files are never queued.
bool ShouldQueueForRegistration(const char* path, bool opened, const uint8_t* head,
                                uint32_t headLength);

enum class RegisterKind : uint8_t {
  kProgram,      // "...EXE": started with /REGSERVER
  kTypeLibrary,  // "...TLB": registered through the automation library
  kServer,       // anything else: DllRegisterServer
};
// By the name's last three characters (the whole name when shorter),
// without regard to case.
RegisterKind RegisterKindOf(const char* path);

typedef contract::BoundedString<600> RegisterCommand;
// "\"<path>\" /REGSERVER": the path is quoted, so a blank in it cannot make
// the system start a shorter name.
bool ProgramRegisterCommand(const char* path, RegisterCommand* out);
// "\"<helper>\" <path>": the helper takes the rest of its line as the path.
bool HelperRegisterCommand(const char* helper, const char* path, RegisterCommand* out);

// "Self-Register: <path>\r\n" or "Could not Self-Register: <path>\r\n".
typedef contract::BoundedString<300> RegisterLogLine;
void SelfRegisterLogLine(bool registered, const char* path, RegisterLogLine* out);

}  // namespace kest

#endif  // ENGINE_KEST_RECORDS_SELF_REGISTER_QUEUE_H_
