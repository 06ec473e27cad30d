// Registry data as text, for the registry reader of the built-ins: string
// and expandable-string data as stored, multi-string data with its strings
// joined by CR LF, a 4-byte number as unsigned decimal, binary data as
// hexadecimal digit pairs. The data need not end with its NUL; nothing is
// read past `length` and nothing written past `size`.
#ifndef ENGINE_KEST_BUILTINS_REGISTRY_TEXT_H_
#define ENGINE_KEST_BUILTINS_REGISTRY_TEXT_H_

#include <stdint.h>

namespace kest {
namespace builtins {

enum RegistryType : uint32_t {
  kRegString = 1,
  kRegExpandString = 2,
  kRegBinary = 3,
  kRegNumber = 4,
  kRegMultiString = 7,
};

// False for any other type (and for a number that is not 4 bytes).
bool RegistryDataAsText(uint32_t type, const uint8_t* data, uint32_t length, char* out,
                        uint32_t size);

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_REGISTRY_TEXT_H_
