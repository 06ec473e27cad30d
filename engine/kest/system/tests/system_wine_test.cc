// System primitives and record 0x15 under Wine. The version and drive
// expectations come from the environment when a script has set up a fresh
// prefix for them (QM_EXPECT_VERSION, QM_EXPECT_DRIVES); without them the
// prefix's defaults are checked.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/variables.h"
#include "engine/kest/dll/engine_state.h"
#include "engine/kest/system/file_primitives.h"
#include "engine/kest/system/free_space.h"
#include "engine/kest/system/path_convert.h"
#include "engine/kest/system/system_info_record.h"
#include "engine/kest/system/system_library.h"
#include "engine/kest/system/system_services.h"
#include "engine/kest/system/windows_version.h"
#include "stub/stub_context.h"

namespace kest {
namespace {

// A value that does not fit gives an empty string just like an unset one, because
// GetEnvironmentVariableA then returns the size it needs, which is not below sizeof v.
std::string Env(const char* name) {
  char v[256];
  DWORD n = GetEnvironmentVariableA(name, v, sizeof v);
  return n > 0 && n < sizeof v ? std::string(v) : std::string();
}

// Gives every test its own variable table, a reset engine state and a new temporary folder in
// dir_. Info runs a whole record the way the engine would get it, so tests of the selectors cover
// parsing, lookup and storing the result together.
class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.reset(new engine::VariableTable());
    engine::UseVariableTable(table_.get());
    ResetEngineState();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char dir[MAX_PATH];
    // With 0 as its number, GetTempFileNameA creates an empty file to reserve the name. The file
    // has to go before a directory can be made under that name.
    GetTempFileNameA(temp, "KST", 0, dir);
    DeleteFileA(dir);
    CreateDirectoryA(dir, nullptr);
    dir_ = dir;
  }
  // The table is detached here because table_ is destroyed with the fixture right after, and the
  // engine must not keep using it.
  void TearDown() override { engine::UseVariableTable(nullptr); }

  // Runs record 0x15 and returns the variable's value.
  std::string Info(uint8_t selector, const std::string& parameter) {
    // The record is the opcode byte, the selector byte, the variable's name and the parameter,
    // both NUL-terminated. Info(14, "x") builds 15 0E, "SYSVAL", 00, "x", 00.
    std::string r;
    r.push_back(char(0x15));
    r.push_back(char(selector));
    r += "SYSVAL";
    r.push_back(0);
    r += parameter;
    r.push_back(0);
    // A known value goes in first, so a selector that fails to write the variable shows up as "old
    // value" and is not mistaken for an empty result.
    engine::SetVariable("SYSVAL", "old value");
    // The record must return 0 for every selector, also for unknown ones and for files or drives
    // that do not exist; those show only as an empty or "0" text.
    EXPECT_EQ(GetSystemInfoRecord(reinterpret_cast<const uint8_t*>(r.data())), 0);
    char out[256];
    engine::GetVariable("SYSVAL", out, sizeof out);
    return out;
  }
  // Creates or overwrites the file under dir_ and returns its full path. The name may contain a
  // folder, which must exist already.
  std::string MakeFile(const std::string& name, const std::string& data) {
    std::string path = dir_ + "\\" + name;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    WriteFile(h, data.data(), DWORD(data.size()), &n, nullptr);
    CloseHandle(h);
    return path;
  }

  std::unique_ptr<engine::VariableTable> table_;
  std::string dir_;
};

// One row for each Windows version a script can set up; name is matched against QM_EXPECT_VERSION.
struct VersionExpectation {
  const char* name;
  bool newShell, win9x, win98, winNt, winNt5;
  const char* version;      // selector 1
  const char* servicePack;  // selector 18
};

