/*
 * Builds two texts for the ODBC records without calling the system: the attribute list and the
 * error line.
 */
#include "engine/kest/builtins/odbc_text.h"

namespace kest {
namespace builtins {

std::string OdbcAttributeList(const std::string& text, uint32_t limit) {
  if (text.empty() || limit < 2) return std::string();
  std::string out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\x7f', at);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) continue;
    // With limit 8, "A=1" needs 5 and fits; "B=2" would need 4 + 3 + 2 = 9 and ends the list.
    if (out.size() + entry.size() + 1 + 1 > limit) break;  // the entry, its NUL, the list's NUL
    out += entry;
    out.push_back('\0');
  }
  if (out.empty()) return std::string();
  out.push_back('\0');
  return out;
}

std::string OdbcErrorText(const std::string& message, uint32_t code) {
  std::string m = message.substr(0, 255);
  return m + " (" + std::to_string(code) + ")";
}

}  // namespace builtins
}  // namespace kest
