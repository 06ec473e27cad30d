// Calls ZibSetupCheckDll.dll as the engine does: a DllCallParams record over
// a variable table of the engine's geometry. The Windows version is a prefix
// setting read at process start, so the list table runs in one child process
// per version; the browser-component rule runs in a child whose Shdocvw.dll
// is a fixture of a chosen version.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/contract/dll_call_params.h"
#include "engine/contract/testing/engine_variables.h"
#include "engine/contract/script_variables.h"
#include "engine/contract/variable_geometry.h"

namespace {

using contract::DllCallParams;
using CheckFn = int32_t(__stdcall*)(DllCallParams*);

// Preset in both output variables, so that a test can tell a DLL that wrote an empty text from one
// that wrote nothing.
constexpr char kUntouched[] = "<untouched>";

// Unset, empty and over-long variables all read as empty, which the tests take to mean that this
// process was not started for that role.
std::string Env(const char* name) {
  char buf[1024];
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  return (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string();
}

std::string ExePath() {
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  return std::string(buf, n);
}

// A path without a backslash comes back whole, because rfind then gives npos.
std::string DirOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }

// Where the fixtures were built; the check DLL is one folder up.
std::string BuildDir() { return DirOf(ExePath()); }

// The process id in the name gives parent and child processes separate folders. Repeated calls in
// one process return the same folder; creating it again fails, and that result is ignored.
std::string TempDir() {
  char buf[MAX_PATH];
  GetTempPathA(sizeof buf, buf);
  std::string dir = std::string(buf) + "qmchk" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// CREATE_ALWAYS replaces an earlier file, which the tests that reuse one list name depend on. The
// leading :: in the body picks the Windows function instead of this one. A failed assertion
// returns from this helper only, so the calling test goes on.
void WriteFile(const std::string& path, const std::string& text) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD done = 0;
  ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  CloseHandle(h);
}

// Keeps the DLL loaded for the lifetime of the object; the two function pointers are valid only
// that long. Versions and Running call through their pointers without a check, so a test asserts
// loaded() first.
class CheckDll {
 public:
  CheckDll() {
    module_ = LoadLibraryA((BuildDir() + "\\..\\ZibSetupCheckDll.dll").c_str());
    if (module_ != nullptr) {
      versions_ = reinterpret_cast<CheckFn>(
          reinterpret_cast<void*>(GetProcAddress(module_, "CheckDllVersions")));
      running_ = reinterpret_cast<CheckFn>(
          reinterpret_cast<void*>(GetProcAddress(module_, "CheckZibRunning")));
    }
  }
  ~CheckDll() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  bool loaded() const { return versions_ != nullptr && running_ != nullptr; }
  int32_t Versions(DllCallParams* p) { return versions_(p); }
  int32_t Running() { return running_(nullptr); }

