/*
 * Checks the rules an install engine uses to decide whether to replace a file, how to name backups
 * and temporaries, and how to schedule a replacement for the next restart. Most tests walk a table
 * of inputs and expected results and add the failing row's data to the message, so a new case is
 * usually one more row. Path builders write into an InstallPath, which holds at most 255
 * characters, and report false when a result does not fit. The restart tests at the end swap the
 * real stores for fakes that record what they were asked to write, so nothing on the machine
 * changes.
 */
#include "engine/kest/install/install_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace kest {
namespace {

// The defaults describe one common kind of file, so a row passes extra arguments only for the
// field it varies. Two stamps built with defaults differ in nothing but their version numbers.
VersionStamp Stamp(uint32_t ms, uint32_t ls, uint32_t os = 4, uint32_t type = 2,
                   uint32_t sub = 0, uint32_t exe = 1) {
  VersionStamp s;
  s.versionMS = ms;
  s.versionLS = ls;
  s.versionOS = os;
  s.versionType = type;
  s.versionSubtype = sub;
  s.isWin32Executable = exe;
  return s;
}

// Versions are compared MS first, then LS, and only a strictly higher one installs: 2/0 beats 1/9
// although its LS is lower. A mismatch in OS, type, subtype or executable kind keeps the existing
// file even against a higher version; the numbers-only row shows a type mismatch being
// disregarded. The 0x80000000 rows would flip if the fields were compared as signed integers.
TEST(VersionRule, Table) {
  struct Case {
    const char* what;
    VersionStamp incoming, existing;
    bool numbersOnly, install;
  } cases[] = {
      {"equal versions keep", Stamp(1, 2), Stamp(1, 2), false, false},
      {"equal versions keep, numbers only", Stamp(1, 2), Stamp(1, 2), true, false},
      {"higher LS installs", Stamp(1, 3), Stamp(1, 2), false, true},
      {"lower LS keeps", Stamp(1, 1), Stamp(1, 2), false, false},
      {"higher MS beats lower LS", Stamp(2, 0), Stamp(1, 9), false, true},
      {"lower MS keeps", Stamp(1, 9), Stamp(2, 0), false, false},
      {"unsigned MS", Stamp(0x80000000u, 0), Stamp(0x7FFFFFFFu, 0), false, true},
      {"unsigned LS", Stamp(1, 0x80000000u), Stamp(1, 0x7FFFFFFFu), false, true},
      {"other type keeps", Stamp(2, 0, 4, 1), Stamp(1, 0, 4, 2), false, false},
      {"other type, numbers only installs", Stamp(2, 0, 4, 1), Stamp(1, 0, 4, 2), true, true},
      {"other OS keeps", Stamp(2, 0, 1), Stamp(1, 0, 4), false, false},
      {"other subtype keeps", Stamp(2, 0, 4, 2, 7), Stamp(1, 0, 4, 2, 0), false, false},
      {"other exe kind keeps", Stamp(2, 0, 4, 2, 0, 0), Stamp(1, 0), false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NewVersionWins(c.incoming, c.existing, c.numbersOnly), c.install) << c.what;
}

// Both stamps share every field that Stamp sets, so the translation is the one deliberate
// difference. The higher version must still win with numbersOnly off, the mode in which other
// mismatches block the install.
TEST(VersionRule, TranslationNeverCompared) {
  VersionStamp a = Stamp(2, 0), b = Stamp(1, 0);
  a.translation = 0x04090000;
  b.translation = 0x04070000;
  EXPECT_TRUE(NewVersionWins(a, b, false));
}

// The two rules differ only on a tie: equal date and time is accepted by one and refused by the
// other. Time counts only when the dates match, so existing 99/60000 is still older than new
// 100/0. The 0x18 value contains both the 0x08 and 0x10 bits, so the rule must be matched as a
// whole value; testing single bits would refuse its row.
TEST(DateRule, Table) {
  struct Case {
    uint16_t rule, exDate, exTime, newDate, newTime;
    bool refuse;
  } cases[] = {
      {kDateRuleNotNewer, 100, 50, 100, 50, false},  // equal: 0x08 installs
      {kDateRuleOlder, 100, 50, 100, 50, true},      // equal: 0x10 refuses
      {kDateRuleNotNewer, 101, 0, 100, 50, true},    // existing newer date
      {kDateRuleOlder, 101, 0, 100, 50, true},
      {kDateRuleNotNewer, 100, 51, 100, 50, true},   // same date, later time
      {kDateRuleNotNewer, 99, 60000, 100, 0, false}, // older date beats time
      {kDateRuleOlder, 99, 60000, 100, 0, false},
      {kDateRuleOlder, 100, 49, 100, 50, false},
      {kDateRuleNotNewer, 0x8000, 0, 0x7FFF, 0, true},   // unsigned dates
      {kDateRuleOlder, 0x7FFF, 0, 0x8000, 0, false},
      {kDateRuleNotNewer, 100, 0x8000, 100, 0x7FFF, true},  // unsigned times
      {kDateRuleNone, 200, 0, 100, 0, false},        // no date test
      {kDateRuleNever, 200, 0, 100, 0, false},       // 0x18 is not a date test
  };
  for (const Case& c : cases)
    EXPECT_EQ(DateRuleRefuses(c.rule, c.exDate, c.exTime, c.newDate, c.newTime), c.refuse)
        << "rule " << c.rule << " existing " << c.exDate << "/" << c.exTime << " new "
        << c.newDate << "/" << c.newTime;
}

// Number 0 keeps the source's file name; higher numbers replace the last extension with three
// zero-padded digits, so a.b.c with 2 becomes a.b.002. The extension search has to stop at the
// last backslash, or app.d\readme would be cut inside the folder name.
TEST(BackupNames, Table) {
  struct Case {
    const char *dir, *source;
    uint32_t n;
    const char* name;
  } cases[] = {
      {"C:\\bak", "C:\\app\\a.dll", 0, "C:\\bak\\a.dll"},
      {"C:\\bak", "C:\\app\\a.dll", 1, "C:\\bak\\a.001"},
      {"C:\\bak", "C:\\app\\a.dll", 10, "C:\\bak\\a.010"},
      {"C:\\bak", "C:\\app\\a.dll", 999, "C:\\bak\\a.999"},
      {"C:\\bak", "C:\\app\\a.b.c", 2, "C:\\bak\\a.b.002"},
      // A dot in a folder name only: the file name has no extension.
      {"C:\\my.bak", "C:\\app.d\\readme", 1, "C:\\my.bak\\readme.001"},
      {"C:\\bak", "plain", 3, "C:\\bak\\plain.003"},
  };
  for (const Case& c : cases) {
    InstallPath out;
    ASSERT_TRUE(BackupName(c.dir, c.source, c.n, &out)) << c.name;
    EXPECT_STREQ(out.c_str(), c.name);
  }
  InstallPath out;
  // 250 characters of folder, a backslash and file.001 make 259, over the 255 limit.
  EXPECT_FALSE(BackupName(std::string(250, 'd').c_str(), "C:\\x\\file.txt", 1, &out));
}

// The temporary takes the folder of the given path, which keeps it beside the file it stands in
// for. The counter is lowercase hex padded to at least four digits, so 0x10000 grows to five
// digits instead of wrapping back to 0000.
TEST(TempNames, Table) {
  struct Case {
    const char* path;
    uint32_t counter;
    const char* name;
  } cases[] = {
      {"C:\\app\\a.dll", 0, "C:\\app\\~QMH0000.TMP"},
      {"C:\\app\\a.dll", 0x1f, "C:\\app\\~QMH001f.TMP"},
      {"C:\\app\\a.dll", 0xabcd, "C:\\app\\~QMHabcd.TMP"},
      {"C:\\app\\a.dll", 0x10000, "C:\\app\\~QMH10000.TMP"},
      {"a.dll", 5, "~QMH0005.TMP"},
  };
  for (const Case& c : cases) {
    InstallPath out;
    ASSERT_TRUE(TempNameFor(c.path, c.counter, &out));
    EXPECT_STREQ(out.c_str(), c.name);
  }
  InstallPath out;
  // The input itself fits at 253 characters, but the 12-character temporary name brings the result
  // to 260, so the check must be on the output length.
  std::string deep = std::string(247, 'x') + "\\a.dll";
  EXPECT_FALSE(TempNameFor(deep.c_str(), 1, &out));
}

// The base is the index in the found path of the backslash that ends the pattern's folder: in
// X:\src\a\b.dll that is 6, and everything from there on is appended to the destination. X:\s is
// shorter than the base, so the length has to be checked before that character is read.
TEST(WildcardJoin, Table) {
  struct Case {
    const char *dest, *found;
    uint32_t base;
    bool ok;
    const char* joined;
  } cases[] = {
      {"C:\\dst", "X:\\src\\a\\b.dll", 6, true, "C:\\dst\\a\\b.dll"},
      // Found names are data: a percent sign stays as it is.
      {"C:\\dst", "X:\\src\\100%.txt", 6, true, "C:\\dst\\100%.txt"},
      {"C:\\dst", "X:\\src\\%WIN%x.dll", 6, true, "C:\\dst\\%WIN%x.dll"},
      // No backslash at the base: not a path below the pattern.
      {"C:\\dst", "X:\\srcfile", 6, false, ""},
      {"C:\\dst", "X:\\s", 6, false, ""},
  };
  for (const Case& c : cases) {
    InstallPath out;
    EXPECT_EQ(JoinWildcardDestination(c.dest, c.found, c.base, &out), c.ok) << c.found;
    if (c.ok) {
      EXPECT_STREQ(out.c_str(), c.joined);
    }
  }
  // A join that does not fit is refused, never cut.
  std::string dest = "C:\\" + std::string(240, 'd');
  InstallPath out;
  EXPECT_TRUE(JoinWildcardDestination(dest.c_str(), "X:\\src\\abcdefghijk", 6, &out));
  EXPECT_EQ(out.length(), 255u);
  EXPECT_FALSE(JoinWildcardDestination(dest.c_str(), "X:\\src\\abcdefghijkl", 6, &out));
}

// The subfolder goes in just before the last path component, so the file pattern carries over
// unchanged to the next level down. A pattern without a backslash has no folder to extend and is
// refused.
TEST(WildcardJoin, SubdirectoryPatterns) {
  InstallPath out;
  ASSERT_TRUE(SubdirectoryPattern("X:\\dir\\*.dll", "sub", &out));
  EXPECT_STREQ(out.c_str(), "X:\\dir\\sub\\*.dll");
  ASSERT_TRUE(SubdirectoryPattern("X:\\dir\\a\\*.*", "b%c", &out));
  EXPECT_STREQ(out.c_str(), "X:\\dir\\a\\b%c\\*.*");
  EXPECT_FALSE(SubdirectoryPattern("*.dll", "sub", &out));
  // This pattern is 254 characters long, so it fits until the seven characters of subdir and its
  // backslash are added.
  std::string longDir = "X:\\" + std::string(245, 'd') + "\\*.dll";
  EXPECT_FALSE(SubdirectoryPattern(longDir.c_str(), "subdir", &out));
}

// Piece numbers become three base-36 digits, 0-9 then a-z. For 16383: 12 x 1296 leaves 831, and 23
// x 36 leaves 3, giving c, n, 3.
TEST(WebPieces, DigitsAndFields) {
  struct Case {
    uint32_t piece;
    const char* digits;
  } cases[] = {{0, "000"}, {9, "009"}, {10, "00a"}, {35, "00z"}, {36, "010"},
               {1295, "0zz"}, {1296, "100"}, {16383, "cn3"}};
  for (const Case& c : cases) {
    // Three digits plus the terminating zero.
    char d[4];
    PieceDigits(c.piece, d);
    EXPECT_STREQ(d, c.digits) << c.piece;
  }
  // The piece number sits in the low 14 bits, whose largest value is the 16383 that ends the
  // table, and the offset sits in the bits above.
  uint32_t start = (12345u << 14) | 77u;
  EXPECT_EQ(PieceNumber(start), 77u);
  EXPECT_EQ(PieceOffset(start), 12345u);
}

// A missing or zero count on a file that already existed counts as one earlier user, so the new
// total is 2. A positive stored count is simply raised by one, whether or not the file was there.
TEST(SharedCounts, Table) {
  struct Case {
    const char* stored;
    bool existed, notShared;
    bool write;
    uint32_t count;
    bool ignored;
  } cases[] = {
      {"", false, false, true, 1, false},   // a new shared file
      {"", true, false, true, 2, false},    // existed without a count
      {"0", true, false, true, 2, false},
      {"3", true, false, true, 4, false},   // +1
      {"3", false, false, true, 4, false},
      {"5", true, true, false, 0, true},    // not shared with a count: ignored line
      {"", true, true, false, 0, false},    // not shared, no count: nothing
      {"0", true, true, false, 0, false},
  };
  for (const Case& c : cases) {
    SharedCountPlan p = PlanSharedCount(c.stored, c.existed, c.notShared);
    EXPECT_EQ(p.write, c.write) << c.stored << " " << c.existed << " " << c.notShared;
    // The count means something only when it is to be written; the zeros in the other rows are
    // fillers.
    if (c.write) {
      EXPECT_EQ(p.count, c.count) << c.stored;
    }
    EXPECT_EQ(p.logIgnored, c.ignored) << c.stored;
  }
}

// Leading blanks and a minus sign are accepted, reading stops at the first character that is not a
// digit, and text without digits yields 0.
TEST(Decimal, Reading) {
  EXPECT_EQ(ReadDecimal("123"), 123);
  EXPECT_EQ(ReadDecimal("  -45x"), -45);
  EXPECT_EQ(ReadDecimal(""), 0);
  EXPECT_EQ(ReadDecimal("abc"), 0);
}

// A null result means the current value stays. S replaces W, but W does not replace S, E or Exit,
// so a weaker request cannot overwrite those values.
TEST(RestartStores, Values) {
  EXPECT_STREQ(RestartValueAfter(RestartStore::kMoveOnReboot, ""), "S");
  EXPECT_STREQ(RestartValueAfter(RestartStore::kMoveOnReboot, "W"), "S");
  EXPECT_STREQ(RestartValueAfter(RestartStore::kWininit, ""), "W");
  EXPECT_STREQ(RestartValueAfter(RestartStore::kBatch, "N"), "W");
  EXPECT_EQ(RestartValueAfter(RestartStore::kWininit, "E"), nullptr);
  EXPECT_EQ(RestartValueAfter(RestartStore::kWininit, "S"), nullptr);
  EXPECT_EQ(RestartValueAfter(RestartStore::kBatch, "Exit"), nullptr);
  contract::BoundedString<1024> lines;
  // The rename command takes a bare file name as its target, hence a.dll without a folder. The del
  // must come first, because rename fails while the old file exists.
  ASSERT_TRUE(BatchLines("C:\\APP\\A.DLL", "C:\\APP\\~QMH0001.TMP", "a.dll", &lines));
  EXPECT_STREQ(lines.c_str(), "del C:\\APP\\A.DLL\r\nrename C:\\APP\\~QMH0001.TMP a.dll\r\n");
}

}  // namespace
}  // namespace kest

