// Feeds the remote-control handler topics, items and data as a DDE peer
// may send them: the input is split at its first two 0x01 bytes.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include "engine/core/variables.h"
#include "engine/kest/remote/remote_requests.h"

namespace {
uint32_t Offset() { return 2715; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::VariableTable* table = new engine::VariableTable();
  engine::UseVariableTable(table);
  engine::SetVariable("PASSWORD", "secret");
  static engine::RemoteControl state;
  memset(&state, 0, sizeof state);
  volatile int32_t cancel = 0;
  kest::remote::RemoteTarget t = {&state, &cancel, Offset, nullptr};
  kest::remote::ClearPendingSets();

  static const uint8_t kEmpty = 0;
  if (size == 0) data = &kEmpty;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  const char* a = size ? static_cast<const char*>(memchr(p, 1, size)) : nullptr;
  const char* b = a ? static_cast<const char*>(memchr(a + 1, 1, end - a - 1)) : nullptr;
  uint32_t topicLength = uint32_t((a ? a : end) - p);
  const char* item = a ? a + 1 : end;
  uint32_t itemLength = uint32_t((b ? b : end) - item);
  const char* rest = b ? b + 1 : end;
  // Copies, so that ASan sees every read past the given lengths.
  std::unique_ptr<char[]> topic(new char[topicLength ? topicLength : 1]);
  if (topicLength) memcpy(topic.get(), p, topicLength);
  std::unique_ptr<char[]> itemCopy(new char[itemLength ? itemLength : 1]);
  if (itemLength) memcpy(itemCopy.get(), item, itemLength);

  state.paused = size & 1;
  kest::remote::HandleRemoteRequest(t, topic.get(), topicLength, itemCopy.get(), itemLength,
                                    true);
  kest::remote::HandleRemoteExecute(t, topic.get(), topicLength,
                                    reinterpret_cast<const uint8_t*>(rest),
                                    uint32_t(end - rest));
  kest::remote::ApplyPendingSets();
  // A list always ends inside its capacity.
  if (state.hasBreakpoints) {
    int i = 0;
    while (i <= engine::kMaxBreakpoints && state.breakpoints[i] != -1) ++i;
    if (i > engine::kMaxBreakpoints) __builtin_trap();
  }
  return 0;
}