 private:
  HMODULE module_ = nullptr;
  CheckFn versions_ = nullptr;
  CheckFn running_ = nullptr;
};

// The engine's two blocks and the record that points at them.
// The engine's table; the check DLL's own reads and writes go through the
// contract's functions, as the DLL's do.
class Variables : public contract_testing::EngineVariables {
 public:
  void Set(const char* name, const std::string& value) {
    // A rejected write is reported here, instead of showing up later as a wrong outcome.
    ASSERT_EQ(contract::SetScriptVariable(params(), name, value.c_str()), contract::kVarOk);
  }
  // Appends as the engine does, continuation slots and all.
  void PutAsEngine(const char* name, const std::string& value) { EngineVariables::Set(name, value); }
  std::string Get(const char* name) {
    char out[2048];
    contract::GetScriptVariable(params(), name, out, sizeof out, nullptr);
    return out;
  }
};

// Replaces {A}, {B}, ... by the full paths of the fixture DLLs.
std::string WithFixtures(std::string text) {
  const std::map<std::string, std::string> fixtures = {
      {"{A}", "qmchk_a.dll"},     // 5.82.2600.0
      {"{B}", "qmchk_b.dll"},     // 4.72.3110.0
      {"{C}", "qmchk_c.dll"},     // 6.0.2900.2180
      {"{N}", "qmchk_n.dll"},     // no version resource
      {"{M}", "qmchk_gone.dll"},  // no such file
  };
  for (const auto& f : fixtures) {
    std::string path = BuildDir() + "\\" + f.second;
    // The search starts over after each replacement, so a placeholder that occurs several times in
    // one list is filled in everywhere.
    for (size_t at; (at = text.find(f.first)) != std::string::npos;)
      text.replace(at, f.first.size(), path);
  }
  return text;
}

// The result is what CheckDllVersions returns: 1 when the list passes, 0 otherwise. An error or
// url of "" differs from kUntouched: it says that the DLL did write, and wrote an empty text.
struct Outcome {
  int32_t result;
  const char* error;  // kUntouched when not written
  const char* url;
};

struct ListCase {
  const char* name;
  std::string list;
  std::map<std::string, Outcome> byTag;  // "*" for every tag
};

// The same lines under the header of every machine's section.
std::string Everywhere(const std::string& body) {
  // With the same body under all five tags, the outcome does not depend on the Windows version the
  // test happens to run under.
  std::string list;
  for (const char* tag : {"95", "98", "3.1", "3.5", "4.0"})
    list += "#" + std::string(tag) + "\r\n" + body;
  return list;
}

// In the first case, the 4.0 section asks for 5.80.2314.1000 and {A} is 5.82.2600.0. It fails
// although it is newer as a whole, because revision 0 is below 1000. The 95 section asks for
// exactly the version of {B} and passes. In the second case, the machines without a section of
// their own pass and nothing is written. A requirement that fails before any ERROR or URL line
// still writes both variables, as empty texts.
const std::vector<ListCase>& ListCases() {
  static const std::vector<ListCase> cases = {
      {"a section per machine",
       "#95\r\nERROR:old95\r\n{B} 4.72.3110.0\r\n"
       "#98\r\nERROR:old98\r\n{A} 5.82.2600.1\r\n"
       "#3.5\r\nERROR:old35\\nline2\r\n{N} 1.0\r\n"
       "#3.1\r\n{C} 6.0\r\n"
       "#4.0\r\nERROR:old40\r\nURL:http://u/40\r\n{A} 5.80.2314.1000\r\n",
       {{"95", {1, kUntouched, kUntouched}},
        {"98", {0, "old98", ""}},
        {"3.5", {0, "old35\nline2", ""}},
        {"3.1", {1, kUntouched, kUntouched}},
        {"4.0", {0, "old40", "http://u/40"}}}},
      {"only 95 and 4.0 sections",
       "; product list\r\n#95\r\nPACKAGE:ie\r\nERROR:e95\r\nURL:u95\r\n{B} 4.72.3111\r\n"
       "#4.0\r\nPACKAGE:ie\r\nERROR:e40\r\nURL:u40\r\n{C} 6.0.2900.2180\r\n{B} 4.80\r\n",
       {{"95", {0, "e95", "u95"}},
        {"98", {1, kUntouched, kUntouched}},
        {"3.5", {1, kUntouched, kUntouched}},
        {"3.1", {1, kUntouched, kUntouched}},
        {"4.0", {0, "e40", "u40"}}}},
      {"two-part versions",
       Everywhere("{A} 5.82\r\n{C} 6.0\r\nERROR:x\r\n{A} 5.83\r\n"),
       {{"*", {0, "x", ""}}}},
      {"missing DLL fails before later lines",
       Everywhere("ERROR:gone\r\n{M} 1.0\r\n{C} 1.0\r\n"),
       {{"*", {0, "gone", ""}}}},
      {"DLL line before any error text",
       Everywhere("{B} 5.0\r\nERROR:late\r\n"),
       {{"*", {0, "", ""}}}},
  };
  return cases;
}

// An exact tag wins over "*". A case needs one of the two for every tag it runs under, since the
// iterator is used without a check.
Outcome Expected(const ListCase& c, const std::string& tag) {
  auto it = c.byTag.find(tag);
  if (it == c.byTag.end()) it = c.byTag.find("*");
  return it->second;
}

// Both variables are compared on a pass as well, where they should still hold kUntouched.
void ExpectOutcome(Variables& v, int32_t result, const Outcome& want, const std::string& what) {
  EXPECT_EQ(result, want.result) << what;
  EXPECT_EQ(v.Get("ERROR_MESSAGE"), want.error) << what;
  EXPECT_EQ(v.Get("ERROR_URL"), want.url) << what;
}

// Runs the list table through the DLL; the parent names the tag that this
// process's Windows version must select.
TEST(ListCases, UnderThisWindowsVersion) {
  std::string tag = Env("QM_EXPECT_TAG");
  if (tag.empty()) GTEST_SKIP() << "runs in a child process per Windows version";
  CheckDll dll;
  ASSERT_TRUE(dll.loaded());
  std::string dir = TempDir();
  for (const ListCase& c : ListCases()) {
    std::string path = dir + "\\dllvers.lst";
    WriteFile(path, WithFixtures(c.list));
    // A fresh table for each case keeps the texts written for one list from being seen in the
    // next.
    Variables v;
    v.Set("ERROR_MESSAGE", kUntouched);
    v.Set("ERROR_URL", kUntouched);
    v.Set("LISTPATH", path);
    // The record names the variable that holds the path, not the path itself.
    v.params()->parameterString = "LISTPATH";
    ExpectOutcome(v, dll.Versions(v.params()), Expected(c, tag), tag + ": " + c.name);
  }
}

// Under the browser-component rule the failing case passes and writes nothing.
TEST(BrowserRule, FollowsShdocvwVersion) {
  std::string want = Env("QM_EXPECT_BROWSER");
  if (want.empty()) GTEST_SKIP() << "runs in a child process with a chosen Shdocvw.dll";
  CheckDll dll;
  ASSERT_TRUE(dll.loaded());
  std::string path = TempDir() + "\\rule.lst";
  // {A} is 5.82.2600.0, so a minimum of 9.0 fails on the major part under every tag. A result of 1
  // therefore has to come from the browser rule and not from the list.
  WriteFile(path, WithFixtures(Everywhere("ERROR:too old\r\n{A} 9.0\r\n")));
  Variables v;
  v.Set("ERROR_MESSAGE", kUntouched);
  v.Set("ERROR_URL", kUntouched);
  v.Set("P", path);
  v.params()->parameterString = "P";
  Outcome o = want == "pass" ? Outcome{1, kUntouched, kUntouched} : Outcome{0, "too old", ""};
  ExpectOutcome(v, dll.Versions(v.params()), o, "Shdocvw " + want);
}

// Holds the client's mutex until the parent lets go.
TEST(MutexHolder, HoldsClientMutex) {
  if (Env("QM_HOLD_MUTEX").empty()) GTEST_SKIP() << "helper process of CheckZibRunning";
  // The parent creates both events before it starts this process. Opening them instead of creating
  // them makes a run without that parent fail at once, where it would otherwise wait for a signal
  // that nobody sends.
  HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, "qmchk-held");
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, "qmchk-release");
  ASSERT_TRUE(held && release);
  HANDLE m = CreateMutexA(nullptr, TRUE, "Quillford Zib Mutex");
  ASSERT_NE(m, nullptr);
  // Signalled only once the mutex exists, so that the parent cannot check too early.
  SetEvent(held);
  // The 20-second limit keeps this helper from waiting forever on a parent that has died.
  EXPECT_EQ(WaitForSingleObject(release, 20000), WAIT_OBJECT_0);
  ReleaseMutex(m);
  CloseHandle(m);
}

