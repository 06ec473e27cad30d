// The engine's readers of outside text: the argument text of the command
// line and the lines of an extract list file.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "engine/kest/logic/engine_options.h"
#include "engine/kest/logic/extract_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  kest::EngineOptions options;
  kest::ParseEngineOptions(text.c_str(), &options);
  if (options.extractArgument) {
    // The extract argument points into the text it was parsed from.
    const char* base = text.c_str();
    if (options.extractArgument < base || options.extractArgument > base + text.size())
      __builtin_trap();
  }
  contract::BoundedString<kest::kPathSize> resolved;
  kest::ResolveAnswerFile(options.answerFile.c_str(), text.c_str(), &resolved);
  kest::ListLine line;
  kest::ParseListLine(text.c_str(), &line);
  kest::ExtractListItem item;
  kest::SetItemName(&item, text.c_str());
  return 0;
}