// Without QM_EXPECT_VERSION only the flags of the default prefix are checked and the test ends
// early. With it, flags, version texts and owner keys must all match the row of that name.
TEST_F(SystemTest, WindowsVersionOfThePrefix) {
  // In the winme row Win9x is set and Win98 is not, so the Win98 flag does not mean "Windows 98 or
  // later".
  static const VersionExpectation table[] = {
      {"win95", true, true, false, false, false, "4.0.950", "0"},
      {"win98", true, true, true, false, false, "4.10.2222", "0"},
      {"winme", true, true, false, false, false, "4.90.3000", "0"},
      {"nt40", true, false, false, true, false, "4.0.1381", "6a"},
      {"win2k", true, false, false, true, true, "5.0.2195", "4"},
  };
  std::string want = Env("QM_EXPECT_VERSION");
  DetectWindowsVersion();
  const WindowsVersionFlags& f = WindowsVersion();
  if (want.empty()) {
    // The default prefix reports a Windows NT family version above 5.
    EXPECT_TRUE(f.NewShell && f.WinNT && f.WinNT5 && !f.Win9x && !f.Win98);
    EXPECT_NE(DiskFreeSpaceExEntry(), nullptr);
    return;
  }
  const VersionExpectation* e = nullptr;
  for (const VersionExpectation& c : table)
    if (want == c.name) e = &c;
  // An unknown name must stop the test here, since e is dereferenced below.
  ASSERT_NE(e, nullptr) << want;
  EXPECT_EQ(f.NewShell, e->newShell) << want;
  EXPECT_EQ(f.Win9x, e->win9x) << want;
  EXPECT_EQ(f.Win98, e->win98) << want;
  EXPECT_EQ(f.WinNT, e->winNt) << want;
  EXPECT_EQ(f.WinNT5, e->winNt5) << want;
  EXPECT_EQ(Info(1, ""), e->version) << want;
  EXPECT_EQ(Info(18, ""), e->servicePack) << want;

  // The owner comes from the key of the reported family only.
  HKEY k;
  const char* keys[2] = {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                         "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"};
  const char* owners[2] = {"Owner of 9x", "Owner of NT"};
  // Both keys are written whatever the version, each with a different owner, so reading the wrong
  // key gives the wrong text and not just an empty one.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keys[i], 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, "RegisteredOwner", 0, REG_SZ, reinterpret_cast<const BYTE*>(owners[i]),
                   lstrlenA(owners[i]) + 1);
    // The 9 bytes are the eight characters of "Kest Org" and the NUL.
    RegSetValueExA(k, "RegisteredOrganization", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>("Kest Org"), 9);
    RegCloseKey(k);
  }
  EXPECT_EQ(Info(6, ""), owners[f.WinNT ? 1 : 0]) << want;
  EXPECT_EQ(Info(7, ""), "Kest Org");
}

