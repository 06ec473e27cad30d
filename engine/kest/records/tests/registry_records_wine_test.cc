// Edit Registry, Edit INI File, the program-manager records and the
// run-wide marks in-process under Wine, in a prefix of their own.
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "engine/kest/dll/core_seam.h"
#include "engine/kest/log/install_log.h"
#include "engine/kest/records/records_family.h"
#include "engine/kest/records/registry.h"
#include "engine/kest/records/run_marks.h"
#include "engine/kest/records/tests/records_harness.h"
#include "stub/layout/package_layout.h"

namespace kest {
namespace {

// Root numbers as the low bits of a record's flag byte hold them; the read and write helpers take
// the same ones. kMirror is where kKey is mirrored when the header's per-user id is "qmid", since
// both the id and the key's path are part of it.
constexpr uint32_t kHkcu = 1, kHklm = 2;
const char* const kKey = "Software\\QmRecordsReg";
const char* const kMirror = "Software\\Kest Solutions\\PUXUser\\qmid\\Registry\\Software\\QmRecordsReg";

// The flag byte adds modes to the root number: 0x20 keeps an existing value, 0x40 makes just the
// key, 0x80 deletes a key with its tree and 0xC0 deletes one value. So 0xC1 deletes a value under
// HKEY_CURRENT_USER. Types 0 to 4 are string, expandable string, multi-string, DWORD and binary.
std::string Reg(uint8_t flags, uint8_t type, const std::string& key, const std::string& data,
                const std::string& name) {
  return Record(0x0A, std::string{char(flags), char(type)}, {key, data, name});
}

std::string ReadText(uint32_t root, const char* key, const char* name, char* digit = nullptr) {
  char out[4096];
  char d[2];
  if (ReadRegistryText(root, key, out, name, d, sizeof out, false) != 0) return "<none>";
  if (digit) *digit = d[0];
  return out;
}

// The stored bytes without conversion, ending NULs included, so the result is built by size and
// not as a C string. type is filled by the query and stays as it was when the key cannot be
// opened.
std::string RawValue(uint32_t root, const char* key, const char* name, DWORD* type) {
  HKEY h;
  HKEY base = root == kHkcu ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  if (RegOpenKeyExA(base, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return "<nokey>";
  BYTE data[4096];
  DWORD size = sizeof data;
  LONG r = RegQueryValueExA(h, name, nullptr, type, data, &size);
  RegCloseKey(h);
  if (r != ERROR_SUCCESS) return "<none>";
  return std::string(reinterpret_cast<char*>(data), size);
}

// ---- Edit INI File ----

std::string Ini(const std::string& file, const std::string& section, const std::string& items) {
  return Record(0x05, "", {file, section, items});
}

// The default text tells a deleted item from one that is there but empty.
std::string Profile(const std::string& file, const char* section, const char* item) {
  char out[512];
  GetPrivateProfileStringA(section, item, "<none>", out, sizeof out, file.c_str());
  return out;
}

class RegistryRecordTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    t_.SetMessage(7, "Corrupt installation file!");
    t_.SetMessage(44, "No access to the registry (44).");
    // Cleared before the test as well as after it, because leftovers of a broken run would count
    // as former values and change what is kept or mirrored. The fixture does not clear kKey under
    // HKEY_LOCAL_MACHINE, so a test that writes there must delete it itself.
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kest Solutions");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Kest Solutions");
  }
  void TearDown() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    RecordsTest::TearDown();
  }
};

