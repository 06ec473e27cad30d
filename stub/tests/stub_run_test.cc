// STUB32.EXE end to end under Wine with a stand-in engine: the launcher form
// and the stub-only form, what KestMain receives, damaged entries, the
// length test, a missing entry point, the exit code, the restart decision
// and the program run after exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <windows.h>

#include "stub/layout/package_layout.h"
#include "stub_package_fixture.h"
#include "stub_run_harness.h"

namespace {

constexpr uint32_t kLauncherImageOffset = 4736;  // as the launcher would pass it

Bytes Text(size_t n, uint32_t seed) {
  Bytes b(n);
  for (auto& c : b) c = "setup script records "[(seed = seed * 1103515245 + 12345) >> 28];
  return b;
}

class StubRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = NewWorkDir();
    stub_ = PatchedStub(ReadFileBytes(BuildDir() + "STUB32T.exe"));
    ASSERT_FALSE(stub_.empty()) << "no size tag in the stub";
    spec_.bitmap = MakeBitmap(120, 60, 8, 0x203040, 0x804020);
    spec_.script = Text(50000, 1);
    spec_.engine = ReadFileBytes(BuildDir() + "kest_standin.dll");
    spec_.next = Text(70000, 2);
    ASSERT_FALSE(spec_.engine.empty());
    log_ = dir_ + "engine.txt";
  }

  // Stub-only form: the package directly behind the stub's own image.
  std::string WriteStubOnly(const PackageSpec& spec, PackageGeometry* g) {
    Bytes file = stub_;
    Bytes p = BuildPackage(spec, uint32_t(stub_.size()), g);
    file.insert(file.end(), p.begin(), p.end());
    std::string path = dir_ + "SETUP1.EXE";
    EXPECT_TRUE(WriteFileBytes(path, file));
    return path;
  }

  // Launcher form: a launcher file with the stub at kLauncherImageOffset and
  // the package behind it, and the stub copy that the launcher would run.
  std::string WriteLauncherForm(const PackageSpec& spec, PackageGeometry* g,
                                std::string* copy) {
    Bytes file(kLauncherImageOffset + stub_.size(), 0x11);
    std::copy(stub_.begin(), stub_.end(), file.begin() + kLauncherImageOffset);
    Bytes p = BuildPackage(spec, kLauncherImageOffset + uint32_t(stub_.size()), g);
    file.insert(file.end(), p.begin(), p.end());
    std::string path = dir_ + "SETUP.EXE";
    EXPECT_TRUE(WriteFileBytes(path, file));
    *copy = dir_ + "QMR1.TMP";
    EXPECT_TRUE(WriteFileBytes(*copy, stub_));
    return path;
  }

  static std::string LauncherTail(const std::string& userArgs, const std::string& setup) {
    return userArgs + "\x7F" + std::to_string(kLauncherImageOffset) + " " + setup;
  }

  std::string dir_, log_;
  Bytes stub_;
  PackageSpec spec_;
};