TEST_F(SystemTest, DriveKindsLabelsAndSerials) {
  // Drives that were not set up cannot be tested, so a plain prefix gets only the checks that hold
  // for its defaults.
  if (Env("QM_EXPECT_DRIVES") != "1") {
    // A new prefix has C: and Z: only: no network drive, no CD-ROM.
    EXPECT_EQ(Info(9, ""), "");
    EXPECT_EQ(Info(10, ""), "");
    EXPECT_EQ(Info(8, "C:\\x"), "H");
    EXPECT_EQ(Info(8, "q"), "");
    return;
  }
  // The script made D: a CD-ROM, N: a network drive and E: a fixed drive
  // with the label "KESTLABEL1" and the serial 12ab34cd.
  EXPECT_EQ(Info(8, "d:\\setup"), "C");
  // The drive may be given as a bare letter, with a colon or as a full path, in either case; a
  // missing drive and an empty parameter both give an empty text.
  EXPECT_EQ(Info(8, "N"), "N");
  EXPECT_EQ(Info(8, "e:"), "H");
  EXPECT_EQ(Info(8, "Q:"), "");
  EXPECT_EQ(Info(8, ""), "");
  EXPECT_EQ(Info(9, ""), "N:");
  EXPECT_EQ(Info(10, ""), "D:");
  EXPECT_EQ(Info(15, "e:\\anything"), "12ab-34cd");
  EXPECT_EQ(Info(15, "q:\\"), "");
  EXPECT_EQ(Info(16, "E:\\"), "KESTLABEL1");
  EXPECT_EQ(Info(16, "E:"), "KESTLABEL1");
  EXPECT_EQ(Info(16, "Q:\\"), "");
  FindRecord r;
  // The label search takes the drive from the path and returns the label in 8.3 form, with a dot
  // after the eighth character: "KESTLABEL1" becomes "KESTLABE.L1". Selector 16 above gives it
  // without that dot. No search stays open, so there is nothing to close.
  EXPECT_EQ(FindFirstEntry("E:\\dir\\*.*", kFindVolumeLabel, &r), 0);
  EXPECT_STREQ(r.name, "KESTLABE.L1");
  EXPECT_EQ(r.search, INVALID_HANDLE_VALUE);
  // The drive numbers count differently: GetVolumeSerial takes 1 for A:, so 5 is E:, while
  // GetDriveKind takes 0 for A:, so 3 is D: and 13 is N:.
  EXPECT_EQ(GetVolumeSerial(5), 0x12ab34cdu);
  EXPECT_EQ(GetDriveKind(3), uint32_t(kDriveCdRom));
  EXPECT_EQ(GetDriveKind(13), uint32_t(kDriveRemote));
  // Not connected through the network provider: the parameter as it is.
  EXPECT_EQ(Info(12, "E:\\x"), "E:\\x");
}

TEST_F(SystemTest, FileFactsOfRecord0x15) {
  std::string file = MakeFile("stamp.txt", "12345");
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // The odd second is deliberate: 59 cannot be held in the two-second steps of a DOS time, and the
  // texts below expect 58. The third field is the day of the week, which the conversion ignores.
  SYSTEMTIME st = {2001, 1, 1, 1, 23, 59, 59, 0};
  FILETIME local, utc;
  SystemTimeToFileTime(&st, &local);
  // SetFileTime takes UTC while the record shows local time, so the stamp is converted first and
  // the expected text holds in any time zone.
  LocalFileTimeToFileTime(&local, &utc);
  SetFileTime(h, nullptr, nullptr, &utc);
  CloseHandle(h);
  EXPECT_EQ(Info(4, file), "01/01/01 23:59:58");
  EXPECT_EQ(Info(20, file), "01/01/2001 23:59:58");
  EXPECT_EQ(Info(14, file), "5");
  // A missing file has to empty the variable; leaving "old value" in it would fail here.
  EXPECT_EQ(Info(4, dir_ + "\\missing.txt"), "");
  EXPECT_EQ(Info(14, dir_ + "\\missing.txt"), "");
  EXPECT_EQ(Info(5, file), "") << "no version record";

  // A size above 2 GB, never shown negative (a sparse file).
  std::string big = dir_ + "\\big.bin";
  h = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  LARGE_INTEGER at;
  // 3 GiB lies above 2147483647, the largest signed 32-bit number, so a size kept in an int would
  // print with a minus sign.
  at.QuadPart = 3221225472ll;
  SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
  SetEndOfFile(h);
  CloseHandle(h);
  EXPECT_EQ(Info(14, big), "3221225472");
  DeleteFileA(big.c_str());

  // The test program reads its own version resource and must therefore be built with 1.2.3.40000.
  // The last part is above 32767, so a signed word would show as negative.
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  EXPECT_EQ(Info(5, self), "1.2.3.40000");

  // The parameter is expanded first.
  engine::SetVariable("STAMPFILE", file.c_str());
  EXPECT_EQ(Info(14, "%STAMPFILE%"), "5");
}

