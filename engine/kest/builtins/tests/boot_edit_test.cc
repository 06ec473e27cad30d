/*
 * Checks the editors of boot, text and INI files on an in-memory file system. Cases put files into
 * a host, run one edit, then compare the file's bytes, the temporary copy, open handles, reported
 * errors and the log. The RESTART variable lives in the engine's variable table, not in the host,
 * so a test that wants it empty needs a fresh table as well as a fresh host.
 */
#include "engine/kest/builtins/boot_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/variables.h"
#include "engine/kest/builtins/tests/memory_files.h"

namespace kest {
namespace builtins {
namespace {

// Separates the fields of an edit's parameter string.
const char kDel = '\x7f';

class BootEdit : public ::testing::Test {
 protected:
  // Also called by hand inside loops, to empty RESTART between cases. The new table must be put in
  // use right after the reset, because the reset destroys the one in use before.
  void SetUp() override {
    table_.reset(new engine::VariableTable());
    engine::UseVariableTable(table_.get());
  }
  std::string Restart() {
    char v[16];
    engine::GetVariable("RESTART", v, sizeof v);
    return v;
  }
  // The files that are left besides the ones named.
  std::vector<std::string> Names() {
    std::vector<std::string> n;
    for (auto& f : host_.files.files) n.push_back(f.first);
    return n;
  }
  std::unique_ptr<engine::VariableTable> table_;
  TestHost host_;
};

// Collects lines until the reader returns something other than kLine, and leaves that result in
// `last`, so a caller can tell a clean end from a line that is too long.
std::vector<std::string> ReadAll(const std::string& bytes, LineReader::Result* last) {
  MemoryFiles files;
  files.Put("F", bytes);
  int32_t h = files.OpenRead("F");
  LineReader reader(files, h, kMaxEditLine);
  std::vector<std::string> lines;
  std::string line;
  while ((*last = reader.Next(&line)) == LineReader::kLine) lines.push_back(line);
  return lines;
}

// A CR ends a line and takes a directly following LF with it, so "a\r\r\nb" holds an empty line in
// the middle. With 16383 characters before it, a CR LF pair straddles the 16 KB mark and must
// still count as one end. A line of exactly kMaxEditLine is accepted; one of 70000 is not.
TEST(LineReaderTest, LineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
    LineReader::Result last;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}, LineReader::kEnd},
      {"a\rb\r", {"a", "b"}, LineReader::kEnd},
      {"a\nb\n", {"a\nb\n"}, LineReader::kEnd},  // line feeds stay in their line
      {"a\r\r\nb", {"a", "", "b"}, LineReader::kEnd},
      {"", {}, LineReader::kEnd},
      {"\r\n", {""}, LineReader::kEnd},
      {std::string(16383, 'x') + "\r\ny", {std::string(16383, 'x'), "y"}, LineReader::kEnd},
      {std::string(kMaxEditLine, 'x'), {std::string(kMaxEditLine, 'x')}, LineReader::kEnd},
      {"ok\r\n" + std::string(70000, 'x') + "\r\n", {"ok"}, LineReader::kTooLong},
  };
  for (const Case& c : cases) {
    LineReader::Result last;
    std::vector<std::string> lines = ReadAll(c.bytes, &last);
    EXPECT_EQ(lines, c.lines) << c.bytes.substr(0, 20);
    EXPECT_EQ(last, c.last) << c.bytes.substr(0, 20);
  }
}

// The order is fixed: flags, file, new line, match text, prefix for the found line, line number.
// Empty fields keep their separators, so that the later ones stay in place.
std::string Params(uint32_t flags, const std::string& file, const std::string& line,
                   const std::string& match, const std::string& prefix, const std::string& number) {
  return std::to_string(flags) + kDel + file + kDel + line + kDel + match + kDel + prefix + kDel +
         number;
}

