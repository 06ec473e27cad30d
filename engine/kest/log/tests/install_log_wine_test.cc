// The install log in-process under Wine: the temporary log, its header and
// entries, pausing, the records 0x1C and 0x1E and the append at closing.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/dll/core_seam.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/log/install_log.h"
#include "engine/kest/log/log_records.h"
#include "stub/stub_context.h"

namespace kest {
namespace {

// Binary mode keeps CR LF as written. A file that cannot be opened reads as an empty string, so a
// check that some text is absent also holds when the file is missing.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Env(const char* name) {
  char v[256];
  DWORD n = GetEnvironmentVariableA(name, v, sizeof v);
  // When the buffer is too small the call returns the size it needs, so a value that is too long
  // counts as unset, like an empty one.
  return n > 0 && n < sizeof v ? std::string(v) : std::string();
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// Gives each test its own variable table, script header and folder, with final.log in that folder
// as the final log. Tests open a temporary log, write to it, close it and then read the final log,
// since an open log cannot be read.
class InstallLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.reset(new engine::VariableTable());
    engine::UseVariableTable(table_.get());
    ResetEngineState();
    ctx_ = StubContext();
    g.ctx = &ctx_;
    engine::g_header = engine::ScriptHeader();
    lstrcpyA(engine::g_header.windowTitle, "Log Test");
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char dir[MAX_PATH];
    // With 0 as its number the call creates a file under a unique name. That file is deleted so
    // that a folder can take the name.
    GetTempFileNameA(temp, "KLT", 0, dir);
    DeleteFileA(dir);
    CreateDirectoryA(dir, nullptr);
    dir_ = dir;
    finalLog_ = dir_ + "\\final.log";
    engine::SetVariable("LOGDIR", dir_.c_str());
    SetFinalLogPath(finalLog_.c_str());
  }
  void TearDown() override {
    // A failed ASSERT leaves the test body early, perhaps with a log still open. It is closed
    // while the variable table is still in use.
    CloseInstallLog();
    // The engine must drop its pointer before the fixture destroys table_.
    engine::UseVariableTable(nullptr);
  }
  std::string TempLog(const char* name) { return dir_ + "\\" + name; }
  // Runs one record from bytes.
  int Run(const std::vector<uint8_t>& bytes, int (*executor)()) {
    // The bytes are copied into a member because engine::g_ip still points at them after Run
    // returns.
    record_ = bytes;
    record_.push_back(0x3F);
    engine::g_ip = record_.data();
    return executor();
  }
  // Lays out opcode, fixed bytes, string and terminator: Record(0x1E, {1}, "") gives 1E 01 00.
  static std::vector<uint8_t> Record(uint8_t op, std::vector<uint8_t> fixed, const std::string& s) {
    std::vector<uint8_t> r{op};
    for (uint8_t b : fixed) r.push_back(b);
    for (char c : s) r.push_back(uint8_t(c));
    r.push_back(0);
    return r;
  }

  std::unique_ptr<engine::VariableTable> table_;
  // g.ctx points at this object, so it has to live as long as the test.
  StubContext ctx_;
  std::string dir_, finalLog_;
  std::vector<uint8_t> record_;
};

// Two runs share one final path; the second must add to the file and leave the first run's bytes
// alone.
TEST_F(InstallLogTest, TwoLogsAppendOneAfterTheOther) {
  std::string t1 = TempLog("one.tmp");
  ASSERT_TRUE(OpenInstallLog(t1.c_str()));
  EXPECT_NE(InstallLogHandle(), -1);
  WriteLogLine("first run");
  CloseInstallLog();
  EXPECT_EQ(InstallLogHandle(), -1);
  EXPECT_FALSE(Exists(t1)) << "the temporary log stays after a good append";
  std::string once = ReadAll(finalLog_);
  // rfind with position 0 can match only at the start, so this checks that the log begins with the
  // header.
  EXPECT_EQ(once.rfind("***  Installation Started ", 0), 0u) << once;
  EXPECT_NE(once.find("  ***\r\nTitle: Log Test\r\nSource: "), std::string::npos) << once;
  EXPECT_NE(once.find("\r\nfirst run\r\n"), std::string::npos) << once;

  ASSERT_TRUE(OpenInstallLog(TempLog("two.tmp").c_str()));
  WriteLogLine("second run");
  CloseInstallLog();
  std::string twice = ReadAll(finalLog_);
  EXPECT_EQ(twice.substr(0, once.size()), once) << "the old log is kept as it was";
  EXPECT_EQ(Count(twice, "Installation Started"), 2u);
  EXPECT_NE(twice.find("second run\r\n"), std::string::npos);
  WriteLogLine("after closing");  // no log: nothing, no crash
  // Comparing the whole file shows that a write without an open log does not reach the final log
  // either.
  EXPECT_EQ(ReadAll(finalLog_), twice);
}