TEST_F(SystemTest, OtherSelectorsOfRecord0x15) {
  std::string now = Info(0, "");
  // "MM/DD/YY H:MM:SS" has 16 characters, and 17 from ten o'clock on, because the hour has no
  // leading zero.
  ASSERT_EQ(now.size() >= 16 && now.size() <= 17, true) << now;
  EXPECT_EQ(now[2], '/');
  EXPECT_EQ(now[5], '/');
  EXPECT_EQ(now[8], ' ');
  // The four-digit year moves the space from index 8 to index 10.
  std::string full = Info(19, "");
  EXPECT_EQ(full[10], ' ') << full;
  MEMORYSTATUS m = {};
  m.dwLength = sizeof m;
  GlobalMemoryStatus(&m);
  EXPECT_EQ(Info(3, ""), std::to_string(m.dwTotalPhys >> 10));
  // 11, 22 and 200 are not selectors; they clear the variable and still return 0.
  EXPECT_EQ(Info(11, "x"), "");
  EXPECT_EQ(Info(22, "x"), "");
  EXPECT_EQ(Info(200, "x"), "");
  EXPECT_EQ(Info(13, ""), "") << "no package outside a run";
  StubContext ctx = {};
  char package[] = "C:\\downloads\\setup.exe";
  ctx.packagePath = package;
  // ctx and package are locals of this test, so g.ctx has to be null again before they go out of
  // scope. Only EXPECT checks stand in between, and those do not leave the function on failure.
  g.ctx = &ctx;
  EXPECT_EQ(Info(13, ""), package);
  g.ctx = nullptr;
  EXPECT_EQ(Info(12, "C:\\x"), "C:\\x");

  ULARGE_INTEGER avail, total, free;
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &avail, &total, &free));
  // The comparison uses the bytes available to the caller, which a quota can make fewer than the
  // total free bytes.
  uint64_t kb = avail.QuadPart >> 10;
  std::string shown = Info(21, "C:\\windows");
  uint64_t got = std::stoull(shown);
  // Other programs write to the disk meanwhile: 64 MB of slack.
  EXPECT_LE((got > kb ? got - kb : kb - got), 65536u) << shown;
  EXPECT_LE(got, kMaxFreeKb);
  // For free space a failure reads "0" and not an empty text.
  EXPECT_EQ(Info(21, ""), "0");
  // With a null path the drive number counts from 0 for A:, so 2 is C: and 16 is Q:.
  uint32_t byDrive = GetFreeDiskSpaceKb(nullptr, 2);
  // Both values are unsigned, so the smaller is taken from the larger; the other way round the
  // difference would wrap to a huge number.
  EXPECT_LE((byDrive > got ? byDrive - got : got - byDrive), 65536u) << byDrive;
  EXPECT_EQ(GetFreeDiskSpaceKb(nullptr, 16), 0u) << "Q: does not exist";
  DiskFreeInfo info;
  // GetDiskFreeInfo counts from 1 for A:, so 3 is C: here and 17 below is Q:. It returns 0 on
  // success.
  EXPECT_EQ(GetDiskFreeInfo(3, &info), 0u);
  EXPECT_GT(info.bytesPerSector, 0u);
  EXPECT_NE(GetDiskFreeInfo(17, &info), 0u);

  char user[256];
  DWORD n = sizeof user;
  GetUserNameA(user, &n);
  char net[256];
  // The network name can be unavailable, and then there is nothing to compare and the check is
  // skipped.
  if (GetNetworkUserName(net, nullptr)) {
    EXPECT_STREQ(net, user);
    EXPECT_EQ(Info(17, ""), user);
  }
}