// Starts this program (or a copy) with a test filter and changed environment
// (an empty value removes the variable); returns its exit code. Wine keeps
// its own WINE* variables whatever the block says.
DWORD RunChild(const std::string& exe, const char* filter,
               const std::map<std::string, std::string>& env, const std::string& cwd = "") {
  // The map starts as a copy of this process's environment, so that env can replace or erase
  // single entries by name.
  std::map<std::string, std::string> all;
  char* block = GetEnvironmentStringsA();
  // The block is a run of NUL-terminated strings that ends with an empty one; each step passes
  // over a text and its NUL.
  for (char* p = block; *p != '\0'; p += std::strlen(p) + 1) {
    // Windows keeps the current directory of each drive under names such as "=C:", where the first
    // equals sign belongs to the name. Searching from the second character splits "=C:=C:\dir"
    // into "=C:" and "C:\dir".
    const char* eq = std::strchr(p + 1, '=');
    if (eq != nullptr) all[std::string(p, eq - p)] = eq + 1;
  }
  FreeEnvironmentStringsA(block);
  for (const auto& e : env) {
    if (e.second.empty()) {
      all.erase(e.first);
    } else {
      all[e.first] = e.second;
    }
  }
  std::string envBlock;
  // Adding the character '\0' puts a real NUL into the string, which a string literal would not
  // do. The one added after the loop makes the empty string that ends the block.
  for (const auto& e : all) envBlock += e.first + "=" + e.second + '\0';
  envBlock += '\0';

  std::string cmd = "\"" + exe + "\" --gtest_filter=" + filter;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, TRUE, 0, &envBlock[0],
                      cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
    return 0xFFFFFFFF;
  }
  // This value stands for a child that ran past 60 seconds and was ended, and 0xFFFFFFFF for one
  // that never started. Callers expect 0, so both count as failures.
  DWORD code = 0xFFFFFFFE;
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &code);
  } else {
    TerminateProcess(pi.hProcess, 1);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// Sets (or, with a null value, deletes) a string value under HKCU.
bool SetRegString(const char* path, const char* name, const char* value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  // The size of a REG_SZ value includes its terminating NUL, hence the + 1.
  LONG r = value != nullptr
               ? RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                static_cast<DWORD>(std::strlen(value) + 1))
               : RegDeleteValueA(key, name);
  RegCloseKey(key);
  // The result of a deletion is ignored, so removing a value that is not there also returns true.
  return r == ERROR_SUCCESS || value == nullptr;
}

