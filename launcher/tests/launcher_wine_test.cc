// The launcher under Wine, around the stand-in stub: the fields of the stub
// command line, the temporary copy's life, and the stub's exit code passed on.
// The setup executable is made by the host package builder at build time;
// its manifest names the figures the builder chose.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a Unix path from the environment into one Wine can open, /b/s.exe becoming Z:\b\s.exe.
// Other paths only get their slashes turned, and an unset variable gives an empty string for the
// caller to check.
std::string WinPath(const char* env) {
  const char* v = getenv(env);
  if (!v) return "";
  std::string p = v;
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void Spill(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// "key=value" words of the manifest's comment lines.
std::map<std::string, std::string> ManifestFigures(const std::string& path) {
  // Words without an equals sign are skipped, and a repeated key keeps its last value. For
  // example, "# a=1 note b=2" gives a=1 and b=2.
  std::map<std::string, std::string> m;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] != '#') continue;
    std::istringstream words(line.substr(1));
    std::string w;
    while (words >> w) {
      size_t eq = w.find('=');
      if (eq != std::string::npos) m[w.substr(0, eq)] = w.substr(eq + 1);
    }
  }
  return m;
}

// Unlike the manifest figures, a value here runs to the end of the line, blanks included. A
// missing log gives an empty map, which is how a stub that never ran is noticed.
std::map<std::string, std::string> ReadLog(const std::string& path) {
  std::map<std::string, std::string> m;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return m;
}

// Two hex digits give one character, so 2F53 becomes /S; an odd last digit is dropped. The hex
// form lets tabs and 0x7F pass through a line-based log unharmed.
std::string Unhex(const std::string& h) {
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2) s += char(std::stoi(h.substr(i, 2), nullptr, 16));
  return s;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::string n = fd.cFileName;
    if (n != "." && n != "..") names.push_back(n);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return names;
}

// Gives back the path unchanged when the call fails or the short form does not fit. On too small a
// buffer, GetShortPathName returns the needed size, hence the check against MAX_PATH.
std::string ShortPath(const std::string& p) {
  char buf[MAX_PATH];
  DWORD n = GetShortPathNameA(p.c_str(), buf, MAX_PATH);
  return n && n < MAX_PATH ? std::string(buf) : p;
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_ = WinPath("QM_LAUNCHER_SETUP");
    ASSERT_FALSE(setup_.empty()) << "QM_LAUNCHER_SETUP not set";
    figures_ = ManifestFigures(setup_.substr(0, setup_.size() - 4) + ".manifest");
    ASSERT_TRUE(figures_.count("imageOffset")) << "manifest lacks the builder's figures";
    // Taken once: each test points TMP at its own folder below it.
    static const std::string tmp = [] {
      char t[MAX_PATH];
      GetTempPathA(MAX_PATH, t);
      return std::string(t);
    }();
    // Blanks in every directory: the launcher must hand on short paths.
    root_ = tmp + "launcher test " + std::to_string(GetCurrentProcessId());
    tempDir_ = root_ + "\\private temp";
    setupDir_ = root_ + "\\setup folder";
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(tempDir_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(setupDir_.c_str(), nullptr));
    log_ = root_ + "\\standin.log";
    // The launcher takes its temporary directory from the environment it
    // inherits: a private one shows every file it leaves behind.
    SetEnvironmentVariableA("TMP", tempDir_.c_str());
    SetEnvironmentVariableA("TEMP", tempDir_.c_str());
    SetEnvironmentVariableA("QM_STANDIN_LOG", log_.c_str());
    // A null value removes the variable, so an exit code chosen by an earlier test does not carry
    // over.
    SetEnvironmentVariableA("QM_STANDIN_EXIT", nullptr);
  }

  // RemoveDirectory takes only empty directories, so files go first and root_ last.
  void TearDown() override {
    for (const std::string& d : {tempDir_, setupDir_})
      for (const std::string& f : FilesIn(d)) DeleteFileA((d + "\\" + f).c_str());
    DeleteFileA(log_.c_str());
    RemoveDirectoryA(tempDir_.c_str());
    RemoveDirectoryA(setupDir_.c_str());
    RemoveDirectoryA(root_.c_str());
  }

  // Runs `exe` with `args` behind its quoted path; returns the exit code.
  DWORD Run(const std::string& exe, const std::string& args) {
    std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    std::vector<char> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The null environment block lets the launcher inherit the variables set in SetUp, and the
    // stub gets them from the launcher in the same way. That is how the private temporary folder
    // and the log path arrive.
    if (!CreateProcessA(exe.c_str(), buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      ADD_FAILURE() << "cannot start " << exe << ": " << GetLastError();
      return 0xFFFFFFFF;
    }
    DWORD code = 0xFFFFFFFF;
    // The launcher waits for its stub without a limit, so this wait needs one of its own to keep a
    // hung stub from blocking the test.
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << exe << " did not end";
      TerminateProcess(pi.hProcess, 99);
    }
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }

  std::string setup_, root_, tempDir_, setupDir_, log_;
  std::map<std::string, std::string> figures_;
};