// Variables are expanded before storing, even for REG_EXPAND_SZ. In a multi-string both 0x7F and a
// line break part the strings, so "a", 0x7F, "b" is stored as the five bytes 61 00 62 00 00. The
// split literal keeps the "b" from being read as another hex digit of the escape.
TEST_F(RegistryRecordTest, TypesAsStored) {
  struct Case {
    uint8_t type;
    const char* data;
    std::string bytes;
    DWORD systemType;
  } cases[] = {
      {0, "text %WIN%", "text " + Var("WIN") + std::string(1, '\0'), REG_SZ},
      {1, "%WIN%\\x", Var("WIN") + "\\x" + std::string(1, '\0'), REG_EXPAND_SZ},
      {2, "a\x7F" "b", std::string("a\0b\0\0", 5), REG_MULTI_SZ},
      {2, "a\r\nb", std::string("a\0b\0\0", 5), REG_MULTI_SZ},
      {3, "-1", std::string("\xFF\xFF\xFF\xFF", 4), REG_DWORD},
      {4, "00,00,01,00", std::string("\0\0\x01\0", 4), REG_BINARY},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    std::string name = "v" + std::to_string(i++);
    EXPECT_EQ(Run(Reg(0x01, c.type, kKey, c.data, name), EditRegistryRecord), 0);
    DWORD type = 0;
    EXPECT_EQ(RawValue(kHkcu, kKey, name.c_str(), &type), c.bytes);
    EXPECT_EQ(type, c.systemType);
  }
  EXPECT_TRUE(seam::SystemSettingsChanged());
  // Without a per-user id a write under HKEY_CURRENT_USER changes system settings but stores no
  // per-user data.
  EXPECT_FALSE(seam::PerUserDataStored());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(RegistryRecordTest, KeepExistingValues) {
  ASSERT_EQ(Run(Reg(0x01, 0, kKey, "first", "K"), EditRegistryRecord), 0);
  EXPECT_EQ(Run(Reg(0x21, 0, kKey, "second", "K"), EditRegistryRecord), 0);
  EXPECT_EQ(ReadText(kHkcu, kKey, "K"), "first");
  // Missing: written.
  EXPECT_EQ(Run(Reg(0x21, 0, kKey, "new", "M"), EditRegistryRecord), 0);
  EXPECT_EQ(ReadText(kHkcu, kKey, "M"), "new");
  // Longer than the former-value read: it exists all the same.
  std::string big(1500, 'B');
  ASSERT_EQ(WriteRegistryValue(kHkcu, kKey, "Big", 0, big.c_str(), uint32_t(big.size() + 1), false), 0);
  EXPECT_EQ(Run(Reg(0x21, 0, kKey, "small", "Big"), EditRegistryRecord), 0);
  EXPECT_EQ(ReadText(kHkcu, kKey, "Big"), big);
  // Without the flag it is replaced.
  EXPECT_EQ(Run(Reg(0x01, 0, kKey, "small", "Big"), EditRegistryRecord), 0);
  EXPECT_EQ(ReadText(kHkcu, kKey, "Big"), "small");
}

TEST_F(RegistryRecordTest, KeyOnlyAndDeletes) {
  std::string deep = std::string(kKey) + "\\Only\\Deep";
  EXPECT_EQ(Run(Reg(0x41, 0, deep, "ignored", ""), EditRegistryRecord), 0);
  HKEY h;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, deep.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
  RegCloseKey(h);
  // The data text of a key-only record is dropped; it does not become the key's default value
  // either.
  EXPECT_EQ(ReadText(kHkcu, deep.c_str(), ""), "<none>");
  ASSERT_EQ(Run(Reg(0x01, 0, deep, "x", "V"), EditRegistryRecord), 0);
  // W is the control: it has to outlive the deletion of V, and goes later with the tree.
  ASSERT_EQ(Run(Reg(0x01, 0, deep, "y", "W"), EditRegistryRecord), 0);
  // A value, then the tree; missing ones are no error.
  EXPECT_EQ(Run(Reg(0xC1, 0, deep, "", "V"), EditRegistryRecord), 0);
  EXPECT_EQ(ReadText(kHkcu, deep.c_str(), "V"), "<none>");
  EXPECT_EQ(ReadText(kHkcu, deep.c_str(), "W"), "y");
  EXPECT_EQ(Run(Reg(0xC1, 0, deep, "", "V"), EditRegistryRecord), 0);
  // The deletion names the parent, so that Deep disappearing proves the whole tree went.
  EXPECT_EQ(Run(Reg(0x81, 0, std::string(kKey) + "\\Only", "", ""), EditRegistryRecord), 0);
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, deep.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
  EXPECT_EQ(Run(Reg(0x81, 0, std::string(kKey) + "\\Only", "", ""), EditRegistryRecord), 0);
  EXPECT_TRUE(Errors().empty());
}

// An empty path below a root means the root itself, so deleting it would take in all of
// HKEY_CURRENT_USER. Texts that come down to nothing, by slashes or an unset variable, must return
// 0 and delete nothing; the sentinel shows that.
TEST_F(RegistryRecordTest, EmptyKeyDeleteKeepsTheSentinel) {
  ASSERT_EQ(Run(Reg(0x01, 0, kKey, "1", "Sentinel"), EditRegistryRecord), 0);
  for (const char* key : {"", "\\", "%NOTHING%", "%NOTHING%\\\\"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Run(Reg(0x81, 0, key, "", ""), EditRegistryRecord), 0);
    EXPECT_EQ(ReadText(kHkcu, kKey, "Sentinel"), "1");
  }
}

TEST_F(RegistryRecordTest, DamagedRecordsAndWriteFailures) {
  // Root index or type above 4: the corrupt-script message, the run ends.
  for (const std::string& r : {Reg(0x05, 0, kKey, "x", "V"), Reg(0x01, 5, kKey, "x", "V"),
                               Reg(0x1F, 0, kKey, "x", "V")}) {
    // The list grows from call to call, so it is emptied to prove that each damaged record shows
    // exactly one box.
    Errors().clear();
    EXPECT_EQ(Run(r, EditRegistryRecord), -2);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Corrupt installation file!");
  }
  EXPECT_EQ(ReadText(kHkcu, kKey, "V"), "<none>");
  // A key the registry refuses (a name over 255 characters): message 44,
  // and the interpreter aborts.
  std::string bad = std::string(kKey) + "\\" + std::string(300, 'k');
  HKEY h;
  DWORD disp;
  // A precondition: if the system took this name, the failure path below would not be reached and
  // its checks would mean nothing.
  ASSERT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, bad.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &h, &disp),
            ERROR_SUCCESS)
      << "Wine accepts over-long key names";
  // A refused write is reported by the return value 1 and a text in g.errorText; under Step the
  // interpreter turns that into -2.
  EXPECT_EQ(Run(Reg(0x01, 0, bad, "x", "V"), EditRegistryRecord), 1);
  EXPECT_STREQ(g.errorText.c_str(), "No access to the registry (44).");
  // Emptied so that the check after Step cannot pass on the text left by Run.
  g.errorText.Clear();
  EXPECT_EQ(Step(Reg(0x01, 0, bad, "x", "V")), -2);
  EXPECT_STREQ(g.errorText.c_str(), "No access to the registry (44).");
}