bool SetWineVersion(const char* version) {
  return SetRegString("Software\\Wine", "Version", version);
}

TEST(CheckDllVersions, ListTableUnderEachWindowsVersion) {
  // A child that was given a tag must not start children of its own, even if its filter let this
  // test through.
  if (!Env("QM_EXPECT_TAG").empty()) GTEST_SKIP();
  // Some settings share a tag: winme has to select the same section as win98, and winxp the same
  // as nt40.
  struct Version {
    const char* wine;
    const char* tag;
  } versions[] = {{"win95", "95"},  {"win98", "98"}, {"winme", "98"}, {"nt351", "3.5"},
                  {"win31", "3.1"}, {"nt40", "4.0"}, {"winxp", "4.0"}};
  for (const Version& v : versions) {
    // Has to come before the child starts, since a running process keeps the version it started
    // with.
    ASSERT_TRUE(SetWineVersion(v.wine));
    // Failures inside the child reach this process only as a non-zero exit code; the tag and case
    // name are in the child's own output.
    EXPECT_EQ(RunChild(ExePath(), "ListCases.*", {{"QM_EXPECT_TAG", v.tag}}), 0u) << v.wine;
  }
  // Deletes the setting, so that processes started later get the prefix's default version again.
  SetWineVersion(nullptr);
}

TEST(CheckDllVersions, BrowserComponentRule) {
  if (!Env("QM_EXPECT_TAG").empty() || !Env("QM_EXPECT_BROWSER").empty()) GTEST_SKIP();
  // One fixture lies on each side of the rule, so the test covers both the failure that stands and
  // the one that is turned into a pass.
  struct Case {
    const char* fixture;
    const char* expect;
  } cases[] = {{"qmchk_shd471.dll", "fail"}, {"qmchk_shd600.dll", "pass"}};
  for (const Case& c : cases) {
    // This program again, started in a folder where Shdocvw.dll is the
    // fixture. With Wine's own disabled (the test's environment), the
    // version service finds that file through the current directory.
    std::string dir = TempDir() + "\\" + c.expect;
    CreateDirectoryA(dir.c_str(), nullptr);
    ASSERT_TRUE(
        CopyFileA((BuildDir() + "\\" + c.fixture).c_str(), (dir + "\\Shdocvw.dll").c_str(), FALSE));
    EXPECT_EQ(RunChild(ExePath(), "BrowserRule.*", {{"QM_EXPECT_BROWSER", c.expect}}, dir), 0u)
        << c.fixture;
  }
}

