// The texts the ODBC records hand to the installer library: keyword=value
// lists (0x7F-separated in the script) as NUL-separated lists ended by a
// second NUL, and the installer's error as INSTALL_RESULT.
#ifndef ENGINE_KEST_BUILTINS_ODBC_TEXT_H_
#define ENGINE_KEST_BUILTINS_ODBC_TEXT_H_

#include <stdint.h>

#include <string>

namespace kest {
namespace builtins {

// text with each 0x7F as NUL, then the closing NUL; the whole list, its
// double NUL included, fits in limit bytes (a longer text loses its last
// entries, never the terminators). Empty text: an empty string.
std::string OdbcAttributeList(const std::string& text, uint32_t limit);

// "%s (%lu)": the message (at most 255 characters) and the code, kept whole.
std::string OdbcErrorText(const std::string& message, uint32_t code);

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_ODBC_TEXT_H_