TEST_F(RegistryRecordTest, TestModeChangesNothing) {
  // The record reports success so that a test run goes on to the end, yet neither the value nor
  // the settings mark changes. SetUp puts the mode back for the next test.
  g.runMode = kRunTest;
  EXPECT_EQ(Run(Reg(0x01, 0, kKey, "x", "V"), EditRegistryRecord), 0);
  EXPECT_EQ(ReadText(kHkcu, kKey, "V"), "<none>");
  EXPECT_FALSE(seam::SystemSettingsChanged());
}

// The two roots hold different halves of the mirror: HKEY_CURRENT_USER what was there before the
// run, HKEY_LOCAL_MACHINE what the records wrote. A value that was absent before has an empty "*1"
// entry in the first half in place of its former data.
TEST_F(RegistryRecordTest, PerUserMirror) {
  engine::g_header.perUserId = "qmid";
  ASSERT_EQ(Run(Reg(0x01, 0, kKey, "before", "Old"), EditRegistryRecord), 0);
  // That first record had no former value: "*1Old" marks it.
  EXPECT_EQ(ReadText(kHkcu, kMirror, "*1Old"), "");
  EXPECT_EQ(ReadText(kHklm, kMirror, "Old"), "before");
  EXPECT_TRUE(seam::PerUserDataStored());
  // V absent before.
  ASSERT_EQ(Run(Reg(0x01, 0, kKey, "new", "V"), EditRegistryRecord), 0);
  EXPECT_EQ(ReadText(kHkcu, kMirror, "*1V"), "");
  EXPECT_EQ(ReadText(kHkcu, kMirror, "V"), "<none>");
  EXPECT_EQ(ReadText(kHklm, kMirror, "V"), "new");
  // Now V exists with "new", but that came from this run. The "*1V" mark has to stand and "new"
  // must not be saved as a former value, while the other half follows to "newer".
  ASSERT_EQ(Run(Reg(0x01, 0, kKey, "newer", "V"), EditRegistryRecord), 0);
  EXPECT_EQ(ReadText(kHkcu, kMirror, "*1V"), "");
  EXPECT_EQ(ReadText(kHkcu, kMirror, "V"), "<none>");
  EXPECT_EQ(ReadText(kHklm, kMirror, "V"), "newer");
  // A former value that existed outside the run is kept under its name,
  // converted by its own type; "*" names get one more "*".
  ASSERT_EQ(WriteRegistryValue(kHkcu, kKey, "*Star", 3, "\x07\0\0\0", 4, false), 0);
  // The extra "*" keeps a real name from looking like a mark: a value really named "*1V" would
  // otherwise read as "V was absent". The former bytes 07 00 00 00 come back as "7" with the type
  // digit 3.
  ASSERT_EQ(Run(Reg(0x01, 3, kKey, "9", "*Star"), EditRegistryRecord), 0);
  char digit = '?';
  EXPECT_EQ(ReadText(kHkcu, kMirror, "**Star", &digit), "7");
  EXPECT_EQ(digit, '3');
  // A key-only record makes the mirror key on both sides.
  std::string sub = std::string(kKey) + "\\Sub";
  ASSERT_EQ(Run(Reg(0x41, 0, sub, "", ""), EditRegistryRecord), 0);
  for (HKEY base : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY h;
    EXPECT_EQ(RegOpenKeyExA(base, (std::string(kMirror) + "\\Sub").c_str(), 0, KEY_READ, &h),
              ERROR_SUCCESS);
    RegCloseKey(h);
  }
  // Outside HKEY_CURRENT_USER nothing is mirrored.
  ASSERT_EQ(Run(Reg(0x02, 0, kKey, "m", "L"), EditRegistryRecord), 0);
  EXPECT_EQ(ReadText(kHklm, kMirror, "L"), "<none>");
  // The fixture's TearDown clears this key under HKEY_CURRENT_USER only.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey);
  // The per-user record at the end of the run.
  engine::g_header.perUserDisplay = "Display text";
  engine::g_header.perUserLocal = "";
  engine::g_header.perUserUser = "U";
  engine::g_header.perUserVersion = 3;
  // Prompt is expected as 3, which is 0x18 moved down three bits; 0x40 is set as well to show that
  // it does not leak into the number.
  engine::g_header.scriptOptions = 0x18 | 0x40;
  seam::WritePerUserRecord();
  for (uint32_t root : {kHkcu, kHklm}) {
    const char* k = "Software\\Kest Solutions\\PUXUser\\qmid";
    EXPECT_EQ(ReadText(root, k, "Display"), "Display text");
    // An empty header text leaves no value at all, not an empty one.
    EXPECT_EQ(ReadText(root, k, "Local"), "<none>");
    EXPECT_EQ(ReadText(root, k, "User"), "U");
    EXPECT_EQ(ReadText(root, k, "Version"), "3");
    EXPECT_EQ(ReadText(root, k, "Prompt"), "3");
  }
  ResetRunMarks();
  EXPECT_FALSE(seam::PerUserDataStored());
  // The mark can also be set directly, with no registry record behind it.
  MarkPerUserDataStored();
  EXPECT_TRUE(seam::PerUserDataStored());
}

