// The built-ins f9, f11, f12, f16 and f23 called through Call DLL Function
// records in-process, on the registry, files and drives of the prefix.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/core/interpreter.h"
#include "engine/core/script_format.h"
#include "engine/core/variables.h"
#include "engine/kest/calls/tests/call_script.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/dll/tests/dialog_driver.h"

namespace {

using namespace call_test;
using Builtins = CallScript;

// Runs built-ins from small scripts and checks the variables they set, the code Run returns, the
// error text and the trace. A test builds records with Builtin, passes them to Load and then calls
// Run; a Mark leaves its text in g_trace when control reaches it, which shows whether a block ran
// or the script stopped. Script variables such as MAINDIR and W32INST_PATH_ are set between Load
// and Run, and set again after another Load. Registry values, files and environment variables are
// real ones, so tests share them through the prefix and the process.
const char kKey[] = "Software\\QmCallsProbe";
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Joins the fields with 0x7F, the separator of the parameter string. Empty fields keep their
// place: {"2", "", "x"} gives two separators in a row.
std::string F(const std::vector<std::string>& fields) {
  std::string s;
  for (size_t i = 0; i < fields.size(); ++i) s += (i ? "\x7f" : "") + fields[i];
  return s;
}

// Stores exactly data.size() bytes and adds no terminator, so callers include the NULs they want.
// The ASSERT leaves only this helper on failure; the calling test goes on.
void PutValue(const char* key, const char* name, DWORD type, const std::string& data) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr), ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
  RegCloseKey(k);
}

