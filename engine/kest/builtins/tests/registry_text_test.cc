/*
 * Checks how raw registry bytes become text for each value type, and what happens when the buffer
 * is too small. The cases go through Text, which returns "<refused>" on failure, so that a refusal
 * differs from an empty text.
 */
#include "engine/kest/builtins/registry_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kest::builtins;

// The '#' fill makes a missing terminator visible: c_str() would then run on into the leftover '#'
// characters.
std::string Text(uint32_t type, const std::string& data, uint32_t size = 64, bool* ok = nullptr) {
  std::string out(size, '#');
  bool r = RegistryDataAsText(type, reinterpret_cast<const uint8_t*>(data.data()),
                              uint32_t(data.size()), &out[0], size);
  if (ok) *ok = r;
  return r ? std::string(out.c_str()) : "<refused>";
}

TEST(RegistryText, Types) {
  EXPECT_EQ(Text(kRegString, std::string("abc\0", 4)), "abc");
  EXPECT_EQ(Text(kRegString, "no nul"), "no nul");  // read only its length
  EXPECT_EQ(Text(kRegExpandString, std::string("%TEMP%\0", 7)), "%TEMP%");
  EXPECT_EQ(Text(kRegMultiString, std::string("a\0bc\0\0", 6)), "a\r\nbc");
  EXPECT_EQ(Text(kRegMultiString, std::string("a\0b", 3)), "a\r\nb");  // no final NULs
  EXPECT_EQ(Text(kRegNumber, std::string("\xff\xff\xff\xff", 4)), "4294967295");
  // A number needs its four bytes; three are refused, not padded.
  EXPECT_EQ(Text(kRegNumber, std::string("\1\0\0", 3)), "<refused>");
  EXPECT_EQ(Text(kRegBinary, std::string("\x01\xAB", 2)), "01AB");
  EXPECT_EQ(Text(11, "12345678"), "<refused>");
}

TEST(RegistryText, JoinStaysInsideTheBuffer) {
  std::string many;
  for (int i = 0; i < 40; ++i) many += std::string("xyz\0", 4);
  std::string out = Text(kRegMultiString, many, 16);
  // Fifteen characters and the NUL fill the 16 bytes exactly.
  EXPECT_EQ(out.size(), 15u);
  EXPECT_EQ(out.substr(0, 5), "xyz\r\n");
  // Seven digits would fit before the NUL, but the seventh would be half a byte, so three pairs
  // remain.
  EXPECT_EQ(Text(kRegBinary, std::string(40, '\x11'), 8), "111111");  // pairs only
}

}  // namespace