TEST_F(RecordsTest, IniItemsSectionsAndPaths) {
  std::string root = Scratch("ini");
  std::string file = root + "\\app.ini";
  engine::SetVariable("D", root.c_str());
  // Given a text first, so that the empty result after the record proves that the record cleared
  // it.
  engine::SetVariable("INSTALL_RESULT", "before");
  EXPECT_EQ(Run(Ini("%D%\\app.ini", "Main", "A=1\r\nB=two\r\n\r\nC=3"), EditIniRecord), 0);
  EXPECT_EQ(Var("INSTALL_RESULT"), "");
  EXPECT_EQ(Profile(file, "Main", "A"), "1");
  EXPECT_EQ(Profile(file, "Main", "B"), "two");
  EXPECT_EQ(Profile(file, "Main", "C"), "3");
  EXPECT_TRUE(seam::SystemSettingsChanged());
  // "Key" without "=" deletes the item; an empty value too.
  EXPECT_EQ(Run(Ini("%D%\\app.ini", "Main", "A\rB="), EditIniRecord), 0);
  EXPECT_EQ(Profile(file, "Main", "A"), "<none>");
  EXPECT_EQ(Profile(file, "Main", "B"), "<none>");
  EXPECT_EQ(Profile(file, "Main", "C"), "3");
  // An empty item text deletes the section.
  EXPECT_EQ(Run(Ini("%D%\\app.ini", "Main", ""), EditIniRecord), 0);
  EXPECT_EQ(Profile(file, "Main", "C"), "<none>");
  // An absolute path stays as it is; a bare name lands in WIN.
  EXPECT_EQ(Run(Ini(root + "\\abs.ini", "S", "K=v"), EditIniRecord), 0);
  EXPECT_EQ(Profile(root + "\\abs.ini", "S", "K"), "v");
  std::string winIni = Var("WIN") + "\\qmrec_test.ini";
  // This file lies in the real Windows folder, outside the scratch tree, so it is removed both
  // before and after.
  DeleteFileA(winIni.c_str());
  EXPECT_EQ(Run(Ini("qmrec_test.ini", "S", "K=w"), EditIniRecord), 0);
  EXPECT_EQ(Profile(winIni, "S", "K"), "w");
  DeleteFileA(winIni.c_str());
  // Test mode writes nothing.
  g.runMode = kRunTest;
  EXPECT_EQ(Run(Ini(root + "\\t.ini", "S", "K=v"), EditIniRecord), 0);
  EXPECT_FALSE(Exists(root + "\\t.ini"));
  RemoveTree(root);
}