TEST_F(SystemTest, ConvertPathNameOnRealFiles) {
  std::string folder = dir_ + "\\Long Folder Name";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string file = MakeFile("Long Folder Name\\Mixed Case File.text", "x");
  char shortPath[MAX_PATH];
  ASSERT_GT(GetShortPathNameA(file.c_str(), shortPath, sizeof shortPath), 0u);
  char path[kConvertPathSize];
  lstrcpyA(path, shortPath);
  // Lower-casing the short path makes sure that the case in the result comes from the disk and not
  // from the input.
  CharLowerA(path);
  ASSERT_TRUE(ConvertPathName(path, true));
  // Every component in its stored case, the drive letter upper-cased.
  char longPath[MAX_PATH];
  GetLongPathNameA(file.c_str(), longPath, sizeof longPath);
  EXPECT_STREQ(path, longPath);
  lstrcpyA(path, file.c_str());
  ASSERT_TRUE(ConvertPathName(path, false));
  EXPECT_STREQ(path, shortPath);
  // A last component that does not exist stays; the others are converted.
  std::string missing = std::string(shortPath).substr(0, std::string(shortPath).rfind('\\')) +
                        "\\Not There.dll";
  lstrcpyA(path, missing.c_str());
  ASSERT_TRUE(ConvertPathName(path, true));
  EXPECT_EQ(std::string(path), folder + "\\Not There.dll");
}

TEST_F(SystemTest, ConvertPathNameTakesANonAsciiCurrentDirectory) {
  std::string cafe = dir_ + "\\caf\xe9";
  ASSERT_TRUE(CreateDirectoryA(cafe.c_str(), nullptr));
  MakeFile("caf\xe9\\note.txt", "n");
  char saved[MAX_PATH];
  GetCurrentDirectoryA(sizeof saved, saved);
  // The current directory belongs to the whole process. Nothing between here and the restoring
  // call may leave the test, which is why both results are kept in ok and ok2 and asserted
  // afterwards.
  ASSERT_EQ(SetCurrentDir(cafe.c_str()), 0);
  char path[kConvertPathSize] = "note.txt";
  bool ok = ConvertPathName(path, true);
  // This file does not exist, yet the current directory must still be put in front of its name.
  char plain[kConvertPathSize] = "new.txt";
  bool ok2 = ConvertPathName(plain, true);
  SetCurrentDirectoryA(saved);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(ok2);
  char longCafe[MAX_PATH];
  GetLongPathNameA(cafe.c_str(), longCafe, sizeof longCafe);
  EXPECT_EQ(std::string(path), std::string(longCafe) + "\\note.txt");
  EXPECT_EQ(std::string(plain), std::string(longCafe) + "\\new.txt");
  // Looks for the byte 0xE9 directly, so the check does not rest on GetLongPathNameA alone.
  EXPECT_NE(std::string(path).find("caf\xe9"), std::string::npos) << path;
}

