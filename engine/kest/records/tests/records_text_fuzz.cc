// Script texts and registry bytes through the records' portable readers:
// conversion, text forms, INI lines and the delete guard.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "engine/kest/records/record_text.h"
#include "engine/kest/records/registry_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t selector = data[0];
  std::vector<char> text(data + 1, data + size);
  text.push_back('\0');
  // Conversion in place inside a buffer just as long as the text.
  std::vector<char> buffer(text.size() < 8 ? 8 : text.size());
  memcpy(buffer.data(), text.data(), text.size());
  uint32_t converted = 0;
  if (kest::ConvertRegistryData(selector % 6, buffer.data(), uint32_t(buffer.size()), &converted) &&
      converted > buffer.size())
    __builtin_trap();
  // The bytes as a value read back, into outputs of a few sizes.
  for (uint32_t outSize : {1u, 7u, 64u, 1100u}) {
    std::vector<char> out(outSize);
    char digit;
    kest::FormatRegistryText(selector >> 4, data + 1, uint32_t(size - 1), selector & 8, out.data(),
                             outSize, &digit);
    if (strnlen(out.data(), outSize) >= outSize) __builtin_trap();
  }
  const char* cursor = text.data();
  kest::IniLine line;
  while (kest::NextIniLine(&cursor, &line)) {
  }
  kest::IniFileNeedsWindowsFolder(text.data());
  kest::IsProtectedDeleteDirectory(text.data(), "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM");
  std::vector<char> command(text.size() + 24);
  memcpy(command.data(), text.data(), text.size());
  kest::CompleteProgManCommand(command.data(), uint32_t(command.size()), selector & 1, selector);
  return 0;
}
