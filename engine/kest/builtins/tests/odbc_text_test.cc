#include "engine/kest/builtins/odbc_text.h"

#include <gtest/gtest.h>

namespace kest {
namespace builtins {
namespace {

template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

TEST(OdbcText, AttributeLists) {
  struct Case {
    std::string text;
    uint32_t limit;
    std::string want;
  } cases[] = {
      {"DSN=Zib\x7f" "DBQ=C:\\z.mdb", 256, Bytes("DSN=Zib\0DBQ=C:\\z.mdb\0\0")},
      {"Driver Name\x7f" "Driver=x.dll\x7f" "Setup=x.dll", 256,
       Bytes("Driver Name\0Driver=x.dll\0Setup=x.dll\0\0")},
      {"A=1\x7f\x7f" "B=2", 256, Bytes("A=1\0B=2\0\0")},
      {"", 256, ""},
      {"\x7f", 256, ""},
      // Both NULs always fit: the entry that does not is left out whole.
      {"A=1\x7f" "B=22", 9, Bytes("A=1\0\0")},
      {"A=1\x7f" "B=22", 10, Bytes("A=1\0B=22\0\0")},
      {std::string(61440, 'k'), 61440, ""},
      {std::string(61438, 'k'), 61440, std::string(61438, 'k') + Bytes("\0\0")},
  };
  for (const Case& c : cases) {
    std::string got = OdbcAttributeList(c.text, c.limit);
    EXPECT_EQ(got, c.want) << c.text.substr(0, 30);
    EXPECT_LE(got.size(), c.limit);
  }
}

TEST(OdbcText, ErrorTextKeptWhole) {
  // 255 characters and the largest code: 268 characters, more than the
  // 256 bytes such a text once had.
  std::string m(300, 'm');
  std::string t = OdbcErrorText(m, 4294967295u);
  EXPECT_EQ(t.size(), 268u);
  EXPECT_EQ(t, std::string(255, 'm') + " (4294967295)");
  EXPECT_EQ(OdbcErrorText("Driver not found", 6), "Driver not found (6)");
}

}  // namespace
}  // namespace builtins
}  // namespace kest