// The line written before the pause is lost as well: a log still paused at closing is dropped
// whole, not just from the pause on.
TEST_F(InstallLogTest, PausedLogIsDiscarded) {
  std::string t = TempLog("paused.tmp");
  ASSERT_TRUE(OpenInstallLog(t.c_str()));
  WriteLogLine("kept");
  SetInstallLogPaused(true);
  EXPECT_TRUE(seam::InstallLogPaused());
  WriteLogLine("while paused");
  WriteLogText("raw while paused");
  WriteFileLogEntry("C:\\x.dll", false, 0, 0, nullptr);
  CloseInstallLog();
  EXPECT_FALSE(Exists(t));
  EXPECT_FALSE(Exists(finalLog_)) << "a paused log is never appended";
}

// Makes the append fail in two ways, by a locked final log and by a folder under its name. Both
// times the temporary log must survive as the only copy of the run's entries.
TEST_F(InstallLogTest, FailedAppendKeepsTheTemporaryLogAndTheFinalLog) {
  {
    std::ofstream f(finalLog_, std::ios::binary);
    f << "older runs\r\n";
  }
  // Share mode 0 keeps everyone else from opening the final log, so the append cannot start while
  // holder is open.
  HANDLE holder = CreateFileA(finalLog_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  std::string t = TempLog("held.tmp");
  ASSERT_TRUE(OpenInstallLog(t.c_str()));
  WriteLogLine("this run");
  CloseInstallLog();
  // The lock has to go before the final log is read below, since it would shut out ReadAll too.
  CloseHandle(holder);
  EXPECT_TRUE(Exists(t)) << "the run's log must not be lost when the append fails";
  EXPECT_NE(ReadAll(t).find("this run\r\n"), std::string::npos);
  EXPECT_EQ(ReadAll(finalLog_), "older runs\r\n");
  DeleteFileA(t.c_str());

  // A folder in the final log's place.
  SetFinalLogPath((dir_ + "\\folder.log").c_str());
  // A folder cannot be opened as a file for writing, so this append fails without a lock.
  CreateDirectoryA((dir_ + "\\folder.log").c_str(), nullptr);
  ASSERT_TRUE(OpenInstallLog(t.c_str()));
  CloseInstallLog();
  EXPECT_TRUE(Exists(t));
  DeleteFileA(t.c_str());
}

// An empty final path is not a failed append: the temporary log is deleted here, while a failed
// append keeps it.
TEST_F(InstallLogTest, EmptyFinalPathAppendsNothing) {
  SetFinalLogPath("");
  ASSERT_TRUE(OpenInstallLog(TempLog("empty.tmp").c_str()));
  CloseInstallLog();
  EXPECT_FALSE(Exists(TempLog("empty.tmp")));
}

// Only dir_ exists at this point, so both a and b have to be created before the append can
// succeed.
TEST_F(InstallLogTest, MissingFoldersOfTheFinalLogAreMade) {
  SetFinalLogPath((dir_ + "\\a\\b\\deep.log").c_str());
  ASSERT_TRUE(OpenInstallLog(TempLog("deep.tmp").c_str()));
  CloseInstallLog();
  EXPECT_TRUE(Exists(dir_ + "\\a\\b\\deep.log"));
}

// Test mode still opens a real temporary log; closing deletes it and leaves no final log behind.
TEST_F(InstallLogTest, TestModeWritesButNeverAppends) {
  g.runMode = kRunTest;
  std::string t = TempLog("test.tmp");
  ASSERT_TRUE(OpenInstallLog(t.c_str()));
  CloseInstallLog();
  EXPECT_FALSE(Exists(finalLog_));
  EXPECT_FALSE(Exists(t));
}

TEST_F(InstallLogTest, FileEntriesReadTheirDetailFromTheFile) {
  std::string file = dir_ + "\\data.bin";
  {
    std::ofstream f(file, std::ios::binary);
    f << "data";
  }
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME local, utc;
  // Packs 5 March 2001, 23:59:58. The year field 21 counts from 1980, and the seconds field 29
  // counts in twos.
  DosDateTimeToFileTime(uint16_t((21 << 9) | (3 << 5) | 5), uint16_t((23 << 11) | (59 << 5) | 29),
                        &local);
  // SetFileTime takes UTC while the log shows local time. Converting here makes the expected text
  // the same in every time zone.
  LocalFileTimeToFileTime(&local, &utc);
  SetFileTime(h, nullptr, nullptr, &utc);
  CloseHandle(h);

  std::string t = TempLog("detail.tmp");
  // The header depends on this bit too and stands before the first entry, so the option is set
  // before the log is opened.
  engine::g_header.scriptOptions = 0x40;
  ASSERT_TRUE(OpenInstallLog(t.c_str()));
  WriteFileLogEntry(file.c_str(), true, 0xBEEF, 4, nullptr);
  WriteFileLogEntry(file.c_str(), false, 0, 4, nullptr);  // 0x40 with CRC 0: no detail
  // This file does not exist, so its date, time and version columns stay empty, while size 9 and
  // CRC 1 come from the arguments.
  WriteFileLogEntry((dir_ + "\\none.dll").c_str(), false, 0x1, 9, nullptr);
  // The pending file holds the new data of an in-use replacement.
  WriteFileLogEntry((dir_ + "\\inuse.dll").c_str(), false, 0x2, 4, file.c_str());
  CloseInstallLog();  // the open log shares nothing
  std::string text = ReadAll(finalLog_);
  // The data file has no version resource, which leaves the empty column between the time and the
  // size.
  EXPECT_NE(text.find("File Overwrite: " + file + " | 03-05-2001 | 23:59:58 | | 4 | beef\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("File Copy: " + file + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("File Copy: " + dir_ + "\\none.dll | | | | 9 | 1\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("File Copy: " + dir_ + "\\inuse.dll | 03-05-2001 | 23:59:58 | | 4 | 2\r\n"),
            std::string::npos)
      << text;
  // The header's source detail follows 0x40 too.
  EXPECT_NE(text.find("\r\nSource: "), std::string::npos);
  size_t source = text.find("\r\nSource: ");
  // The match begins with the CR LF of the line before. Searching from two characters on finds the
  // end of the Source line itself.
  std::string sourceLine = text.substr(source, text.find("\r\n", source + 2) - source);
  // Three separators stand before date, time and length. A source that could not be opened would
  // give none.
  EXPECT_EQ(Count(sourceLine, " | "), 3u) << sourceLine;
}

// WriteLogEntry takes the kind of entry from the opcode at engine::g_ip, so each call below first
// points it at a small record of the right kind.
TEST_F(InstallLogTest, EntriesChosenByTheRecordAtTheInstructionPointer) {
  std::string t = TempLog("entries.tmp");
  ASSERT_TRUE(OpenInstallLog(t.c_str()));
  // The arguments carry no root, so the "RegDB Root: 2" expected below has to come from these
  // bytes.
  std::vector<uint8_t> reg{0x0A, 0x02, 0x02, 'K', 0, 'v', 0, 'n', 0};
  engine::g_ip = reg.data();
  LogEntryArgs a = {};
  a.path = "Software\\Kest";
  // The escape ends before y because y is not a hex digit; a letter from a to f there would become
  // part of it.
  a.value = "x\x7fy";
  a.former = "p\r\nq";
  a.valueName = "List";
  // Type "2" marks the former value as a multi-string, so both the new value and the former one
  // are split into lines.
  a.formerType = "2";
  WriteLogEntry(a);
  std::vector<uint8_t> ini{0x05, 0};
  engine::g_ip = ini.data();
  LogEntryArgs b = {};
  b.path = "C:\\w\\k.ini";
  b.section = "S";
  b.item = "I";
  b.value = "new";
  // An empty former value leaves out the "INI Old" line, which the expected text confirms.
  b.former = "";
  WriteLogEntry(b);
  std::vector<uint8_t> pm{0x04, 0};
  engine::g_ip = pm.data();
  LogEntryArgs c = {};
  // With only two arguments no comma ends the name, so it runs to the end of the text and is
  // expected as "Kest)]".
  c.path = "[AddItem(C:\\k.exe,Kest)]";
  WriteLogEntry(c);
  std::vector<uint8_t> file{0x00, 0};
  engine::g_ip = file.data();
  LogEntryArgs d = {};
  d.path = "C:\\k\\a.dll";
  d.backup = "C:\\bak\\a.001";
  WriteLogEntry(d);
  CloseInstallLog();  // the open log shares nothing
  std::string text = ReadAll(finalLog_);
  // One search over all four entries also checks their order and that nothing stands between them.
  EXPECT_NE(text.find("RegDB Key: Software\\Kest\r\nRegDB Val: x\r\nRegDB Val: y\r\nRegDB Name: "
                      "List\r\nRegDB Type: 2\r\nRegDB Root: 2\r\nRegDB Old: p\r\nRegDB Old: q\r\n"
                      "INI File: C:\\w\\k.ini\r\nINI Sect: S\r\nINI Item: I\r\nINI Val: new\r\n"
                      "Icon Name: Kest)]\r\nIcon Cmd: C:\\k.exe\r\n"
                      "File Copy: C:\\k\\a.dll\r\nBackup Copy: C:\\bak\\a.001\r\n"),
            std::string::npos)
      << text;
}

TEST_F(InstallLogTest, AddLogTextRecordWritesTheExpandedTextAsItStands) {
  std::string t = TempLog("text.tmp");
  ASSERT_TRUE(OpenInstallLog(t.c_str()));
  engine::SetVariable("KEY", "Software\\Kest");
  EXPECT_EQ(Run(Record(0x1C, {}, "RegDB TREE: %KEY%\r\nRegDB Root: 1\r\n"), AddLogTextRecord), 0);
  // The record adds no line end of its own, so this text must follow the line before it and stay
  // open.
  EXPECT_EQ(Run(Record(0x1C, {}, "no line end"), AddLogTextRecord), 0);
  g.runMode = kRunTest;
  EXPECT_EQ(Run(Record(0x1C, {}, "test mode"), AddLogTextRecord), 0);
  // Back to normal before closing, because a log closed in test mode is not appended and there
  // would be nothing to read.
  g.runMode = kRunNormal;
  CloseInstallLog();  // the open log shares nothing
  std::string text = ReadAll(finalLog_);
  EXPECT_NE(text.find("\r\nRegDB TREE: Software\\Kest\r\nRegDB Root: 1\r\nno line end"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("test mode"), std::string::npos);
}

// Takes the log control record through its modes in turn: pause, resume, switch to another final
// log, and a pause that lasts until closing.
TEST_F(InstallLogTest, LogControlRecordPausesAndSwitchesLogs) {
  ASSERT_TRUE(OpenInstallLog(TempLog("run.tmp").c_str()));
  Run(Record(0x1E, {1}, ""), LogControlRecord);
  EXPECT_TRUE(InstallLogPaused());
  WriteLogLine("hidden");
  Run(Record(0x1E, {0}, ""), LogControlRecord);
  EXPECT_FALSE(InstallLogPaused());
  WriteLogLine("shown");
  // Mode 2: the run's log goes to its final file, a "QMI" log begins for
  // the new path.
  Run(Record(0x1E, {2}, "%LOGDIR%\\second.log"), LogControlRecord);
  // The record has already closed the first log, so its final file can be read while the new log
  // is open.
  std::string first = ReadAll(finalLog_);
  EXPECT_NE(first.find("shown\r\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("hidden"), std::string::npos) << first;
  ASSERT_NE(InstallLogHandle(), -1);
  std::string temp = TemporaryLogPath();
  char name[MAX_PATH];
  // The 4 counts the terminator, so just the three letters of the prefix are copied.
  lstrcpynA(name, temp.substr(temp.rfind('\\') + 1).c_str(), 4);
  EXPECT_STREQ(name, "QMI") << temp;
  EXPECT_STREQ(FinalLogPath(), (dir_ + "\\second.log").c_str());
  WriteLogLine("into the second");
  CloseInstallLog();
  std::string second = ReadAll(dir_ + "\\second.log");
  EXPECT_EQ(second.rfind("***  Installation Started ", 0), 0u);
  EXPECT_NE(second.find("into the second\r\n"), std::string::npos);
  EXPECT_FALSE(Exists(temp));

  // The path is expanded once: a "%" that a value brings stays.
  engine::SetVariable("PCT", "100%");
  // The record below closes this log into scratch.log, so second.log keeps the content that the
  // last comparison relies on.
  SetFinalLogPath((dir_ + "\\scratch.log").c_str());
  ASSERT_TRUE(OpenInstallLog(TempLog("pct.tmp").c_str()));
  Run(Record(0x1E, {2}, "%LOGDIR%\\%PCT%.log"), LogControlRecord);
  // Expanding the result again would meet the lone "%" from PCT as if it began a variable name.
  EXPECT_STREQ(FinalLogPath(), (dir_ + "\\100%.log").c_str());
  CloseInstallLog();
  EXPECT_TRUE(Exists(dir_ + "\\100%.log"));
  SetFinalLogPath((dir_ + "\\second.log").c_str());

  // Mode 1 and then the end of the run: the whole log is discarded.
  ASSERT_TRUE(OpenInstallLog(TempLog("discard.tmp").c_str()));
  Run(Record(0x1E, {1}, ""), LogControlRecord);
  CloseInstallLog();
  // The final path is second.log again, so a discarded log that was appended after all would
  // change this file.
  EXPECT_EQ(ReadAll(dir_ + "\\second.log"), second);
  EXPECT_FALSE(Exists(TempLog("discard.tmp")));
}

// Runs a whole log through the seam functions alone and checks that they act on the same log as
// the functions behind them.
TEST_F(InstallLogTest, SeamsOfTheRun) {
  ASSERT_TRUE(seam::OpenInstallLog());
  std::string temp = TemporaryLogPath();
  char tempDir[MAX_PATH];
  GetTempPathA(sizeof tempDir, tempDir);
  EXPECT_EQ(temp.substr(0, strlen(tempDir)), tempDir);
  EXPECT_EQ(temp.substr(temp.rfind('\\') + 1, 3), "QMG");
  EXPECT_EQ(seam::InstallLogHandle(), InstallLogHandle());
  EXPECT_NE(seam::InstallLogHandle(), -1);
  EXPECT_FALSE(seam::InstallLogPaused());
  seam::WriteInstallLogLine("line");
  seam::WriteInstallLogText("Self-Register: C:\\x.dll\r\n");
  // An extension DLL writes through the handle it was given.
  DWORD n;
  // The text is 15 bytes with its CR LF. It lands behind the two earlier entries only if those
  // were already written to the file and not held in a buffer.
  WriteFile(reinterpret_cast<HANDLE>(intptr_t(seam::InstallLogHandle())), "Shell Link: l\r\n", 15,
            &n, nullptr);
  seam::CloseInstallLog();
  EXPECT_EQ(seam::InstallLogHandle(), -1);
  std::string text = ReadAll(finalLog_);
  EXPECT_NE(text.find("\r\nline\r\nSelf-Register: C:\\x.dll\r\nShell Link: l\r\n"),
            std::string::npos)
      << text;
  EXPECT_FALSE(Exists(temp));
}

// The administrator line depends on a helper DLL named by a variable. The first log runs without
// that DLL, the second with the fixture that answers 1.
TEST_F(InstallLogTest, AdministratorLineFromTheHelperDll) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string tempDir = temp;
  // GetTempPathA returns the path with a backslash at its end; it is dropped because the separator
  // is added again when names are joined.
  tempDir.resize(tempDir.size() - 1);
  engine::SetVariable("TEMP", tempDir.c_str());
  // Without the helper the test says no.
  engine::SetVariable("W32INST_PATH_", "kestadm_missing.dll");
  ASSERT_TRUE(OpenInstallLog(TempLog("noadmin.tmp").c_str()));
  CloseInstallLog();
  EXPECT_EQ(ReadAll(finalLog_).find("User Rights"), std::string::npos);
  // Starts the second half with no final log, so the text read later comes from the second log
  // alone.
  DeleteFileA(finalLog_.c_str());

  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string fixture = self;
  // The fixture DLL is expected beside the test program; the assertion below prints its path when
  // the copy fails.
  fixture = fixture.substr(0, fixture.rfind('\\')) + "\\kestadmfx.dll";
  std::string copy = tempDir + "\\kestadm_copy.dll";
  ASSERT_TRUE(CopyFileA(fixture.c_str(), copy.c_str(), FALSE)) << fixture;
  engine::SetVariable("W32INST_PATH_", "kestadm_copy.dll");
  ASSERT_TRUE(OpenInstallLog(TempLog("admin.tmp").c_str()));
  WriteLogLine("last entry");
  CloseInstallLog();
  std::string text = ReadAll(finalLog_);
  // Wine reports the NT family by default, where the line belongs.
  EXPECT_NE(text.find("last entry\r\nUser Rights: Admin\r\n"), std::string::npos) << text;
  DeleteFileA(copy.c_str());
}

// The folder is missing, so opening fails. Writing and closing must then do nothing, and no empty
// final log may appear.
TEST_F(InstallLogTest, LogThatCannotBeCreatedLeavesNoHandle) {
  EXPECT_FALSE(OpenInstallLog((dir_ + "\\missing\\x.tmp").c_str()));
  EXPECT_EQ(InstallLogHandle(), -1);
  WriteLogLine("nowhere");
  CloseInstallLog();
  EXPECT_FALSE(Exists(finalLog_));
}

// A final log on a small full volume (QM_FULL_DRIVE, a letter, from the
// namespace script): the append fails part-way; the final log is cut back
// to what it held and the temporary log is kept.
TEST_F(InstallLogTest, AppendToAFullVolume) {
  std::string drive = Env("QM_FULL_DRIVE");
  // Without the prepared volume the test is skipped and not failed.
  if (drive.empty()) GTEST_SKIP() << "needs a full volume from the namespace script";
  std::string finalLog = drive + ":\\final.log";
  std::string old = "older runs\r\n";
  {
    std::ofstream f(finalLog, std::ios::binary);
    f << old;
  }
  // Fill the volume but for a few kilobytes.
  HANDLE fill = CreateFileA((drive + ":\\fill.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr);
  std::string block(4096, 'f');
  DWORD n = 0;
  // A failed or short write ends the loop, so less than one more block fits by then.
  while (WriteFile(fill, block.data(), DWORD(block.size()), &n, nullptr) && n == block.size()) {
  }
  CloseHandle(fill);
  SetFinalLogPath(finalLog.c_str());
  std::string t = TempLog("full.tmp");
  ASSERT_TRUE(OpenInstallLog(t.c_str()));
  std::string line(200, 'x');
  // Each line is 200 characters and CR LF, so 400 lines make 80,800 bytes: far more than the space
  // left, and above the 80,000 checked below.
  for (int i = 0; i < 400; ++i) WriteLogLine(line.c_str());
  CloseInstallLog();
  // Part of the log may have been written before the volume ran full, so equality here shows that
  // the final log was cut back to its old length.
  EXPECT_EQ(ReadAll(finalLog), old);
  EXPECT_TRUE(Exists(t)) << "the run's log is kept when the append fails";
  EXPECT_GT(ReadAll(t).size(), 80000u);
  EXPECT_EQ(ctx_.errorCode, 0) << "the run's error byte is restored";
  DeleteFileA(t.c_str());
}

}  // namespace
}  // namespace kest