// ---- log entries ----

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(RegistryRecordTest, EntriesInTheInstallLog) {
  std::string root = Scratch("log");
  std::string temp = root + "\\QMG1.TMP", final = root + "\\final.log";
  ASSERT_TRUE(OpenInstallLog(temp.c_str()));
  // Entries collect in the temporary file; the test reads them under the final path, and so only
  // after CloseInstallLog.
  SetFinalLogPath(final.c_str());
  ASSERT_EQ(Run(Reg(0x01, 0, kKey, "one", "V"), EditRegistryRecord), 0);
  ASSERT_EQ(Run(Reg(0x01, 0, kKey, "two", "V"), EditRegistryRecord), 0);
  ASSERT_EQ(Run(Reg(0x21, 0, kKey, "three", "V"), EditRegistryRecord), 0);  // kept: no entry
  ASSERT_EQ(Run(Reg(0xC1, 0, kKey, "", "V"), EditRegistryRecord), 0);       // delete: no entry
  ASSERT_EQ(Run(Reg(0x01, 2, kKey, "a\x7F" "b", "M"), EditRegistryRecord), 0);
  ASSERT_EQ(Run(Reg(0x01, 3, kKey, "-1", "D"), EditRegistryRecord), 0);
  ASSERT_EQ(Run(Reg(0x01, 4, kKey, "00,00,01,00", "B"), EditRegistryRecord), 0);
  // Manual mode logs a new INI file as well.
  g.runMode = kRunManual;
  ASSERT_EQ(Run(Ini(root + "\\new.ini", "S", "K=v"), EditIniRecord), 0);
  g.runMode = kRunNormal;
  // The file exists by now, so this write gives no "INI New" line, which the count of 1 below
  // relies on, but it does log the replaced "v" as the old value.
  ASSERT_EQ(Run(Ini(root + "\\new.ini", "S", "K=w"), EditIniRecord), 0);
  ASSERT_EQ(Run(Record(0x04, std::string(1, '\0'), {"[AddItem(C:\\a.exe,Name)]"}),
                ProgManCommandRecord),
            0);
  // This command lacks its closing part, which the record with byte 2 completes before use; the
  // one above, with byte 0, is written out in full.
  ASSERT_EQ(Run(Record(0x04, std::string(1, '\x02'), {"[CreateGroup(Qm Group"}),
                ProgManCommandRecord),
            0);
  CloseInstallLog();
  std::string log = ReadWholeFile(final);
  std::string key = std::string("RegDB Key: ") + kKey + "\r\n";
  // Seven registry records ran, but the kept value and the deletion log nothing, which leaves one,
  // two, M, D and B.
  EXPECT_EQ(Count(log, "RegDB Key: "), 5u) << log;
  // A DWORD is logged unsigned, so the text "-1" comes out as 4294967295.
  EXPECT_NE(log.find(key + "RegDB Val: 4294967295\r\nRegDB Name: D\r\nRegDB Root: 1\r\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find(key + "RegDB Val: 00,00,01,00\r\nRegDB Name: B\r\nRegDB Root: 1\r\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find(key + "RegDB Val: one\r\nRegDB Name: V\r\nRegDB Root: 1\r\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find(key + "RegDB Val: two\r\nRegDB Name: V\r\nRegDB Root: 1\r\nRegDB Old: one\r\n"),
            std::string::npos) << log;
  // A multi-string takes one Val line for each of its strings.
  EXPECT_NE(log.find(key + "RegDB Val: a\r\nRegDB Val: b\r\nRegDB Name: M\r\nRegDB Root: 1\r\n"),
            std::string::npos) << log;
  EXPECT_EQ(Count(log, "INI New: Created INI\r\n"), 1u) << log;
  std::string ini = "INI File: " + root + "\\new.ini\r\nINI Sect: S\r\nINI Item: K\r\nINI Val: ";
  EXPECT_NE(log.find("INI New: Created INI\r\n" + ini + "v\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(ini + "w\r\nINI Old: v\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Icon Name: Name)]\r\nIcon Cmd: C:\\a.exe\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Icon Group: Qm Group\r\n"), std::string::npos) << log;
  RemoveTree(root);
}

// ---- program manager ----

// On the engine's DDE instance the commands reach the program manager,
// which makes the group; without an instance they are only logged. (The
// shell's DDE server leaves windows behind: this test's prefix is fresh.)
TEST_F(RecordsTest, ProgManRecordsTalkToTheProgramManager) {
  char programs[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, TRUE));
  std::string talked = std::string(programs) + "\\Qm Talked Group";
  std::string silent = std::string(programs) + "\\Qm Unsent Group";
  std::string root = Scratch("progman");
  std::string final = root + "\\final.log";
  ASSERT_TRUE(OpenInstallLog((root + "\\QMG1.TMP").c_str()));
  SetFinalLogPath(final.c_str());

  // No instance: nothing is sent.
  EXPECT_EQ(Run(Record(0x0F, "", {}), StartProgManRecord), 0);
  EXPECT_EQ(Run(Record(0x04, std::string(1, '\0'), {"[CreateGroup(Qm Unsent Group)]"}),
                ProgManCommandRecord),
            0);
  EXPECT_EQ(Run(Record(0x10, "", {}), EndProgManRecord), 0);

  // From here on there is an instance to talk through, so the same start record now opens a
  // conversation.
  kest::seam::StartRemoteControl("", false);
  EXPECT_EQ(Run(Record(0x0F, "", {}), StartProgManRecord), 0);
  EXPECT_EQ(Run(Record(0x04, std::string(1, '\x02'), {"[CreateGroup(Qm Talked Group"}),
                ProgManCommandRecord),
            0);
  EXPECT_EQ(Run(Record(0x10, "", {}), EndProgManRecord), 0);
  // After the end record a command goes nowhere.
  EXPECT_EQ(Run(Record(0x04, std::string(1, '\0'), {"[CreateGroup(Qm Unsent Group)]"}),
                ProgManCommandRecord),
            0);
  kest::seam::EndRemoteControl();
  CloseInstallLog();

  EXPECT_NE(GetFileAttributesA(talked.c_str()), INVALID_FILE_ATTRIBUTES) << talked;
  // The unsent name was given twice, before the instance and after the end record, so a folder
  // here would betray either one.
  EXPECT_EQ(GetFileAttributesA(silent.c_str()), INVALID_FILE_ATTRIBUTES) << silent;
  std::string log = ReadWholeFile(final);
  EXPECT_EQ(Count(log, "Icon Group: Qm Talked Group\r\n"), 1u) << log;
  // Logging does not depend on sending: both unsent commands leave an entry.
  EXPECT_EQ(Count(log, "Icon Group: Qm Unsent Group\r\n"), 2u) << log;
  // A group folder left behind would let the next run pass without any talk to the program
  // manager.
  RemoveDirectoryA(talked.c_str());
  RemoveTree(root);
}

TEST_F(RecordsTest, ProgManRecordsKeepTheBackgroundTopmostMeanwhile) {
  HWND w = g.hwndMain;
  // Shown without taking the focus.
  ShowWindow(w, SW_SHOWNOACTIVATE);
  g.headerFlags = layout::HeaderFlags::kTopmostDuringProgman;
  EXPECT_EQ(Run(Record(0x0F, "", {}), StartProgManRecord), 0);
  EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(Run(Record(0x04, std::string(1, '\x02'), {"[CreateGroup(Qm Group"}),
                ProgManCommandRecord),
            0);
  EXPECT_EQ(Run(Record(0x10, "", {}), EndProgManRecord), 0);
  EXPECT_FALSE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // Without the header flag the start record must leave the window style alone.
  g.headerFlags = 0;
  EXPECT_EQ(Run(Record(0x0F, "", {}), StartProgManRecord), 0);
  EXPECT_FALSE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(Run(Record(0x10, "", {}), EndProgManRecord), 0);
  // Test mode: nothing.
  g.headerFlags = layout::HeaderFlags::kTopmostDuringProgman;
  // The flag is on again, so the run mode alone explains why the window does not become topmost.
  g.runMode = kRunTest;
  EXPECT_EQ(Run(Record(0x0F, "", {}), StartProgManRecord), 0);
  EXPECT_FALSE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace kest