TEST(CheckDllVersions, ListPathFailures) {
  CheckDll dll;
  ASSERT_TRUE(dll.loaded());
  std::string dir = TempDir();
  WriteFile(dir + "\\ok.lst", WithFixtures(Everywhere("{C} 6.0\r\n")));
  // A passing list at the first 259 characters of a longer path: a reader
  // that cut the path would open it.
  std::string at259 = dir + "\\" + std::string(259 - dir.size() - 1, 'p');
  // The folder, one backslash and the letters add up to 259 characters, the most that a buffer of
  // MAX_PATH (260) holds along with its NUL. A folder of 40 characters, for instance, gets 218
  // letters.
  WriteFile(at259, WithFixtures(Everywhere("{C} 6.0\r\n")));
  // A list that cannot be opened sets the error text only. The address keeps its old value, unlike
  // after a failed requirement, which overwrites it even with an empty text.
  const Outcome cannotOpen{0, "Can't open DLL Versions list file", kUntouched};
  // In the absent-variable, other-case and over-long-name cases the holder has the path of a
  // passing list. A lookup that settled for the wrong variable would return 1 and be noticed.
  struct Case {
    const char* name;
    const char* parameter;  // the record's ParameterString; may be null
    const char* holder;     // the variable that holds the path
    std::string path;
    Outcome want;
  } cases[] = {
      {"missing file", "LISTPATH", "LISTPATH", dir + "\\nothere.lst", cannotOpen},
      {"empty path", "LISTPATH", "LISTPATH", "", cannotOpen},
      {"absent variable", "NOSUCHVAR", "LISTPATH", dir + "\\ok.lst", cannotOpen},
      {"other case", "listpath", "LISTPATH", dir + "\\ok.lst", cannotOpen},
      {"name too long for a slot", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "LISTPATH", dir + "\\ok.lst",
       cannotOpen},
      {"path of 259 characters", "LISTPATH", "LISTPATH", at259, {1, kUntouched, kUntouched}},
      {"path longer than a path buffer", "LISTPATH", "LISTPATH", at259 + ".lst", cannotOpen},
      {"null parameter reads TEMP", nullptr, "TEMP", dir + "\\ok.lst", {1, kUntouched, kUntouched}},
  };
  for (const Case& c : cases) {
    Variables v;
    v.Set("ERROR_MESSAGE", kUntouched);
    v.Set("ERROR_URL", kUntouched);
    // Stored the engine's way because the longer paths may need continuation slots.
    v.PutAsEngine(c.holder, c.path);
    v.params()->parameterString = c.parameter;
    ExpectOutcome(v, dll.Versions(v.params()), c.want, c.name);
  }
}

TEST(CheckDllVersions, NullRecordReadsListInCurrentDirectory) {
  CheckDll dll;
  ASSERT_TRUE(dll.loaded());
  std::string dir = TempDir() + "\\cwd";
  CreateDirectoryA(dir.c_str(), nullptr);
  char old[MAX_PATH];
  GetCurrentDirectoryA(sizeof old, old);
  // The list is looked up relative to the current directory of the process, so the test changes it
  // and puts the old one back at the end.
  ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
  WriteFile(dir + "\\dllvers.lst", WithFixtures(Everywhere("{C} 6.0\r\n")));
  // Without a record there is nowhere to write texts, so only the result is checked: for a passing
  // list, for one that names a missing DLL, and for no list at all.
  EXPECT_EQ(dll.Versions(nullptr), 1);
  WriteFile(dir + "\\dllvers.lst", WithFixtures(Everywhere("{M} 6.0\r\n")));
  EXPECT_EQ(dll.Versions(nullptr), 0);
  DeleteFileA((dir + "\\dllvers.lst").c_str());
  EXPECT_EQ(dll.Versions(nullptr), 0);
  SetCurrentDirectoryA(old);
}