TEST_F(StubRunTest, LauncherFormHandsTheEngineItsArgumentsAndThePackage) {
  PackageGeometry g;
  std::string copy;
  std::string setup = WriteLauncherForm(spec_, &g, &copy);
  char next[64];
  snprintf(next, sizeof next, "%u,%zu", g.nextStored, spec_.next.size());
  ScopedEnv env({{"QM_STANDIN_NEXT", next}});
  int copiesBefore = CountEngineCopies();

  StubRun r = RunStub(copy, LauncherTail("/S", setup), log_, false);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0u);
  ASSERT_FALSE(r.engine.empty()) << "KestMain was not called";
  EXPECT_EQ(r.engine["args"], "/S");
  EXPECT_EQ(r.engine["silent"], "1");
  EXPECT_EQ(r.engine["hasBillboard"], "0");
  EXPECT_EQ(r.engine["hasMain"], "1");
  EXPECT_EQ(r.engine["mainVisible"], "0");
  EXPECT_EQ(r.engine["packagePath"], setup);
  // The file stands at the entry behind the engine, and readOffset with it:
  // it counts every entry byte read, framing included.
  EXPECT_EQ(r.engine["filePosition"], std::to_string(g.nextEntry));
  EXPECT_EQ(r.engine["readOffset"], std::to_string(g.nextEntry));
  EXPECT_EQ(r.engine["scriptSize"], std::to_string(spec_.script.size()));
  char crc[16];
  snprintf(crc, sizeof crc, "%08X", g.scriptCrc);
  EXPECT_EQ(r.engine["scriptCrc"], crc);
  EXPECT_EQ(r.engine["cancelEventOffset"], "67205");
  EXPECT_EQ(r.engine["gradientRefOk"], "1");
  EXPECT_EQ(r.engine["fileWriteIsEngine"], "1");
  EXPECT_EQ(r.engine["updateScreenIsEngine"], "1");
  EXPECT_EQ(r.engine["restartCodeIn"], "1");
  EXPECT_EQ(r.engine["runBuffersEmpty"], "1");
  EXPECT_EQ(r.engine["errorCode"], "0");
  // The engine reads on from where the stub stopped, through the context.
  EXPECT_EQ(r.engine["nextResult"], "0");
  EXPECT_EQ(r.engine["nextError"], "0");
  EXPECT_EQ(r.engine["nextLength"], std::to_string(spec_.next.size()));
  snprintf(crc, sizeof crc, "%08X", g.nextCrc);
  EXPECT_EQ(r.engine["nextCrc"], crc);
  EXPECT_EQ(r.engine["nextStoredCrc"], crc);
  EXPECT_GE(std::stoi(r.engine["nextUpdateScreens"]), 1);
  // The engine copy was a "QMC" temporary file and is gone.
  std::string engineFile = r.engine["engineFile"];
  EXPECT_NE(engineFile.find("QMC"), std::string::npos) << engineFile;
  EXPECT_EQ(GetFileAttributesA(engineFile.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(CountEngineCopies(), copiesBefore);
}

TEST_F(StubRunTest, StubOnlyFormReadsBehindItsOwnImage) {
  PackageGeometry g;
  std::string setup = WriteStubOnly(spec_, &g);
  StubRun r = RunStub(setup, "/s /T extra", log_, false);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.engine["args"], "/s /T extra");
  EXPECT_EQ(r.engine["silent"], "1");
  EXPECT_EQ(r.engine["packagePath"], setup);
  EXPECT_EQ(r.engine["filePosition"], std::to_string(g.nextEntry));
  EXPECT_EQ(r.engine["readOffset"], std::to_string(g.nextEntry));
}

TEST_F(StubRunTest, ExitCodeIsTheEngineResultsLow16Bits) {
  PackageGeometry g;
  std::string setup = WriteStubOnly(spec_, &g);
  for (auto c : {std::make_pair("1", 1u), std::make_pair("0x10005", 5u)}) {
    ScopedEnv env({{"QM_STANDIN_RESULT", std::string(c.first)}});
    StubRun r = RunStub(setup, "/S", log_, false);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, c.second) << c.first;
  }
}

TEST_F(StubRunTest, DamagedEntriesEndWithCrcAndDeleteTheEngineCopy) {
  struct Case {
    const char* what;
    void (*damage)(PackageSpec*);
  };
  const Case cases[] = {
      {"bitmap CRC", [](PackageSpec* s) { s->badBitmapCrc = true; }},
      {"bitmap of 7 bits per pixel", [](PackageSpec* s) { s->bitmap[14] = 7; }},
      {"bitmap rows past its size", [](PackageSpec* s) { s->bitmap[8] = 200; }},
      {"script CRC", [](PackageSpec* s) { s->badScriptCrc = true; }},
      {"engine CRC", [](PackageSpec* s) { s->badEngineCrc = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackageSpec spec = spec_;
    c.damage(&spec);
    PackageGeometry g;
    std::string copy;
    std::string setup = WriteLauncherForm(spec, &g, &copy);
    int copiesBefore = CountEngineCopies();
    // Not silent: a damaged bitmap must not reach the screen either.
    StubRun r = RunStub(copy, LauncherTail("", setup), log_, true);
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.boxAnswered);
    EXPECT_EQ(r.boxText.rfind("Could not initialize installation. (CRC)", 0), 0u) << r.boxText;
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_TRUE(r.engine.empty()) << "the engine ran";
    EXPECT_EQ(CountEngineCopies(), copiesBefore);
  }
}

TEST_F(StubRunTest, ExpectedLengthIsTheWholeFile) {
  for (bool right : {false, true}) {
    SCOPED_TRACE(right);
    PackageSpec spec = spec_;
    if (right)
      spec.expectedLengthIsFileLength = true;
    else
      spec.expectedLength = 12345;
    PackageGeometry g;
    std::string copy;
    std::string setup = WriteLauncherForm(spec, &g, &copy);
    // Not silent when it fails: the box must show, and show only "(CRC)",
    // no system error an earlier call left behind.
    StubRun r = RunStub(copy, LauncherTail(right ? "/S" : "", setup), log_, !right);
    ASSERT_TRUE(r.finished);
    if (right) {
      EXPECT_EQ(r.exitCode, 0u);
      EXPECT_FALSE(r.engine.empty());
      EXPECT_EQ(r.engine["filePosition"], std::to_string(g.nextEntry));
    } else {
      EXPECT_EQ(r.exitCode, 1u) << "a failed start-up is not a success";
      EXPECT_EQ(r.boxText, "Could not initialize installation. (CRC)");
      EXPECT_TRUE(r.engine.empty());
    }
  }
}

TEST_F(StubRunTest, EngineWithoutKestMain) {
  spec_.engine = ReadFileBytes(BuildDir() + "kest_nomain.dll");
  PackageGeometry g;
  std::string setup = WriteStubOnly(spec_, &g);
  int copiesBefore = CountEngineCopies();
  StubRun r = RunStub(setup, "", log_, true);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.boxText.rfind("Could not initialize installation. System DLLs corrupt or missing.", 0),
            0u)
      << r.boxText;
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_EQ(CountEngineCopies(), copiesBefore);
}

