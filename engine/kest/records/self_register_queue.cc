/*
 * Keeps the paths waiting for registration in a fixed array and works out, from a path's ending
 * and the file's first bytes, whether and how it is to be registered. Add stores a path,
 * RegisterKindOf later picks the route for it, and the builders at the end put together the
 * command and log texts. The command builders return false when a part does not fit, and their
 * text is then not to be run.
 */
#include "engine/kest/records/self_register_queue.h"

namespace kest {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `path` ends in `tail` (upper case), compared without case.
bool EndsWithNoCase(const char* path, const char* tail, uint32_t tailLength) {
  uint32_t n = contract::BoundedLength(path, 0xFFFFFFFFu);
  if (n < tailLength) return false;
  for (uint32_t i = 0; i < tailLength; ++i)
    if (Upper(path[n - tailLength + i]) != tail[i]) return false;
  return true;
}

}  // namespace

bool SelfRegisterQueue::Add(const char* path) {
  if (count_ == kSelfRegisterQueueSize) return false;
  uint32_t n = contract::BoundedLength(path, kSelfRegisterPathSize);
  // A length of 256 means no terminator among the first 256 characters, so the longest path kept
  // has 255 and leaves room for its terminator.
  if (n == kSelfRegisterPathSize) return false;
  char* entry = entries_[count_];
  for (uint32_t i = 0; i < n; ++i) entry[i] = path[i];
  entry[n] = '\0';
  ++count_;
  return true;
}

bool ShouldQueueForRegistration(const char* path, bool opened, const uint8_t* head,
                                uint32_t headLength) {
  if (EndsWithNoCase(path, ".TLB", 4) || !opened) return true;
  return headLength >= 2 && head[0] == 'M' && head[1] == 'Z';
}

RegisterKind RegisterKindOf(const char* path) {
  uint32_t n = contract::BoundedLength(path, 0xFFFFFFFFu);
  // For "setup.exe" n is 9, so the tail starts at 6 and reads "exe"; the dot is not looked at.
  const char* tail = path + (n > 3 ? n - 3 : 0);
  uint32_t tailLength = n > 3 ? 3 : n;
  // A name shorter than three characters is compared whole.
  auto is = [&](const char* word) {
    if (tailLength != 3) return false;
    for (uint32_t i = 0; i < 3; ++i)
      if (Upper(tail[i]) != word[i]) return false;
    return true;
  };
  if (is("EXE")) return RegisterKind::kProgram;
  if (is("TLB")) return RegisterKind::kTypeLibrary;
  return RegisterKind::kServer;
}

bool ProgramRegisterCommand(const char* path, RegisterCommand* out) {
  out->Clear();
  bool ok = out->AppendChar('"');
  // The call stands before `&& ok`, so an earlier failure is carried along to the result.
  ok = out->Append(path) && ok;
  return out->Append("\" /REGSERVER") && ok;
}

bool HelperRegisterCommand(const char* helper, const char* path, RegisterCommand* out) {
  out->Clear();
  bool ok = out->AppendChar('"');
  ok = out->Append(helper) && ok;
  ok = out->Append("\" ") && ok;
  return out->Append(path) && ok;
}

void SelfRegisterLogLine(bool registered, const char* path, RegisterLogLine* out) {
  out->Assign(registered ? "Self-Register: " : "Could not Self-Register: ");
  out->Append(path);
  out->Append("\r\n");
}

}  // namespace kest