TEST(CheckZibRunning, SeesTheMutexOfAnotherProcess) {
  if (!Env("QM_HOLD_MUTEX").empty()) GTEST_SKIP();
  CheckDll dll;
  ASSERT_TRUE(dll.loaded());
  // A 0 before the helper starts shows that the later 1 is the helper's doing.
  EXPECT_EQ(dll.Running(), 0);
  // The test leaves no mutex behind.
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Quillford Zib Mutex"), nullptr);

  // Both are manual-reset events that start unsignalled. They have to exist before the helper
  // starts, because it only opens them by name.
  HANDLE held = CreateEventA(nullptr, TRUE, FALSE, "qmchk-held");
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "qmchk-release");
  std::string cmd = "\"" + ExePath() + "\" --gtest_filter=MutexHolder.*";
  // The helper inherits this process's environment, so the variable is set here for the start and
  // removed right after it.
  SetEnvironmentVariableA("QM_HOLD_MUTEX", "1");
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(
      CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  SetEnvironmentVariableA("QM_HOLD_MUTEX", nullptr);
  ASSERT_EQ(WaitForSingleObject(held, 20000), WAIT_OBJECT_0);
  // Asking twice shows that the first check does not change what the next one sees.
  EXPECT_EQ(dll.Running(), 1);
  EXPECT_EQ(dll.Running(), 1);
  SetEvent(release);
  // The helper has to be gone before the last check, since its open handle keeps the mutex in
  // existence.
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  // A mutex handle left open in this process by the earlier checks would also keep the mutex in
  // existence, so this covers their cleanup too.
  EXPECT_EQ(dll.Running(), 0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(held);
  CloseHandle(release);
}

// The five signature resources, in both modules that carry them.
std::string Resource(HMODULE m, const char* name) {
  HRSRC r = FindResourceExA(m, MAKEINTRESOURCEA(10) /* RT_RCDATA */, name,
                            MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  // A resource that is not there reads as empty, which then fails the size check in the test.
  if (r == nullptr) return std::string();
  HGLOBAL g = LoadResource(m, r);
  const char* data = static_cast<const char*>(LockResource(g));
  // The length is given explicitly because the data can contain NUL bytes. The string is a copy,
  // so it stays valid after the module is freed.
  return data == nullptr ? std::string() : std::string(data, SizeofResource(m, r));
}

// Length of a DER SEQUENCE from its header (0x30 0x82 hi lo).
size_t DerLength(const std::string& b) {
  // A header of any other form gives 0, which cannot match the length expected of a certificate.
  if (b.size() < 4 || b[0] != 0x30 || static_cast<unsigned char>(b[1]) != 0x82) return 0;
  // The two bytes count the content only, so the four header bytes are added: 0x01 0xCA is 458,
  // and 458 + 4 gives 462. The casts keep bytes above 0x7F from turning negative.
  return 4 + (static_cast<unsigned char>(b[2]) << 8 | static_cast<unsigned char>(b[3]));
}

TEST(SignatureResources, NamesSizesAndSharing) {
  if (!Env("QM_EXPECT_TAG").empty() || !Env("QM_EXPECT_BROWSER").empty()) GTEST_SKIP();
  const std::string paths[] = {BuildDir() + "\\..\\ZibSetupCheckDll.dll",
                               BuildDir() + "\\..\\..\\..\\ZIBSRP\\ZIBSRP\\ZIBSRP.EXE"};
  // Holds the data found in the first module, to be compared with the second.
  std::map<std::string, std::string> first;
  for (const std::string& path : paths) {
    // Mapped as data, so none of the module's code runs and an executable can be read like a DLL.
    HMODULE m = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m, nullptr) << path;
    struct Want {
      const char* name;
      size_t size;
      size_t der;  // 0: not a certificate
    } wants[] = {{"ZIB_CA_CRT_RES_NAME", 500, 462},
                 {"ZIB_SIGNER_CRT_RES_NAME", 500, 459},
                 {"ZIB_SIG_RES_NAME", 128, 0},
                 {"ZIB_SIG2_RES_NAME", 128, 0},
                 {"ZIB_DEPEND_PLUGIN_RES_NAME", 1024, 0}};
    for (const Want& w : wants) {
      std::string data = Resource(m, w.name);
      EXPECT_EQ(data.size(), w.size) << path << " " << w.name;
      if (w.der != 0) {
        EXPECT_EQ(DerLength(data), w.der) << w.name;
        // Whatever follows the certificate has to be NUL: bytes 462 to 499 for the first one.
        EXPECT_EQ(data.find_first_not_of('\0', w.der), std::string::npos) << "padding " << w.name;
      }
      if (std::strcmp(w.name, "ZIB_DEPEND_PLUGIN_RES_NAME") == 0) {
        EXPECT_EQ(data, std::string(1024, '\0'));
      }
      // The first module only records its data; the comparisons below run for the second one.
      if (first.count(w.name) == 0) {
        first[w.name] = data;
      } else if (w.der != 0) {
        EXPECT_EQ(data, first[w.name]) << "certificates are shared: " << w.name;
      } else if (w.size == 128) {
        EXPECT_NE(data, first[w.name]) << "signatures differ per module: " << w.name;
      }
    }
    FreeLibrary(m);
  }
}

}  // namespace
