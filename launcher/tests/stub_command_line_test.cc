/*
 * Exercises the launcher's portable command-line and scanning helpers directly, with no process
 * started. Two tests run tables, one for taking the user's arguments out of the launcher's own
 * command line and one for building the stub's, and print the row's name on failure. The others
 * probe the limits: a buffer filled to its last byte, and signatures at the edges of the scanned
 * range.
 */
#include "../stub_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ArgCase {
  const char* name;
  std::string processCommandLine;
  std::string userArgs;
};

TEST(LauncherArguments, TableOfCommandLines) {
  // The first token ends at a blank or, when quoted, at the closing quote. So in the tab row the
  // whole text is the token and nothing is left over, and an unclosed quote takes in everything
  // behind it. Blanks in front of the arguments are dropped; all later bytes must survive
  // unchanged.
  const ArgCase cases[] = {
      {"no arguments", "setup.exe", ""},
      {"quoted, no arguments", "\"C:\\My Files\\setup.exe\"", ""},
      {"plain arguments", "setup.exe /S /T", "/S /T"},
      {"several blanks behind the token", "setup.exe    /S", "/S"},
      {"trailing blanks kept", "setup.exe /S  ", "/S  "},
      {"quoted with arguments", "\"C:\\a b\\setup.exe\" /M=x.ini", "/M=x.ini"},
      {"text glued to the closing quote", "\"setup.exe\"/S", "/S"},
      {"no closing quote", "\"C:\\a b\\setup.exe /S", ""},
      {"tab does not end the first token", "setup.exe\t/S", ""},
      {"tab inside arguments kept", "setup.exe /S\t/T", "/S\t/T"},
      {"quotes inside arguments kept", "setup.exe \"a b\" c", "\"a b\" c"},
      {"0x7F in the arguments kept", "setup.exe a\x7F" "b", "a\x7F" "b"},
      {"only blanks behind", "setup.exe   ", ""},
      {"empty command line", "", ""},
  };
  for (const ArgCase& c : cases) {
    EXPECT_EQ(launcher::FindUserArguments(c.processCommandLine.c_str()), c.userArgs) << c.name;
  }
}

struct FormatCase {
  const char* name;
  const char* copy;
  const char* args;
  int32_t offset;
  const char* package;
  std::string expected;
};

TEST(LauncherArguments, StubCommandLineFields) {
  // Expected layout: copy path, blank, arguments, 0x7F, decimal offset, blank, package path. The
  // package path stays unquoted even with a blank in it, since it runs to the end. Arguments may
  // hold 0x7F themselves, so a reader must look for the last one. The literals are split after
  // \x7F because a hex escape would swallow the digits that follow.
  const FormatCase cases[] = {
      {"no user arguments: marker follows the blank", "C:\\TEMP\\QMR1A.TMP", "", 4736,
       "C:\\SETUP.EXE", "C:\\TEMP\\QMR1A.TMP \x7F" "4736 C:\\SETUP.EXE"},
      {"arguments glued to the marker", "C:\\T\\QMR2.TMP", "/S /T", 4736, "C:\\S.EXE",
       "C:\\T\\QMR2.TMP /S /T\x7F" "4736 C:\\S.EXE"},
      {"no image found", "C:\\T\\QMR3.TMP", "", 32768, "C:\\S.EXE",
       "C:\\T\\QMR3.TMP \x7F" "32768 C:\\S.EXE"},
      {"copy path with a blank is quoted", "C:\\My Temp\\QMR4.TMP", "/S", 5000, "C:\\A B\\S.EXE",
       "\"C:\\My Temp\\QMR4.TMP\" /S\x7F" "5000 C:\\A B\\S.EXE"},
      {"0x7F inside the arguments passed on", "C:\\T\\Q.TMP", "x\x7Fy", 1, "P",
       "C:\\T\\Q.TMP x\x7Fy\x7F" "1 P"},
  };
  for (const FormatCase& c : cases) {
    char buf[520];
    size_t n = launcher::FormatStubCommandLine(buf, sizeof buf, c.copy, c.args, c.offset, c.package);
    EXPECT_EQ(std::string(buf), c.expected) << c.name;
    EXPECT_EQ(n, c.expected.size()) << c.name;
  }
}

TEST(LauncherArguments, TooLongIsRefusedNotCut) {
  std::string args(600, 'a');
  char buf[521];
  // This byte lies just behind the 520 the formatter is told about, so a write past the end would
  // change it.
  buf[520] = 'Z';
  EXPECT_EQ(launcher::FormatStubCommandLine(buf, 520, "C:\\T\\Q.TMP", args.c_str(), 4736, "P"), 0u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[520], 'Z') << "nothing written past the buffer";
  // Exactly fitting: 519 characters and the NUL.
  std::string fit(519 - std::string("C \x7F" "1 P").size(), 'b');
  // "C ", the marker and "1 P" take 6 characters, so 513 times 'b' brings the text to 519, and the
  // NUL takes byte 520.
  EXPECT_EQ(launcher::FormatStubCommandLine(buf, 520, "C", fit.c_str(), 1, "P"), 519u);
  EXPECT_EQ(std::string(buf).substr(519 - 4), "\x7F" "1 P");
}

TEST(LauncherScan, FirstSignatureBehindOffsetZero) {
  std::vector<uint8_t> file(40000, 0);
  const uint8_t sig90[] = {'M', 'Z', 0x90, 0x00, 0x03};
  const uint8_t sig9A[] = {'M', 'Z', 0x9A, 0x00, 0x03};
  std::copy(sig90, sig90 + 5, file.begin());  // the launcher's own header
  EXPECT_EQ(launcher::FindStubImage(file.data(), file.size()), 32768u) << "offset 0 is never tested";
  // The other accepted third byte, 0x9A, is placed in front of a 0x90 signature: the lower offset
  // must win, whichever variant stands there.
  std::copy(sig9A, sig9A + 5, file.begin() + 4736);
  std::copy(sig90, sig90 + 5, file.begin() + 9000);
  EXPECT_EQ(launcher::FindStubImage(file.data(), file.size()), 4736u);
  // Four matching bytes but a wrong fifth byte is no signature.
  std::vector<uint8_t> near(40000, 0);
  std::copy(sig90, sig90 + 4, near.begin() + 100);
  near[104] = 0x04;
  std::copy(sig90, sig90 + 5, near.begin() + 32768);  // beyond the range
  EXPECT_EQ(launcher::FindStubImage(near.data(), near.size()), 32768u);
  std::copy(sig90, sig90 + 5, near.begin() + 32767);  // the last offset tested
  EXPECT_EQ(launcher::FindStubImage(near.data(), near.size()), 32767u);
  // A short file is scanned only as far as it goes.
  EXPECT_EQ(launcher::FindStubImage(near.data(), 3), 32768u);
}

}  // namespace