namespace kest {
namespace {

// One object serves as the user pointer for all three callbacks. The request is recorded before ok
// is returned, so it can be checked for a failing store too.
struct FakeStores {
  bool ok = true;
  std::string written;
};
bool FakeMove(void* user, const char* source, const char* destination) {
  auto* f = static_cast<FakeStores*>(user);
  f->written = std::string("move ") + source + " " + destination;
  return f->ok;
}
// The destination comes before the source here, the reverse of the move callback, matching the
// destination=source form of the entry.
bool FakeWininit(void* user, const char* destination, const char* source) {
  auto* f = static_cast<FakeStores*>(user);
  f->written = std::string("[rename] ") + destination + "=" + source;
  return f->ok;
}
bool FakeBatch(void* user, const char* text, uint32_t length) {
  auto* f = static_cast<FakeStores*>(user);
  // Uses the given length and does not rely on a terminating zero.
  f->written.assign(text, length);
  return f->ok;
}

// The move store receives the long destination path, wininit the short one, and the batch store
// the short path for del with the long path's file name for rename. A failed store must leave
// nothing scheduled, no new restart value and no pending batch. With E or S already set,
// scheduling still succeeds and only the restart value is left alone.
TEST(RestartStores, OutcomesWithWorkingAndFailingStores) {
  struct Case {
    RestartStore store;
    bool storeOk;
    const char* current;
    bool scheduled;
    const char* restart;  // null: unchanged
    bool batch;
    const char* written;
  } cases[] = {
      {RestartStore::kMoveOnReboot, true, "", true, "S", false,
       "move C:\\APP\\~QMH0001.TMP C:\\App Dir\\a.dll"},
      {RestartStore::kMoveOnReboot, false, "", false, nullptr, false,
       "move C:\\APP\\~QMH0001.TMP C:\\App Dir\\a.dll"},
      {RestartStore::kWininit, true, "", true, "W", false,
       "[rename] C:\\APPDIR~1\\A.DLL=C:\\APP\\~QMH0001.TMP"},
      {RestartStore::kWininit, true, "E", true, nullptr, false, nullptr},
      {RestartStore::kWininit, true, "S", true, nullptr, false, nullptr},
      {RestartStore::kWininit, false, "", false, nullptr, false, nullptr},
      {RestartStore::kBatch, true, "", true, "W", true,
       "del C:\\APPDIR~1\\A.DLL\r\nrename C:\\APP\\~QMH0001.TMP a.dll\r\n"},
      {RestartStore::kBatch, false, "", false, nullptr, false, nullptr},
  };
  for (const Case& c : cases) {
    FakeStores fake;
    fake.ok = c.storeOk;
    RestartStoreOps ops = {FakeMove, FakeWininit, FakeBatch, &fake};
    RestartStoreOutcome out = StoreRestartReplace(c.store, ops, "C:\\APP\\~QMH0001.TMP",
                                                  "C:\\APPDIR~1\\A.DLL", "C:\\App Dir\\a.dll",
                                                  c.current);
    std::string what = std::to_string(int(c.store)) + (c.storeOk ? " ok " : " failing ") + c.current;
    EXPECT_EQ(out.scheduled, c.scheduled) << what;
    if (c.restart) {
      EXPECT_STREQ(out.restart, c.restart) << what;
    } else {
      EXPECT_EQ(out.restart, nullptr) << what;
    }
    EXPECT_EQ(out.batchPending, c.batch) << what;
    // A null here skips the check; it does not mean that nothing was written.
    if (c.written) {
      EXPECT_EQ(fake.written, c.written) << what;
    }
  }
}

}  // namespace
}  // namespace kest