TEST_F(StubRunTest, MalformedLauncherPartIsRefused) {
  PackageGeometry g;
  std::string copy;
  std::string setup = WriteLauncherForm(spec_, &g, &copy);
  // Not silent, so that the box shows.
  const std::string cases[] = {
      "\x7F" "47x36 " + setup,
      "\x7F" "4736",
      "\x7F" "4736 C:\\" + std::string(700, 'a'),  // longer than the message
      "\x7F" "4736 " + dir_ + "MISSING.EXE",
  };
  for (const std::string& tail : cases) {
    SCOPED_TRACE(tail.substr(0, 40));
    StubRun r = RunStub(copy, tail, log_, true);
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.boxAnswered);
    EXPECT_EQ(r.boxText.rfind("Could not initialize installation. ", 0), 0u) << r.boxText;
    EXPECT_LE(r.boxText.size(), 511u);
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_TRUE(r.engine.empty());
  }
}

// An unattended install has nobody to answer a box: every start-up failure
// of a silent run ends by itself, with a nonzero code and no window.
TEST_F(StubRunTest, SilentStartUpFailuresEndByThemselves) {
  struct Case {
    const char* what;
    void (*damage)(PackageSpec*);
    std::string tailArgs;
  } cases[] = {
      {"engine CRC", [](PackageSpec* s) { s->badEngineCrc = true; }, "/S"},
      {"wrong expected length", [](PackageSpec* s) { s->expectedLength = 12345; }, "/S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackageSpec spec = spec_;
    c.damage(&spec);
    PackageGeometry g;
    std::string copy;
    std::string setup = WriteLauncherForm(spec, &g, &copy);
    DWORD start = GetTickCount();
    StubRun r = RunStub(copy, LauncherTail(c.tailArgs, setup), log_, false);
    ASSERT_TRUE(r.finished) << "the stub waited for a click";
    EXPECT_LT(GetTickCount() - start, 15000u);
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_TRUE(r.engine.empty());
  }
  // A package that cannot be opened: the same.
  PackageGeometry g;
  std::string copy;
  WriteLauncherForm(spec_, &g, &copy);
  StubRun r = RunStub(copy, "/S\x7F" "4736 " + dir_ + "MISSING.EXE", log_, false);
  ASSERT_TRUE(r.finished) << "the stub waited for a click";
  EXPECT_EQ(r.exitCode, 1u);
}

TEST_F(StubRunTest, RestartDecisionAndTheProgramRunAfterExit) {
  PackageGeometry g;
  std::string setup = WriteStubOnly(spec_, &g);
  std::string shutdownLog = dir_ + "shutdown.txt";
  struct Case {
    const char* code;
    const char* recorded;  // null: nothing asked of the system
  };
  // Wine is of the Windows NT family: a restart of Windows becomes a log-off.
  const Case cases[] = {{"1", nullptr}, {"0x42", "logoff"}, {"0x43", "reboot"}, {"0", "reboot"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    DeleteFileA(shutdownLog.c_str());
    std::string marker = dir_ + "ran" + std::to_string(++n) + ".txt";
    char comspec[MAX_PATH];
    GetEnvironmentVariableA("COMSPEC", comspec, MAX_PATH);
    ScopedEnv env({{"QM_STANDIN_RESTART", c.code},
                   {"QM_STUB_SHUTDOWN_LOG", shutdownLog},
                   {"QM_STANDIN_RUN", comspec},
                   {"QM_STANDIN_RUNARGS", "/C echo ran>" + marker}});
    StubRun r = RunStub(setup, "/S", log_, false);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_TRUE(WaitForFile(marker, 10000)) << "the run-after program did not start";
    Bytes recorded = ReadFileBytes(shutdownLog);
    EXPECT_EQ(std::string(recorded.begin(), recorded.end()), c.recorded ? c.recorded : "");
  }
}

}  // namespace
