/*
 * Checks the rules behind self-registration without registering anything: which files enter the
 * queue, what kind of handling a path gets, the limits of the queue, and the command lines and log
 * lines built from a path. These are decided from path text and the first bytes of a file passed
 * in by the test, so no file needs to exist.
 */
#include "engine/kest/records/self_register_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kest {
namespace {

// A file that opened is queued if it starts with "MZ" or its name ends in ".tlb" in either case.
// One that could not be opened is queued all the same, so a missing file still gets its turn.
TEST(SelfRegisterQueue, WhatIsQueued) {
  const uint8_t mz[] = {'M', 'Z'}, text[] = {'h', 'i'}, m[] = {'M'};
  struct Case {
    const char* path;
    bool opened;
    const uint8_t* head;
    uint32_t length;
    bool queued;
  } cases[] = {
      {"C:\\a\\x.dll", true, mz, 2, true},
      {"C:\\a\\lib.tlb", true, text, 2, true},  // a type library in lower case
      {"C:\\a\\LIB.TLB", true, text, 2, true},
      {"C:\\a\\data.dat", true, text, 2, false},
      {"C:\\a\\data.tlbx", true, text, 2, false},
      {"C:\\a\\short.dll", true, m, 1, false},
      {"C:\\a\\empty.dll", true, nullptr, 0, false},
      {"C:\\a\\missing.dll", false, nullptr, 0, true},
      {"", false, nullptr, 0, true},  // an empty name cannot be opened
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShouldQueueForRegistration(c.path, c.opened, c.head, c.length), c.queued) << c.path;
}

// A path counts as a program by its last three letters alone, without a dot, so "fooexe" is one
// and "ex" is too short.
TEST(SelfRegisterQueue, Kinds) {
  struct Case {
    const char* path;
    RegisterKind kind;
  } cases[] = {
      {"C:\\a\\setup.exe", RegisterKind::kProgram}, {"C:\\a\\dll.EXE", RegisterKind::kProgram},
      {"C:\\a\\fooexe", RegisterKind::kProgram},    {"C:\\a\\lib.tlb", RegisterKind::kTypeLibrary},
      {"C:\\a\\x.dll", RegisterKind::kServer},      {"C:\\a\\x.ocx", RegisterKind::kServer},
      {"ex", RegisterKind::kServer},                {"exe", RegisterKind::kProgram},
      {"", RegisterKind::kServer},
  };
  for (const Case& c : cases) EXPECT_EQ(RegisterKindOf(c.path), c.kind) << c.path;
}

TEST(SelfRegisterQueue, FullQueueAndLongPaths) {
  auto q = std::make_unique<SelfRegisterQueue>();
  for (uint32_t i = 0; i < kSelfRegisterQueueSize; ++i)
    ASSERT_TRUE(q->Add(("C:\\f" + std::to_string(i) + ".dll").c_str())) << i;
  EXPECT_FALSE(q->Add("C:\\one too many.dll"));
  EXPECT_EQ(q->size(), kSelfRegisterQueueSize);
  EXPECT_STREQ(q->at(0), "C:\\f0.dll");
  EXPECT_STREQ(q->at(1023), "C:\\f1023.dll");
  q->Clear();
  EXPECT_EQ(q->size(), 0u);
  // 255 characters are the longest path accepted; the refusal of 256 leaves the size unchanged.
  EXPECT_TRUE(q->Add(std::string(255, 'p').c_str()));
  EXPECT_FALSE(q->Add(std::string(256, 'p').c_str()));
  EXPECT_EQ(q->size(), 1u);
  EXPECT_TRUE(q->Add("C:\\same.dll"));
  EXPECT_TRUE(q->Add("C:\\same.dll"));  // the same file may stand twice
  EXPECT_EQ(q->size(), 3u);
}

// The program's path is quoted, but the path given to the helper is not, even with blanks in it. A
// command that does not fit is refused as a whole.
TEST(SelfRegisterQueue, CommandsAndLines) {
  RegisterCommand cmd;
  ASSERT_TRUE(ProgramRegisterCommand("C:\\PROGRA~1\\a b.exe", &cmd));
  EXPECT_STREQ(cmd.c_str(), "\"C:\\PROGRA~1\\a b.exe\" /REGSERVER");
  ASSERT_TRUE(HelperRegisterCommand("C:\\T\\QMJ1.tmp", "C:\\Program Files\\a.ocx", &cmd));
  EXPECT_STREQ(cmd.c_str(), "\"C:\\T\\QMJ1.tmp\" C:\\Program Files\\a.ocx");
  EXPECT_FALSE(HelperRegisterCommand(std::string(300, 'h').c_str(), std::string(300, 'p').c_str(),
                                     &cmd));
  RegisterLogLine line;
  SelfRegisterLogLine(true, "C:\\a.dll", &line);
  EXPECT_STREQ(line.c_str(), "Self-Register: C:\\a.dll\r\n");
  SelfRegisterLogLine(false, "C:\\a.dll", &line);
  EXPECT_STREQ(line.c_str(), "Could not Self-Register: C:\\a.dll\r\n");
  SelfRegisterLogLine(false, std::string(255, 'p').c_str(), &line);
  // "Could not Self-Register: " is 25 characters and CR LF is 2, so the longest queued path makes
  // a line of 282 that must not be cut.
  EXPECT_EQ(line.length(), 25u + 255u + 2u);
}

}  // namespace
}  // namespace kest