// Bits 3 and 4 place the new line: 0x00 before the found line, 0x08 instead of it, 0x10 after it.
// 0x18 replaces a matched line but inserts before a numbered one. Bit 0 compares with case, bit 1
// ignores indentation, and 0x60 holds the kind of match. A match that fails falls back to the line
// number, and without a usable number the new line goes to the end.
TEST_F(BootEdit, LineEditorPositionsKindsAndNumbers) {
  // Two REM lines and two set lines, one of them indented, so that a row shows which of several
  // candidates was taken.
  const std::string original = "REM one\r\nset x=1\r\n   set y\r\nREM three\r\n";
  struct Case {
    uint32_t flags;
    const char *match, *prefix, *number, *want;
  } cases[] = {
      {0x00, "set", "", "", "REM one\r\nNEW\r\nset x=1\r\n   set y\r\nREM three\r\n"},
      {0x08, "SET", "", "", "REM one\r\nNEW\r\n   set y\r\nREM three\r\n"},
      {0x10, "set", "", "", "REM one\r\nset x=1\r\nNEW\r\n   set y\r\nREM three\r\n"},
      {0x18, "set", "", "", "REM one\r\nNEW\r\n   set y\r\nREM three\r\n"},
      {0x20 | 0x08, "Y", "", "", "REM one\r\nset x=1\r\nNEW\r\nREM three\r\n"},
      {0x40 | 0x08, "three", "", "", "REM one\r\nset x=1\r\n   set y\r\nNEW\r\n"},
      {0x60 | 0x08, "rem", "", "", "NEW\r\nset x=1\r\n   set y\r\nREM three\r\n"},
      // With case, "SET" matches no line: the new line goes to the end.
      {0x01 | 0x08, "SET", "", "", "REM one\r\nset x=1\r\n   set y\r\nREM three\r\nNEW\r\n"},
      // Trim lets the indented line match first... after the unindented one.
      {0x02 | 0x08, "SET Y", "", "", "REM one\r\nset x=1\r\nNEW\r\nREM three\r\n"},
      {0x08, "SET Y", "", "", "REM one\r\nset x=1\r\n   set y\r\nREM three\r\nNEW\r\n"},
      {0x00, "set x", "REM ", "", "REM one\r\nNEW\r\nREM set x=1\r\n   set y\r\nREM three\r\n"},
      {0x10, "set x", "; ", "", "REM one\r\n; set x=1\r\nNEW\r\n   set y\r\nREM three\r\n"},
      {0x00, "", "", "2", "REM one\r\nNEW\r\nset x=1\r\n   set y\r\nREM three\r\n"},
      {0x08, "", "", "2", "REM one\r\nNEW\r\n   set y\r\nREM three\r\n"},
      {0x18, "", "", "2", "REM one\r\nNEW\r\nset x=1\r\n   set y\r\nREM three\r\n"},
      {0x00, "", "", "1", "NEW\r\nREM one\r\nset x=1\r\n   set y\r\nREM three\r\n"},
      {0x00, "", "", "9", "REM one\r\nset x=1\r\n   set y\r\nREM three\r\nNEW\r\n"},
      {0x00, "nothing", "", "1", "NEW\r\nREM one\r\nset x=1\r\n   set y\r\nREM three\r\n"},
  };
  for (const Case& c : cases) {
    TestHost host;
    host.files.Put("C:\\D\\T.TXT", original);
    int32_t r = EditTextFileLine(host, Params(c.flags, "C:\\D\\T.TXT", "NEW", c.match, c.prefix,
                                              c.number), nullptr, 0);
    std::string where = "flags " + std::to_string(c.flags) + " match '" + c.match + "' line " +
                        c.number;
    EXPECT_EQ(r, 0) << where;
    EXPECT_EQ(host.files.Get("C:\\D\\T.TXT"), c.want) << where;
    // The temporary copy is made in the target's own folder and must be gone after the edit.
    EXPECT_FALSE(host.files.Has("C:\\D\\~QMRT383.TMP")) << where;
    EXPECT_EQ(host.files.openHandles, 0) << where;
    EXPECT_TRUE(host.errors.empty()) << where;
  }
}

