// The typed-call builder over arbitrary argument lists and a small area.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>

#include "engine/kest/calls/typed_call.h"

namespace {
// Returns the variable's name as its value, so the input bytes also reach the number conversion
// and the text copies.
void Read(const char* name, char* out, uint32_t size, void*) { snprintf(out, size, "%s", name); }
void Expand(const char* text, char* out, uint32_t size, void*) { snprintf(out, size, "%s", text); }
void Set(const char*, const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks an area of 0 to 4080 bytes in steps of 16, so running out of space is a
  // common case; the other bytes are the list.
  uint32_t areaSize = data[0] * 16u;
  std::string list(reinterpret_cast<const char*>(data + 1), size - 1);
  std::unique_ptr<uint8_t[]> area(new uint8_t[areaSize + 1]);
  std::unique_ptr<kest::calls::TypedCallPlan> plan(new kest::calls::TypedCallPlan);
  kest::calls::TypedCallHost host = {Read, Expand, Set, 1, nullptr};
  if (kest::calls::BuildTypedCall(list.c_str(), area.get(), areaSize, host, plan.get()) ==
      kest::calls::kTypedReady) {
    // A plan reported ready with too many arguments stops the process, which the fuzzer records as
    // a crash.
    if (plan->argCount > kest::calls::kMaxTypedArguments) __builtin_trap();
    kest::calls::WriteBackTypedCall(*plan, host);
  }
  return 0;
}