TEST_F(SystemTest, FilePrimitives) {
  std::string file = MakeFile("prim.bin", "0123456789");
  // Handles are passed as int32_t, and a negative value means that the open failed.
  int32_t r = OpenFileHandle(file.c_str(), kOpenRead, false);
  ASSERT_GE(r, 0);
  int32_t r2 = OpenFileHandle(file.c_str(), kOpenRead, false);
  EXPECT_GE(r2, 0) << "readers share";
  EXPECT_LT(OpenFileHandle(file.c_str(), kOpenWrite, false), 0) << "a writer needs it alone";
  char buf[4];
  EXPECT_EQ(ReadFileBytes(r, buf, 4), 4u);
  // The last argument is the origin: 2 is the end, 0 the start and 1 the current position. From 2,
  // a move of 3 gives 5.
  EXPECT_EQ(SeekFile(r, 0, 2), 10);
  EXPECT_EQ(SeekFile(r, 2, 0), 2);
  EXPECT_EQ(SeekFile(r, 3, 1), 5);
  // Both readers must be closed first, because the read-write open below needs the file to itself.
  CloseFileHandle(r);
  CloseFileHandle(r2);
  int32_t w = OpenFileHandle(file.c_str(), kOpenReadWrite, false);
  ASSERT_GE(w, 0);
  EXPECT_LT(OpenFileHandle(file.c_str(), kOpenRead, false), 0) << "read-write shares nothing";
  // Packs 2001-03-05 and 9:07:02; the 1 in the seconds field stands for two seconds. An even time
  // survives the round trip exactly.
  uint16_t date = uint16_t((21 << 9) | (3 << 5) | 5), time = uint16_t((9 << 11) | (7 << 5) | 1);
  EXPECT_TRUE(SetFileDosTime(w, date, time));
  uint16_t d2, t2;
  EXPECT_TRUE(GetFileDosTime(w, &d2, &t2));
  EXPECT_EQ(d2, date);
  EXPECT_EQ(t2, time);
  CloseFileHandle(w);
  int32_t c = OpenFileHandle(file.c_str(), kOpenWrite, true);
  ASSERT_GE(c, 0);
  EXPECT_EQ(SeekFile(c, 0, 2), 0) << "create truncates";
  CloseFileHandle(c);
  EXPECT_LT(OpenFileHandle((dir_ + "\\none").c_str(), kOpenRead, false), 0);
  EXPECT_EQ(PathMissing(file.c_str()), 0);
  // A directory counts as present too; the result is 0 for present and -1 for missing.
  EXPECT_EQ(PathMissing(dir_.c_str()), 0);
  EXPECT_EQ(PathMissing((dir_ + "\\none").c_str()), -1);

  FindRecord f;
  // A search without a match returns 1 and leaves no open handle, so FindCloseEntry is not needed
  // after it.
  EXPECT_EQ(FindFirstEntry((dir_ + "\\*.none").c_str(), 0, &f), 1);
  EXPECT_EQ(f.search, INVALID_HANDLE_VALUE);
  MakeFile("second.bin", "");
  // The order of a directory search is not fixed, so the names are joined and each is looked for
  // in the text.
  ASSERT_EQ(FindFirstEntry((dir_ + "\\*.bin").c_str(), 0, &f), 0);
  std::string names = f.name;
  while (FindNextEntry(&f) == 0) names += std::string(",") + f.name;
  FindCloseEntry(&f);
  EXPECT_EQ(f.search, INVALID_HANDLE_VALUE);
  EXPECT_NE(names.find("prim.bin"), std::string::npos) << names;
  EXPECT_NE(names.find("second.bin"), std::string::npos) << names;

  char temp[256];
  ASSERT_TRUE(CreateTempFile(temp, "QMX"));
  EXPECT_NE(std::string(temp).find("QMX"), std::string::npos) << temp;
  // CreateTempFile has to create the file, not just make up a name. Without a prefix the name
  // contains "QMR".
  EXPECT_EQ(PathMissing(temp), 0);
  DeleteFileA(temp);
  ASSERT_TRUE(CreateTempFile(temp, nullptr));
  EXPECT_NE(std::string(temp).find("QMR"), std::string::npos) << temp;
  DeleteFileA(temp);

  void* block = AllocLockedBlock(4096);
  ASSERT_NE(block, nullptr);
  // Writing the last byte shows that the whole requested size can be used.
  static_cast<char*>(block)[4095] = 1;
  FreeLockedBlock(block);
}