// A lone LF does not end a line, so "a\nb\n" is copied as one line and gets a CR LF of its own
// before NEW. In the same way an unended last line gains a CR LF. A line over the limit fails the
// edit and leaves the file as it was.
TEST_F(BootEdit, TextFilesKeepEveryByte) {
  struct Case {
    const char* name;
    std::string before;
    std::string params;
    int32_t result;
    std::string after;
  } cases[] = {
      {"LF only", "a\nb\n", Params(0, "C:\\T.TXT", "NEW", "", "", ""), 0, "a\nb\n\r\nNEW\r\n"},
      {"a line too long", "x\r\n" + std::string(70000, 'y'),
       Params(0, "C:\\T.TXT", "NEW", "", "", ""), 1, "x\r\n" + std::string(70000, 'y')},
      {"last line without CR", "a\r\nb", Params(0, "C:\\T.TXT", "NEW", "", "", "2"), 0,
       "a\r\nNEW\r\nb\r\n"},
  };
  for (const Case& c : cases) {
    TestHost host;
    host.files.Put("C:\\T.TXT", c.before);
    EXPECT_EQ(EditTextFileLine(host, c.params, nullptr, 0), c.result) << c.name;
    EXPECT_EQ(host.files.Get("C:\\T.TXT"), c.after) << c.name;
    EXPECT_FALSE(host.files.Has("C:\\~QMRT383.TMP")) << c.name;
    // The result doubles as the expected number of errors: 0 for none, 1 for a single report.
    EXPECT_EQ(host.errors.size(), size_t(c.result)) << c.name;
  }
  // A write that fails in the middle leaves the file as it was.
  TestHost host;
  host.files.Put("C:\\T.TXT", "a\r\nb\r\nc\r\n");
  host.files.failWriteAt = 3;
  EXPECT_EQ(EditTextFileLine(host, Params(0, "C:\\T.TXT", "NEW", "C", "", ""), nullptr, 0), 1);
  // The new text is built in the temporary copy, so a failed write costs only that copy.
  EXPECT_EQ(host.files.Get("C:\\T.TXT"), "a\r\nb\r\nc\r\n");
  EXPECT_FALSE(host.files.Has("C:\\~QMRT383.TMP"));
  EXPECT_EQ(host.files.openHandles, 0);
}