TEST_F(LauncherTest, StubCommandLineFields) {
  std::string longSetup = setupDir_ + "\\Long Setup Name.exe";
  ASSERT_TRUE(CopyFileA(setup_.c_str(), longSetup.c_str(), FALSE));
  const std::string packagePath = ShortPath(longSetup);
  ASSERT_NE(packagePath, longSetup) << "Wine gave no short name; the test would prove nothing";

  struct Case {
    const char* name;
    std::string args;
    const char* stubExit;
  } cases[] = {
      {"no arguments", "", nullptr},
      {"switches", "/S /M4", nullptr},
      {"quotes and tab kept", "\"a b\"\tc  \"", nullptr},
      {"0x7F passed on", "x\x7Fy", nullptr},
      {"stub fails: the launcher ends with its code", "/S", "1"},
      {"any code of the stub is passed on", "/S", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileA(log_.c_str());
    // A null stubExit removes the variable, and the stub is then expected to end with 0.
    SetEnvironmentVariableA("QM_STANDIN_EXIT", c.stubExit);
    EXPECT_EQ(Run(longSetup, c.args), c.stubExit ? DWORD(std::stoul(c.stubExit)) : 0u);

    std::map<std::string, std::string> log = ReadLog(log_);
    ASSERT_TRUE(log.count("cmdhex")) << "the stub did not run";
    const std::string copy = log["copy"];
    // The expected line is put together independently of FormatStubCommandLine. With no arguments
    // it is the copy path, a blank, then 0x7F directly, and neither path is quoted since short
    // paths hold no blanks.
    const std::string expected = copy + " " + c.args + "\x7F" + figures_["imageOffset"] + " " + packagePath;
    EXPECT_EQ(Unhex(log["cmdhex"]), expected);
    EXPECT_EQ(log["exists"], "1") << "the copy exists while the stub runs";
    EXPECT_EQ(log["short"], "1") << "the copy path is a short path: " << copy;
    EXPECT_EQ(ShortPath(tempDir_) + "\\", copy.substr(0, copy.find_last_of('\\') + 1));
    EXPECT_EQ(copy.substr(copy.find_last_of('\\') + 1, 3), "QMR");
    EXPECT_EQ(log["image_ok"], "1") << "the image stands at the offset handed on";
    EXPECT_EQ("0x" + log["flags"], figures_["headerFlags"]) << "package header behind the stub image";
    EXPECT_EQ(GetFileAttributesA(copy.c_str()), INVALID_FILE_ATTRIBUTES) << "copy deleted after the run";
    EXPECT_TRUE(FilesIn(tempDir_).empty());
  }
}

TEST_F(LauncherTest, FailedStartsLeaveNoCopy) {
  std::vector<uint8_t> launcher = Slurp(WinPath("QM_LAUNCHER_EXE"));
  std::vector<uint8_t> setup = Slurp(setup_);
  ASSERT_FALSE(launcher.empty());
  uint32_t imageOffset = uint32_t(std::stoul(figures_["imageOffset"]));
  // At least 71,680 bytes from the image on are needed, so that the cut one byte short below stays
  // inside the file.
  ASSERT_GT(setup.size(), imageOffset + 71680u - 1);

  std::vector<uint8_t> noImage = launcher;  // long enough, but zeros at 32,768
  // This gives 104,548 bytes. The scan finds no signature and yields 32,768, and 32,768 + 71,680 =
  // 104,448 still fits, so the launcher does write a copy. It is then CreateProcess that fails on
  // the zeros.
  noImage.resize(32768 + 71680 + 100, 0);
  std::vector<uint8_t> short1 = std::vector<uint8_t>(setup.begin(), setup.begin() + imageOffset + 71679);
  // Arguments that fit the launcher's own command line (32,767 with the NUL)
  // but leave no room in the stub's for the copy path, marker, offset and
  // package path: refused rather than cut.
  std::string exe = setupDir_ + "\\broken.exe";
  // The 3 stands for two quotes and a blank. With a 63-character path this gives 32,700 letters,
  // and the command line comes to 32,766 characters plus the NUL.
  std::string tooLong(32766 - (exe.size() + 3), 'a');
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string args;
  } cases[] = {
      {"bare launcher: no image, too short", launcher, "/S"},
      {"no image below 32,768: start fails", noImage, "/S"},
      {"file ends one byte short of the copy", short1, "/S"},
      {"arguments too long for the stub command line", setup, tooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spill(exe, c.bytes);
    DeleteFileA(log_.c_str());
    EXPECT_EQ(Run(exe, c.args), 2u) << "the launcher's own failure is not a success";
    EXPECT_EQ(GetFileAttributesA(log_.c_str()), INVALID_FILE_ATTRIBUTES) << "no stub ran";
    EXPECT_TRUE(FilesIn(tempDir_).empty()) << "the temporary copy was deleted";
    DeleteFileA(exe.c_str());
  }
}

// The builder's resources are real ones: the version block reads back and
// resource 101 is the head of the stub image.
TEST_F(LauncherTest, ResourcesReadBack) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(setup_.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(setup_.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT n = 0;
  // VerQueryValue returns pointers into info, so the buffer has to outlive both fixed and product.
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &n));
  // The two halves read 4.3 and 2.1, so the file version is 4.3.2.1.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00040003u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00020001u);
  char* product = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904B0\\ProductName",
                             reinterpret_cast<void**>(&product), &n));
  EXPECT_STREQ(product, "Launcher test");

  // As a data file, the executable is mapped without running any of its code. The resource
  // pointers below are valid until FreeLibrary, so everything is compared before it.
  HMODULE m = LoadLibraryExA(setup_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(m, nullptr);
  // Type 10 is RT_RCDATA; the 14 and 3 used further down are RT_GROUP_ICON and RT_ICON.
  HRSRC r = FindResourceA(m, MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(10));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(m, r), 32u);
  const uint8_t* head = static_cast<const uint8_t*>(LockResource(LoadResource(m, r)));
  std::vector<uint8_t> file = Slurp(setup_);
  uint32_t imageOffset = uint32_t(std::stoul(figures_["imageOffset"]));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(head, head + 32),
            std::vector<uint8_t>(file.begin() + imageOffset, file.begin() + imageOffset + 32));
  // The icon file's two images, 16 and 32 pixels, each one the system draws.
  HRSRC g = FindResourceA(m, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14));
  ASSERT_NE(g, nullptr) << "group icon";
  const uint8_t* group = static_cast<const uint8_t*>(LockResource(LoadResource(m, g)));
  ASSERT_EQ(group[4], 2);
  for (int id = 1; id <= 2; ++id) {
    int side = id == 1 ? 16 : 32;
    // The group starts with 6 bytes, the low byte of the image count at index 4, followed by
    // 14-byte entries whose first byte is the width. For id 2 the index is 20, which must hold 32.
    EXPECT_EQ(group[6 + 14 * (id - 1)], side);
    HRSRC ir = FindResourceA(m, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));
    ASSERT_NE(ir, nullptr) << id;
    HICON icon = CreateIconFromResourceEx(static_cast<BYTE*>(LockResource(LoadResource(m, ir))),
                                          SizeofResource(m, ir), TRUE, 0x00030000, side, side, 0);
    EXPECT_NE(icon, nullptr) << id;
    ICONINFO ii{};
    BITMAP bm{};
    // GetIconInfo creates the bitmaps for the caller, who must delete them. An icon without a
    // colour bitmap has only the mask, which has the same width.
    if (icon && GetIconInfo(icon, &ii)) {
      GetObjectA(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
      EXPECT_EQ(bm.bmWidth, side) << id;
      if (ii.hbmColor) DeleteObject(ii.hbmColor);
      if (ii.hbmMask) DeleteObject(ii.hbmMask);
    }
    if (icon) DestroyIcon(icon);
  }
  FreeLibrary(m);
}

}  // namespace