// Drops the backslash that GetTempPathA puts at the end, so callers can append "\\name" without
// doubling it.
std::string TempFolder() {
  char t[MAX_PATH];
  GetTempPathA(sizeof t, t);
  std::string s = t;
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

// The test DLL as the helper module the built-ins find in the temporary folder.
void InstallHelper() {
  std::string target = TempFolder() + "\\qmcallprobe.dll";
  ASSERT_TRUE(CopyFileA(Probe().c_str(), target.c_str(), FALSE));
  // Must follow Load, as a helper named before it would not be in effect for the run. The variable
  // takes the bare file name, with no folder.
  engine::SetVariable("W32INST_PATH_", "qmcallprobe.dll");
}

TEST_F(Builtins, RegistryValues) {
  // The explicit length of 16 is 15 characters plus the NUL; without a length the std::string
  // would stop before the NUL.
  PutValue(kKey, "sz", REG_SZ, std::string("C:\\Dir\\file.txt\0", 16));
  PutValue(kKey, "expand", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9));
  PutValue(kKey, "multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9));
  PutValue(kKey, "dword", REG_DWORD, std::string("\xff\xff\xff\xff", 4));
  PutValue(kKey, "binary", REG_BINARY, std::string("\x01\xab\x00", 3));
  PutValue(kKey, "qword", REG_QWORD, std::string(8, '\x01'));
  PutValue(kKey, "", REG_SZ, std::string("default value\0", 14));
  // Built from a plain literal, so the stored value lacks its terminator and the reader has to
  // rely on the size.
  PutValue(kKey, "nonul", REG_SZ, "no terminator");
  std::string many;
  // Stored, the value takes 8000 * 8 + 1 = 64,001 bytes; joined with CR LF it would need 8000 * 7
  // + 7999 * 2 = 71,998.
  for (int i = 0; i < 8000; ++i) many += std::string("abcdefg\0", 8);
  PutValue(kKey, "bigmulti", REG_MULTI_SZ, many + std::string(1, '\0'));
  // Flag 1 on top of 2 cuts the result at the last backslash, and 4 reads HKLM in place of HKCU.
  // Numbers come back unsigned, binary data as upper-case hex pairs, and an unsupported type gives
  // the fallback.
  struct Case {
    const char* flags;
    const char* value;
    const char* result;
  } cases[] = {
      {"2", "sz", "C:\\Dir\\file.txt"}, {"3", "sz", "C:\\Dir"},  // cut flag
      {"2", "expand", "%TEMP%\\x"},     {"2", "multi", "one\r\ntwo"},
      {"2", "dword", "4294967295"},     {"2", "binary", "01AB00"},
      {"2", "qword", "fallback"},       {"2", "", "default value"},
      {"2", "missing", "fallback"},     {"4", "sz", "fallback"},  // HKLM has none
      {"3", "dword", ""},  // cut without a backslash: empty
      {"2", "nonul", "no terminator"},
      {"2", "bigmulti", "fallback"},  // its CR LF join outgrows the buffer
  };
  for (const Case& c : cases) {
    // The f9 fields are flags, target variable, key, fallback and value name.
    Load({Builtin(1, "f9", F({c.flags, "OUT", kKey, "fallback", c.value}))});
    EXPECT_EQ(Run(), engine::kEndOfEvent) << c.value;
    EXPECT_EQ(Var("OUT"), c.result) << c.flags << " " << c.value;
  }
}

TEST_F(Builtins, ShellFoldersAskTheHelperFirst) {
  PutValue(kShellFolders, "QmProbeFolder", REG_SZ, std::string("C:\\FromRegistry\0", 17));
  Load({Builtin(1, "f9", F({"2", "OUT", kShellFolders, "fallback", "QmProbeFolder"}))});
  InstallHelper();
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  EXPECT_EQ(Var("OUT"), "C:\\FromHelper\\QmProbeFolder");
  // Makes the helper's answer empty, and f9 then turns to the registry value. The setting belongs
  // to the process, so it is cleared below before other tests run.
  SetEnvironmentVariableA("QM_PROBE_G_EMPTY", "1");
  Load({Builtin(1, "f9", F({"2", "OUT", kShellFolders, "fallback", "QmProbeFolder"}))});
  InstallHelper();
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  EXPECT_EQ(Var("OUT"), "C:\\FromRegistry");
  SetEnvironmentVariableA("QM_PROBE_G_EMPTY", nullptr);
  // Without a helper the registry answers.
  Load({Builtin(1, "f9", F({"2", "OUT", kShellFolders, "fallback", "QmProbeFolder"}))});
  // The DLL still lies in the temporary folder, but W32INST_PATH_ was not set after this Load, so
  // it is not asked.
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  EXPECT_EQ(Var("OUT"), "C:\\FromRegistry");
}

// The engine's own helper module in the temporary folder.
TEST_F(Builtins, RealHelperModule) {
  std::string helper = Folder() + "W32INST.DLL";
  if (GetFileAttributesA(helper.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << helper;
  ASSERT_TRUE(CopyFileA(helper.c_str(), (TempFolder() + "\\W32INST.DLL").c_str(), FALSE));
  // f9 exercises the helper's folder lookup and f12 code 63 its administrator test. The Mark sits
  // inside f12's block, so it is traced only if the condition holds.
  Load({Builtin(1, "f9", F({"2", "PROGS", kShellFolders, "fallback", "Programs"})),
        Builtin(2, "f12", F({"63"})), Mark("admin"), engine_test::EndBlock(false)});
  engine::SetVariable("W32INST_PATH_", "W32INST.DLL");
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  char programs[MAX_PATH] = "";
  HMODULE shell = LoadLibraryA("shell32.dll");
  typedef BOOL(WINAPI * PathFn)(HWND, LPSTR, int, BOOL);
  PathFn path = reinterpret_cast<PathFn>(
      reinterpret_cast<void*>(GetProcAddress(shell, "SHGetSpecialFolderPathA")));
  // The null check comes first, so a missing export fails the test without a call. FALSE asks for
  // the path without creating the folder.
  ASSERT_TRUE(path && path(nullptr, programs, 2 /* CSIDL_PROGRAMS */, FALSE));
  EXPECT_EQ(Var("PROGS"), programs);
  EXPECT_EQ(g_trace, "admin");  // Wine runs everything as an administrator
}

TEST_F(Builtins, UnstorableVariablesAreRefused) {
  // The same 15-character name goes to f9 as one field of several and to f11 as its entire
  // parameter.
  for (const std::string& call : {F({"2", "FIFTEEN_LETTERS", kKey, "x", "sz"}),
                                  std::string("FIFTEEN_LETTERS")}) {
    // Only the f9 string contains a separator, which tells the two calls apart.
    bool f9 = call.find('\x7f') != std::string::npos;
    Load({Builtin(1, f9 ? "f9" : "f11", call), Mark("not reached")});
    EXPECT_EQ(Run(), engine::kAbort);
    EXPECT_STREQ(kest::g.errorText.c_str(), "Corrupt installation file!");
    EXPECT_EQ(g_trace, "");
  }
  // f16 refuses the name too, here as its second field.
  Load({Builtin(1, "f16", F({"0", "FIFTEEN_LETTERS", "v"}))});
  EXPECT_EQ(Run(), engine::kAbort);
}

TEST_F(Builtins, SystemDirectory) {
  Load({Builtin(1, "f11", "SYSDIR2")});
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  char sys[MAX_PATH];
  GetSystemDirectoryA(sys, sizeof sys);
  EXPECT_EQ(Var("SYSDIR2"), sys);
}

TEST_F(Builtins, PathFormsOnRealFiles) {
  // Spaces and length put both names outside the 8.3 form, so a short form can differ from the
  // long one.
  std::string folder = TempFolder() + "\\qmcalls long folder name";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string file = folder + "\\a file with a long name.txt";
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  char shortForm[MAX_PATH];
  // GetShortPathNameA needs an existing file, hence the creation above.
  ASSERT_GT(GetShortPathNameA(file.c_str(), shortForm, sizeof shortForm), 0u);
  // Code 20 asks f16 for the short form and 16 for the long one, so the two results should mirror
  // each other.
  Load({Builtin(0, "f16", F({"20", "SHORT", file})), Builtin(0, "f16", F({"16", "LONG", shortForm})),
        Builtin(0, "f16", F({"20", "GONE", folder + "\\missing file.txt"}))});
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  EXPECT_EQ(Var("SHORT"), shortForm);
  EXPECT_EQ(Var("LONG"), file);
  // The folder that exists takes its short form; the missing file stays.
  char shortFolder[MAX_PATH];
  GetShortPathNameA(folder.c_str(), shortFolder, sizeof shortFolder);
  EXPECT_EQ(Var("GONE"), std::string(shortFolder) + "\\missing file.txt");
  // The file goes first, because RemoveDirectoryA removes only an empty folder.
  DeleteFileA(file.c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST_F(Builtins, AnswerFile) {
  std::string path = TempFolder() + "\\qmcalls answers.txt";
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // Mixes a comment line, blanks around the equals sign, a line ended by LF alone and a repeated
  // name in lower case.
  const char text[] = "; answers\r\nBUILD = 1234\r\nDEST=%TEMP%\\x\nbuild=ignored\r\n";
  DWORD n;
  // The size less one keeps the literal's NUL out of the file.
  WriteFile(h, text, sizeof text - 1, &n, nullptr);
  CloseHandle(h);
  Load({Builtin(0, "f16", F({"128", "BUILD", "none"})), Builtin(0, "f16", F({"128", "DEST", "none"})),
        Builtin(0, "f16", F({"128", "OTHER", "third"})), Builtin(0, "f16", F({"0", "PLAIN", "p"}))});
  kest::g.answerFile.Assign(path.c_str());
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  // The blank before the equals sign is not part of the name, but the one after it stays in the
  // value. The later build=ignored does not replace the first entry.
  EXPECT_EQ(Var("BUILD"), " 1234");
  // Environment references in an answer are expanded.
  EXPECT_EQ(Var("DEST"), TempFolder() + "\\x");
  EXPECT_EQ(Var("OTHER"), "third");
  EXPECT_EQ(Var("PLAIN"), "p");
  // An answer file that does not exist is no error: the script runs through and the default is
  // stored.
  kest::g.answerFile.Assign((path + ".missing").c_str());
  Load({Builtin(0, "f16", F({"128", "BUILD", "none"}))});
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  EXPECT_EQ(Var("BUILD"), "none");
  DeleteFileA(path.c_str());
}

// f12's answers on this prefix: QM_EXPECT_VERSION (win98, win2k or empty
// for the default) and QM_EXPECT_SCREEN (e.g. 800x600x16) say what to expect.
TEST_F(Builtins, Configuration) {
  char version[32] = "", screen[32] = "";
  GetEnvironmentVariableA("QM_EXPECT_VERSION", version, sizeof version);
  GetEnvironmentVariableA("QM_EXPECT_SCREEN", screen, sizeof screen);
  std::string v = version;
  // Any text but win98 counts as the NT family, including the empty default.
  bool nt = v != "win98";
  struct Case {
    int code;
    int expected;  // -1: printed only
  } cases[] = {
      {160, nt},                    // Windows NT
      {185, !nt},                   // Windows 9x
      {0, !nt},                     // negated NT
      {0xE0, v == "win98"},         // Windows 98
      {0xF0, nt},                   // NT 5 or later (win2k and the default)
      {0x3A, 1},                    // NT or 9x
      {0x3B, 1},                    // major version 4 or later
      {0x2D, 1},                    // 1 MB of memory
      {0x38, 1},                    // 12 MB of memory
      {0x24, 0}, {4, 1},            // always false, negated
      {0x3C, -1}, {0x3D, -1},       // sound devices
      {0x21, -1}, {0xE4, -1}, {0xE8, -1},  // 8, 16, 24 bits per pixel
      {0x22, -1}, {0x2B, -1}, {0x2C, -1}, {0xEC, -1},  // 640x480 .. 1280x1024
  };
  int w = 0, h = 0, bits = 0;
  // A setting of 800x600x16 gives w = 800, h = 600 and bits = 16.
  if (screen[0]) sscanf(screen, "%dx%dx%d", &w, &h, &bits);
  for (Case& c : cases) {
    // Fills in the screen cases when a screen was announced. With 800x600x16, code 0x2B expects 1
    // and 0x2C expects 0. The sound codes have no case here, stay at -1 and are only printed.
    if (screen[0] && c.expected < 0) {
      switch (c.code) {
        case 0x21: c.expected = bits >= 8; break;
        case 0xE4: c.expected = bits >= 16; break;
        case 0xE8: c.expected = bits >= 24; break;
        case 0x22: c.expected = w >= 640 && h >= 480; break;
        case 0x2B: c.expected = w >= 800 && h >= 600; break;
        case 0x2C: c.expected = w >= 1024 && h >= 768; break;
        case 0xEC: c.expected = w >= 1280 && h >= 1024; break;
      }
    }
    // The code travels as decimal text, so 0xE0 is sent as "224".
    Load({Builtin(2, "f12", F({std::to_string(c.code)})), Mark("1"), engine_test::EndBlock(false)});
    // A false condition skips the block but is no error, so Run returns the same value either way;
    // the trace tells them apart.
    EXPECT_EQ(Run(), engine::kEndOfEvent);
    int got = g_trace == "1";
    if (c.expected >= 0) {
      EXPECT_EQ(got, c.expected) << "code " << c.code << " " << v;
    } else {
      printf("[ figure ] f12 code 0x%02X: %d\n", c.code, got);
    }
  }
  // The administrator test: the helper decides on the NT family; 9x always is.
  struct Admin {
    bool helper, denies;
    int expected;
  } admins[] = {{true, false, 1}, {true, true, nt ? 0 : 1}, {false, false, nt ? 0 : 1}};
  for (const Admin& a : admins) {
    // A null value removes the variable, so a denial does not leak into the next row.
    SetEnvironmentVariableA("QM_PROBE_NOT_ADMIN", a.denies ? "1" : nullptr);
    Load({Builtin(2, "f12", F({"63", "You are an administrator.", "Note"})), Mark("1"),
          engine_test::EndBlock(false)});
    if (a.helper) InstallHelper();
    EXPECT_EQ(Run(), engine::kEndOfEvent);
    EXPECT_EQ(g_trace == "1", a.expected != 0) << a.helper << a.denies;
  }
  SetEnvironmentVariableA("QM_PROBE_NOT_ADMIN", nullptr);
  MEMORYSTATUSEX m = {};
  // GlobalMemoryStatusEx fails unless the structure's size is set beforehand.
  m.dwLength = sizeof m;
  GlobalMemoryStatusEx(&m);
  // Sectors per cluster times bytes per sector gives the cluster size, for example 8 * 512 =
  // 4,096. These figures are printed, not checked.
  DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
  GetDiskFreeSpaceA("C:\\", &sectors, &bytes, &freeClusters, &clusters);
  printf("[ figure ] physical memory %llu MB, wave out %u, MIDI out %u, C: cluster %lu bytes\n",
         static_cast<unsigned long long>(m.ullTotalPhys >> 20), waveOutGetNumDevs(),
         midiOutGetNumDevs(), static_cast<unsigned long>(sectors * bytes));
}

// Uses the bytes available to the calling user, which a quota can hold below the volume's total
// free space.
ULONGLONG FreeKb(const char* root) {
  ULARGE_INTEGER a, t, f;
  GetDiskFreeSpaceExA(root, &a, &t, &f);
  return a.QuadPart / 1024;
}

// A table that needs 1 GB more than drive C: has free.
std::string ShortTable(const std::string& flags, const std::string& result) {
  // The unit is KB, so 1,048,576 is the extra 1 GB. The figure is taken afresh on each call
  // because free space changes.
  std::string need = std::to_string(FreeKb("C:\\") + 1048576);
  std::string figures = "0";
  // Seven equal figures follow the 0, so whichever of them applies, the shortage is the same.
  for (int i = 0; i < 7; ++i) figures += "," + need;
  return F({flags, "0", result, "MAINDIR\t0 " + figures});
}

TEST_F(Builtins, DiskSpaceSilent) {
  Load({Builtin(1, "f23", ShortTable("0", "R")), Mark("not reached")});
  // The table names MAINDIR, and the drive to measure comes from its path, here C:.
  engine::SetVariable("MAINDIR", "C:\\Program Files\\Client");
  EXPECT_EQ(Run(), engine::kAbort);
  std::string text = kest::g.errorText.c_str();
  // Position 0 means the message starts with this text. The amount after it depends on the disk
  // and is left unchecked.
  EXPECT_EQ(text.find("This software requires an additional "), 0u) << text;
  EXPECT_NE(text.find(" K bytes free on the C: drive to install."), std::string::npos) << text;
  EXPECT_EQ(g_trace, "");
  // With flag 1 the same shortage no longer aborts: the script goes on with "I" in the result
  // variable, the value that Ignore gives in the dialog.
  Load({Builtin(1, "f23", ShortTable("1", "R")), Mark("went on")});
  engine::SetVariable("MAINDIR", "C:\\Program Files\\Client");
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  EXPECT_EQ(Var("R"), "I");
  EXPECT_EQ(g_trace, "went on");
  // Enough space: no question, an empty result.
  Load({Builtin(1, "f23", F({"0", "0", "R", "MAINDIR\t0 9,1,1,1,1,1,1,1"}))});
  engine::SetVariable("MAINDIR", "C:\\Program Files\\Client");
  EXPECT_EQ(Run(), engine::kEndOfEvent);
  EXPECT_EQ(Var("R"), "");
}

// In the space question buttons 1, 2 and 3 are Abort, Ignore and Retry; in the one that follows
// Abort, 1 is Resume and 3 is Exit Setup.
DialogStep Step(int click) { return DialogStep{"Install", click, 0, ""}; }

TEST_F(Builtins, DiskSpaceAnsweredInTheDialog) {
  // Turns silent mode off, so that f23 shows its question.
  context_->ctx().silent = 0;
  // Retry depends on the result field: with a variable, f23 stores "R" and returns to the script;
  // without one, it measures and asks again, so that row needs a second click.
  struct Case {
    std::vector<DialogStep> steps;
    std::string result;
    int run;
    const char* r;
  } cases[] = {
      {{Step(2)}, "R", engine::kEndOfEvent, "I"},              // Ignore
      {{Step(3)}, "R", engine::kEndOfEvent, "R"},              // Retry with a variable
      {{Step(3), Step(2)}, "", engine::kEndOfEvent, ""},       // Retry asks again
      {{Step(1), Step(3)}, "R", engine::kAbort, ""},           // Abort, then Exit Setup
      {{Step(1), Step(1), Step(2)}, "R", engine::kEndOfEvent, "I"},  // Abort, Resume: asked again
  };
  for (const Case& c : cases) {
    Load({Builtin(1, "f23", ShortTable("0", c.result))});
    engine::SetVariable("MAINDIR", "C:\\Program Files\\Client");
    // The driver has to exist before Run, which does not return until the dialogs have been
    // answered.
    DialogDriver driver(c.steps);
    EXPECT_EQ(Run(), c.run) << c.steps.size();
    const std::vector<SeenDialog>& seen = driver.Join();
    // Catches a run that ended with fewer dialogs than the row lists, such as a Retry that did not
    // ask again.
    EXPECT_TRUE(driver.AllAnswered());
    // Stops here on an empty list, since the next line reads its first element.
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen[0].text.find("K bytes free on the C: drive"), std::string::npos) << seen[0].text;
    // The row with no result variable has nothing to read back, so its r is not compared.
    if (!c.result.empty()) {
      EXPECT_EQ(Var("R"), c.r);
    }
  }
}

}  // namespace