TEST_F(BootEdit, NewTextFileAndTestMode) {
  EXPECT_EQ(EditTextFileLine(host_, Params(4, "C:\\N.TXT", "only", "", "", ""), nullptr, 0), 0);
  EXPECT_EQ(host_.files.Get("C:\\N.TXT"), "only\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"C:\\N.TXT"});  // no backup, no copy
  EXPECT_EQ(Restart(), "");

  TestHost host;
  host.testMode = true;
  host.files.Put("C:\\AUTOEXEC.BAT", "x\r\n");
  // In test mode the four editors report success and change nothing. The last one returns 0
  // although this host has no SYSTEM.INI, which outside test mode is an error.
  EXPECT_EQ(EditTextFileLine(host, Params(4, "", "y", "", "", ""), "AUTOEXEC.BAT", 1), 0);
  EXPECT_EQ(AddToAutoexecPath(host, 0, "C:\\NEW"), 0);
  EXPECT_EQ(SetFilesAndBuffers(host, 30, 20), 0);
  EXPECT_EQ(EditSystemIniDevice(host, "device=x.386"), 0);
  // One file left means that no CONFIG.SYS, backup or temporary copy was made.
  EXPECT_EQ(host.files.files.size(), 1u);
  EXPECT_EQ(host.files.Get("C:\\AUTOEXEC.BAT"), "x\r\n");
}

TEST_F(BootEdit, BootFileEdits) {
  // Already there, ignoring case and surrounding white space.
  host_.files.Put("C:\\AUTOEXEC.BAT", "  Set Path=C:\\DOS \t\r\n");
  EXPECT_EQ(EditTextFileLine(host_, Params(4, "", "set path=c:\\dos", "", "", "1"),
                             "AUTOEXEC.BAT", kBackupAutoexec), 0);
  // A line that is already there makes the edit a no-op: no backup, no RESTART and no backup bit.
  EXPECT_EQ(Names(), std::vector<std::string>{"C:\\AUTOEXEC.BAT"});
  EXPECT_EQ(Restart(), "");
  EXPECT_EQ(host_.bits, 0);

  // Two edits with backups leave one backup: the file before the first.
  const std::string original = "DEVICE=HIMEM.SYS\r\n";
  host_.files.Put("C:\\CONFIG.SYS", original);
  EXPECT_EQ(EditTextFileLine(host_, Params(4, "", "FILES=30", "", "", ""), "CONFIG.SYS",
                             kBackupConfigSys), 0);
  // Must run on the same host_ as the first edit. CONFIG.001 then still holds the text from before
  // both edits, and the log names the file and its backup once, not twice.
  EXPECT_EQ(EditTextFileLine(host_, Params(4, "", "BUFFERS=20", "", "", ""), "CONFIG.SYS",
                             kBackupConfigSys), 0);
  EXPECT_EQ(host_.files.Get("C:\\CONFIG.001"), original);
  EXPECT_FALSE(host_.files.Has("C:\\CONFIG.002"));
  EXPECT_EQ(host_.files.Get("C:\\CONFIG.SYS"), original + "FILES=30\r\nBUFFERS=20\r\n");
  EXPECT_FALSE(host_.files.Has("C:\\~QMRT382.TMP"));
  EXPECT_EQ(host_.bits, kBackupConfigSys);
  EXPECT_EQ(Restart(), "S");
  EXPECT_EQ(host_.log, "File Edit: C:\\CONFIG.SYS\r\nBackup Copy: C:\\CONFIG.001\r\n");
}

// The drive letter comes from comspec, in upper case, with C: when there is none. If the file is
// not there but is on C:, C: is used. When C: cannot be written the choice moves to A:, and when
// neither can, the call fails. The temporary copy goes to the root of the chosen drive.
TEST_F(BootEdit, BootDrive) {
  struct Case {
    const char* comspec;
    std::vector<std::string> present;
    std::vector<std::string> readOnly;
    int32_t result;
    const char *path, *temp;
    bool source;
  } cases[] = {
      {"d:\\COMMAND.COM", {"D:\\AUTOEXEC.BAT"}, {}, 0, "D:\\AUTOEXEC.BAT", "D:\\~QMRT382.TMP", true},
      {"D:\\COMMAND.COM", {"C:\\AUTOEXEC.BAT"}, {}, 0, "C:\\AUTOEXEC.BAT", "C:\\~QMRT382.TMP", true},
      {"COMMAND.COM", {}, {}, 0, "C:\\AUTOEXEC.BAT", "C:\\~QMRT382.TMP", false},
      {"", {"A:\\AUTOEXEC.BAT"}, {"C:\\"}, 0, "A:\\AUTOEXEC.BAT", "A:\\~QMRT382.TMP", true},
      {"", {}, {"C:\\"}, 0, "A:\\AUTOEXEC.BAT", "A:\\~QMRT382.TMP", false},
      {"", {}, {"C:\\", "A:\\"}, 1, "", "", false},
  };
  for (const Case& c : cases) {
    TestHost host;
    host.comspec = c.comspec;
    for (const std::string& p : c.present) host.files.Put(p, "x");
    host.files.readOnlyRoots = c.readOnly;
    BootFile f;
    EXPECT_EQ(OpenBootFile(host, "AUTOEXEC.BAT", &f), c.result) << c.comspec;
    if (c.result != 0) {
      // A failed open must leave nothing for the caller to close, so the paths are not looked at.
      EXPECT_EQ(host.files.openHandles, 0);
      continue;
    }
    EXPECT_EQ(f.path, c.path) << c.comspec;
    EXPECT_EQ(f.tempPath, c.temp) << c.comspec;
    // A missing boot file is no error: source is then negative, while the temporary copy is open
    // all the same.
    EXPECT_EQ(f.source >= 0, c.source) << c.comspec;
    // Ends what OpenBootFile began: both handles are closed and the copy is deleted, also when
    // source is negative.
    DiscardTempCopy(host.files, f.source, f.temp, f.tempPath);
    EXPECT_FALSE(host.files.Has(c.temp));
    EXPECT_EQ(host.files.openHandles, 0);
  }
}

// The extension gives way to the first free number, with names compared ignoring case. A dot in a
// folder name does not count, so "DIR.X\AUTOEXEC" gets ".001" added. The limit is on the new name:
// 3 + 248 + 4 is 255 characters and fits, while 249 makes 256 and is refused, though that target
// itself has only 255.
TEST_F(BootEdit, BackupNames) {
  struct Case {
    std::string target;
    std::vector<std::string> existing;
    bool fits;
    std::string want;
  } cases[] = {
      {"C:\\CONFIG.SYS", {}, true, "C:\\CONFIG.001"},
      {"C:\\CONFIG.SYS", {"C:\\CONFIG.001", "C:\\config.002"}, true, "C:\\CONFIG.003"},
      {"C:\\DIR.X\\AUTOEXEC", {}, true, "C:\\DIR.X\\AUTOEXEC.001"},
      {"C:\\WIN\\SYSTEM.INI", {}, true, "C:\\WIN\\SYSTEM.001"},
      {"C:\\" + std::string(248, 'n') + ".TXT", {}, true, "C:\\" + std::string(248, 'n') + ".001"},
      {"C:\\" + std::string(249, 'n') + ".TX", {}, false, ""},
  };
  for (const Case& c : cases) {
    MemoryFiles files;
    for (const std::string& e : c.existing) files.Put(e, "");
    std::string out;
    EXPECT_EQ(BackupName(files, c.target, &out), c.fits) << c.target;
    if (c.fits) {
      EXPECT_EQ(out, c.want) << c.target;
    }
  }
  // All up to 998 taken: 999 is used (and given up first).
  MemoryFiles files;
  // Number 999 is taken too, so the answer below is the last resort and not a free name.
  for (int i = 1; i <= 999; ++i) {
    char n[32];
    snprintf(n, sizeof n, "C:\\A.%03d", i);
    files.Put(n, "");
  }
  std::string out;
  EXPECT_TRUE(BackupName(files, "C:\\A.B", &out));
  EXPECT_EQ(out, "C:\\A.999");
}

// With a backup there are two moves, target to backup and then copy to target; without one there
// is a single move. failMove is the number of the move that fails, 0 for none. When the second
// fails, the old file has already been moved away and must be put back, which is why "old" is
// expected with no CONFIG.001 left.
TEST_F(BootEdit, ReplaceWithBackupNeverLosesTheTarget) {
  struct Case {
    const char* name;
    bool noBackup;
    int failMove;
    int32_t result;
    const char* target;  // what C:\CONFIG.SYS holds afterwards
    bool backup;
  } cases[] = {
      {"backup", false, 0, 0, "new", true},
      {"no backup", true, 0, 0, "new", false},
      {"first move fails", false, 1, 1, "old", false},
      {"second move fails", false, 2, 1, "old", false},
      {"no backup, move fails", true, 1, 1, "old", false},
  };
  for (const Case& c : cases) {
    TestHost host;
    host.files.Put("C:\\CONFIG.SYS", "old");
    host.files.Put("C:\\~QMRT382.TMP", "new");
    host.files.failMove = c.failMove;
    EXPECT_EQ(ReplaceWithBackup(host, "C:\\CONFIG.SYS", "C:\\~QMRT382.TMP", c.noBackup), c.result)
        << c.name;
    EXPECT_EQ(host.files.Get("C:\\CONFIG.SYS"), c.target) << c.name;
    EXPECT_EQ(host.files.Has("C:\\CONFIG.001"), c.backup) << c.name;
    EXPECT_FALSE(host.files.Has("C:\\~QMRT382.TMP")) << c.name;
    // A failure is reported once, under the target's name and not the temporary copy's.
    EXPECT_EQ(host.errors, c.result ? std::vector<std::string>{"C:\\CONFIG.SYS"}
                                    : std::vector<std::string>{})
        << c.name;
    EXPECT_EQ(host.log.empty(), !c.backup) << c.name;
  }
}

// Flag 1 puts the directory in front, flag 2 stops after the first PATH line; otherwise each PATH
// line gets it. The text before the list keeps its spelling and spacing. With no PATH line, "SET
// PATH=dir;%PATH%" is added at the end. The percent row would be garbled if the directory were
// ever used as a format string.
TEST_F(BootEdit, PathLines) {
  struct Case {
    const char* name;
    std::string before;
    uint32_t flags;
    const char* dir;
    std::string after;
    const char* restart;
  } cases[] = {
      {"append", "PATH C:\\DOS\r\n", 0, "C:\\NEW", "PATH C:\\DOS;C:\\NEW\r\n", "S"},
      {"front", "path=C:\\DOS\r\n", 1, "C:\\NEW", "path=C:\\NEW;C:\\DOS\r\n", "S"},
      {"set form", "@ SET  PATH = C:\\DOS\r\n", 1, "C:\\NEW", "@ SET  PATH = C:\\NEW;C:\\DOS\r\n", "S"},
      {"present", "PATH=C:\\new;C:\\DOS\r\n", 0, "C:\\NEW", "PATH=C:\\new;C:\\DOS\r\n", ""},
      {"none", "REM x\r\n", 0, "C:\\NEW", "REM x\r\nSET PATH=C:\\NEW;%PATH%\r\n", "S"},
      {"no file", "", 0, "C:\\NEW", "SET PATH=C:\\NEW;%PATH%\r\n", "S"},
      {"first only", "PATH A\r\nPATH B\r\n", 2, "C:\\N", "PATH A;C:\\N\r\nPATH B\r\n", "S"},
      {"every line", "PATH A\r\nPATH B\r\n", 0, "C:\\N", "PATH A;C:\\N\r\nPATH B;C:\\N\r\n", "S"},
      {"percent", "", 0, "C:\\50%d%s", "SET PATH=C:\\50%d%s;%PATH%\r\n", "S"},
      {"long line", "PATH " + std::string(600, 'p') + "\r\n", 0, "C:\\N",
       "PATH " + std::string(600, 'p') + ";C:\\N\r\n", "S"},
  };
  for (const Case& c : cases) {
    SetUp();
    TestHost host;
    // The "percent" row also has empty text but does get a file, so an empty file and a missing
    // one are both covered.
    if (!c.before.empty() || std::string(c.name) != "no file")
      host.files.Put("C:\\AUTOEXEC.BAT", c.before);
    EXPECT_EQ(AddToAutoexecPath(host, c.flags, c.dir), 0) << c.name;
    EXPECT_EQ(host.files.Get("C:\\AUTOEXEC.BAT"), c.after) << c.name;
    EXPECT_FALSE(host.files.Has("C:\\~QMRT382.TMP")) << c.name;
    // A directory that is already listed must not ask for a restart.
    EXPECT_EQ(Restart(), c.restart) << c.name;
  }

  // Entries are compared whole and ignoring case: "C:\AB" does not count as "C:\A". An empty list
  // takes the directory without a separator, and the return value tells whether the list changed.
  struct ListCase {
    std::string path, dir;
    bool front, changed;
    std::string after;
  } lists[] = {
      {"C:\\A;C:\\B", "c:\\b", false, false, "C:\\A;C:\\B"},
      {"C:\\A;C:\\B", "C:\\N", false, true, "C:\\A;C:\\B;C:\\N"},
      {"C:\\A", "C:\\N", true, true, "C:\\N;C:\\A"},
      {"", "C:\\N", false, true, "C:\\N"},
      {"C:\\AB", "C:\\A", false, true, "C:\\AB;C:\\A"},
      {std::string(1500, 'x'), "%SystemRoot%\\N", false, true,
       std::string(1500, 'x') + ";%SystemRoot%\\N"},
  };
  for (const ListCase& c : lists) {
    std::string p = c.path;
    EXPECT_EQ(AddToPathList(&p, c.dir, c.front), c.changed) << c.path.substr(0, 20);
    EXPECT_EQ(p, c.after) << c.path.substr(0, 20);
  }
}

// A device line whose file name matches but whose folder differs is commented out with ";", and
// the new line goes to the end of [386Enh], before [other]. A parameter that itself starts with
// ";" only comments out. A bare name is written as given but logged with the system folder.
// Without the section nothing changes, and the result is still 0.
TEST_F(BootEdit, SystemIniDevices) {
  const std::string ini =
      "[boot]\r\nshell=Explorer.exe\r\n[386Enh]\r\ndevice=C:\\OLD\\VX.386\r\nkeyboard=x\r\n"
      "[other]\r\na=1\r\n";
  struct Case {
    const char* name;
    std::string before, param;
    std::string after, log, restart;
  } cases[] = {
      {"other path", ini, "device=C:\\NEW\\VX.386",
       "[boot]\r\nshell=Explorer.exe\r\n[386Enh]\r\n;device=C:\\OLD\\VX.386\r\nkeyboard=x\r\n"
       "device=C:\\NEW\\VX.386\r\n[other]\r\na=1\r\n",
       "Add Device: C:\\NEW\\VX.386\r\n", "W"},
      {"already there", ini, "DEVICE=c:\\old\\vx.386  ", ini, "", ""},
      {"bare name", ini, "device=VY.386",
       "[boot]\r\nshell=Explorer.exe\r\n[386Enh]\r\ndevice=C:\\OLD\\VX.386\r\nkeyboard=x\r\n"
       "device=VY.386\r\n[other]\r\na=1\r\n",
       "Add Device: C:\\WINDOWS\\SYSTEM\\VY.386\r\n", "W"},
      {"removal", ini, ";device=vx.386",
       "[boot]\r\nshell=Explorer.exe\r\n[386Enh]\r\n;device=C:\\OLD\\VX.386\r\nkeyboard=x\r\n"
       "[other]\r\na=1\r\n",
       "", "W"},
      {"section at the end", "[386Enh]\r\nx=1", "device=*vmm",
       "[386Enh]\r\nx=1\r\ndevice=*vmm\r\n", "Add Device: C:\\WINDOWS\\SYSTEM\\*vmm\r\n", "W"},
      {"no section", "[boot]\r\na=1\r\n", "device=VY.386", "[boot]\r\na=1\r\n", "", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    TestHost host;
    host.files.Put("C:\\WINDOWS\\SYSTEM.INI", c.before);
    EXPECT_EQ(EditSystemIniDevice(host, c.param), 0) << c.name;
    EXPECT_EQ(host.files.Get("C:\\WINDOWS\\SYSTEM.INI"), c.after) << c.name;
    // The device line comes first, then the backup lines.
    EXPECT_EQ(host.log.compare(0, c.log.size(), c.log), 0) << c.name << ": " << host.log;
    // Comparing with an empty expected log passes whatever the log holds, so this check is what
    // catches an unwanted device line.
    EXPECT_EQ(host.log.find("Add Device") != std::string::npos, !c.log.empty()) << c.name;
    EXPECT_EQ(Restart(), c.restart) << c.name;
    EXPECT_FALSE(host.files.Has("C:\\WINDOWS\\~QMRT382.TMP")) << c.name;
  }
  // RESTART S stays S; a missing SYSTEM.INI is a file error.
  engine::SetVariable("RESTART", "S");
  TestHost host;
  host.files.Put("C:\\WINDOWS\\SYSTEM.INI", ini);
  EXPECT_EQ(EditSystemIniDevice(host, "device=C:\\NEW\\VX.386"), 0);
  EXPECT_EQ(Restart(), "S");
  // A fresh host without files; the error carries the bare file name, not the full path.
  TestHost none;
  EXPECT_EQ(EditSystemIniDevice(none, "device=x"), 1);
  EXPECT_EQ(none.errors, std::vector<std::string>{"SYSTEM.INI"});

  // The comparison key drops outer blanks, a trailing "; note" and the folder of the value, so the
  // same driver in two folders gives one key. A line that starts with ";" loses only its blanks,
  // and a backslash before the "=" is left alone.
  struct Norm {
    const char *line, *key;
  } norms[] = {
      {"  device=C:\\WIN\\VX.386 ; note  ", "device=VX.386"},
      {"; device=C:\\A\\B  ", "; device=C:\\A\\B"},
      {"keyboard=x", "keyboard=x"},
      {"C:\\A\\B=x", "C:\\A\\B=x"},
  };
  for (const Norm& n : norms) EXPECT_EQ(NormalizeIniLine(n.line), n.key) << n.line;
}

// Numbers are only ever raised, and a request of 0 leaves its setting alone. A raised line keeps
// its start and loses what follows the number: "  files = 10 rest" becomes "  files = 30". Missing
// lines go to the top of the file, Files before Buffers. "FILES=" without a number counts as
// present, so it is neither changed nor doubled.
TEST_F(BootEdit, FilesAndBuffers) {
  struct Case {
    const char* name;
    std::string before;
    bool exists;
    int32_t files, buffers;
    std::string after;
    bool changed;
  } cases[] = {
      {"raise", "FILES=20\r\n", true, 30, 0, "FILES=30\r\n", true},
      {"keep higher", "FILES=40\r\n", true, 30, 0, "FILES=40\r\n", false},
      {"both", "  files = 10 rest\r\nBUFFERS=5\r\n", true, 30, 20, "  files = 30\r\nBUFFERS=20\r\n", true},
      {"missing lines", "DEVICE=X\r\n", true, 30, 20, "Files=30\r\nBuffers=20\r\nDEVICE=X\r\n", true},
      {"no file", "", false, 30, 20, "Files=30\r\nBuffers=20\r\n", true},
      {"no number", "FILES=\r\n", true, 30, 0, "FILES=\r\n", false},
  };
  for (const Case& c : cases) {
    SetUp();
    TestHost host;
    if (c.exists) host.files.Put("C:\\CONFIG.SYS", c.before);
    EXPECT_EQ(SetFilesAndBuffers(host, c.files, c.buffers), 0) << c.name;
    EXPECT_EQ(host.files.Get("C:\\CONFIG.SYS"), c.after) << c.name;
    EXPECT_EQ(Restart(), c.changed ? "S" : "") << c.name;
    // The bit follows the change and not the backup: the "no file" row sets it although there was
    // nothing to copy.
    EXPECT_EQ(host.bits, c.changed ? kBackupConfigSys : 0) << c.name;
    EXPECT_FALSE(host.files.Has("C:\\~QMRT382.TMP")) << c.name;
  }
}

}  // namespace
}  // namespace builtins
}  // namespace kest