TEST_F(SystemTest, ProgramGroupsFromTheProgramsFolder) {
  HKEY k;
  // Reads the same registry value as ListProgramGroups, so the test group is made in the folder
  // that the function will search.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER,
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                          0, KEY_QUERY_VALUE, &k),
            ERROR_SUCCESS);
  char programs[MAX_PATH];
  DWORD size = sizeof programs;
  ASSERT_EQ(RegQueryValueExA(k, "Programs", nullptr, nullptr, reinterpret_cast<BYTE*>(programs),
                             &size),
            ERROR_SUCCESS);
  RegCloseKey(k);
  std::string group = std::string(programs) + "\\Kest Test Group";
  // Fails without harm when the folder is there already.
  CreateDirectoryA(programs, nullptr);
  CreateDirectoryA(group.c_str(), nullptr);
  std::string hidden = std::string(programs) + "\\.hidden group";
  CreateDirectoryA(hidden.c_str(), nullptr);
  std::unique_ptr<char[]> list(new char[61440]);
  // The prefix may hold other groups, so the count is only a lower bound.
  EXPECT_GE(ListProgramGroups(list.get(), 61440), 1u);
  std::string text = list.get();
  EXPECT_NE(text.find("Kest Test Group\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(".hidden"), std::string::npos) << text;
  // These folders lie in the user's real Programs folder and not under dir_, so they are removed
  // to keep them out of later runs.
  RemoveDirectoryA(group.c_str());
  RemoveDirectoryA(hidden.c_str());
}

// Drives on tmpfs volumes of 4 and 6 TiB that a script mounted in a private
// mount namespace (QM_BIG_DRIVES, letters): 4 TiB gave 0 in 32 bits, 2 to
// 4 TiB a negative figure.
// DLLs found on first use: the engine no longer imports them, so a missing
// one must fail the call, not the process.
TEST(SystemLibrary, ExportsFoundOnFirstUse) {
  struct Case {
    const char* dll;
    const char* name;
    bool found;
  };
  // The last two rows cover the two ways to fail: a DLL that is there but lacks the export, and a
  // DLL that cannot be loaded.
  const Case cases[] = {
      {"MPR.DLL", "WNetGetConnectionA", true},
      {"WINMM.DLL", "waveOutGetNumDevs", true},
      {"COMDLG32.DLL", "GetOpenFileNameA", true},
      {"WINMM.DLL", "qmNoSuchExport", false},
      {"qm_no_such_library.dll", "PlaySoundA", false},
  };
  for (const Case& c : cases) {
    FARPROC p = SystemExport(c.dll, c.name);
    EXPECT_EQ(p != nullptr, c.found) << c.dll << " " << c.name;
    if (!c.found) continue;
    // It stays loaded: an asynchronous sound plays on after the call.
    HMODULE module = GetModuleHandleA(c.dll);
    ASSERT_NE(module, nullptr) << c.dll;
    EXPECT_EQ(p, GetProcAddress(module, c.name)) << c.dll;
    // A second lookup finds the module already loaded and must give the same address.
    EXPECT_EQ(SystemExport(c.dll, c.name), p) << c.dll << " again";
  }
  typedef UINT(WINAPI * CountFn)();
  CountFn count = SystemFunction<CountFn>("WINMM.DLL", "waveOutGetNumDevs");
  ASSERT_NE(count, nullptr);
  // Calling through the looked-up pointer and calling the function directly must agree, which also
  // checks the type that SystemFunction casts to.
  EXPECT_EQ(count(), waveOutGetNumDevs());
}

TEST_F(SystemTest, TerabyteVolumesSaturate) {
  std::string drives = Env("QM_BIG_DRIVES");
  if (drives.empty()) GTEST_SKIP() << "needs volumes from the namespace script";
  // Each character of the variable is one drive: "TU" would test T: and U:. The letters must be
  // upper case, because d - 'A' below is the drive number.
  for (char d : drives) {
    std::string root = std::string(1, d) + ":\\";
    ULARGE_INTEGER avail, total, free;
    ASSERT_TRUE(GetDiskFreeSpaceExA(root.c_str(), &avail, &total, &free)) << root;
    // 4 TiB is 2^42 bytes or 2^32 KB, one more than 32 bits can hold, so the figure has to stop at
    // 2147483647. A smaller volume would not prove this, so the size is checked first.
    EXPECT_GE(avail.QuadPart, 4ull << 40) << root;
    EXPECT_EQ(Info(21, root + "some\\folder"), "2147483647") << root;
    EXPECT_EQ(GetFreeDiskSpaceKb(nullptr, d - 'A'), kMaxFreeKb) << root;
  }
}

}  // namespace
}  // namespace kest
