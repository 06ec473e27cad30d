// The reporter's registry steps and its fault filter, called directly.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "apps/ZIBSRP/ZIBSRP/autodial.h"
#include "apps/ZIBSRP/ZIBSRP/installation_guid.h"
#include "apps/ZIBSRP/ZIBSRP/registry.h"
#include "apps/ZIBSRP/ZIBSRP/settings.h"

namespace zibsrp {
namespace {

constexpr char kTestKey[] = "Software\\QmSrpTest";

// A snapshot of the EnableAutodial value. The type is kept because the value may be stored as
// something other than a DWORD, and exists tells a missing value from a stored 0.
struct Autodial {
  bool exists;
  DWORD type;
  DWORD value;
};

Autodial ReadAutodial() {
  HKEY key;
  Autodial a{false, 0, 0};
  // A missing key reads the same as a missing value.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return a;
  // The size goes in as the room available. A value longer than four bytes makes the query fail
  // and so counts as not existing.
  DWORD size = sizeof a.value;
  a.exists = RegQueryValueExA(key, "EnableAutodial", nullptr, &a.type,
                              reinterpret_cast<BYTE*>(&a.value), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return a;
}

// Puts the registry into the given state, absence included. A failed assertion here returns only
// from this helper, not from the test that called it.
void WriteAutodial(const Autodial& a) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kInternetSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (a.exists) {
    RegSetValueExA(key, "EnableAutodial", 0, a.type, reinterpret_cast<const BYTE*>(&a.value),
                   sizeof a.value);
  } else {
    // The result is ignored, since the value may already be absent.
    RegDeleteValueA(key, "EnableAutodial");
  }
  RegCloseKey(key);
}

// With no buffer the call returns the size needed, closing zero included, so a variable that is
// set gives a nonzero result.
bool IsFaultChild() { return GetEnvironmentVariableA("QM_SRP_FAULT", nullptr, 0) != 0; }

// Restoring does not bring back the exact old state: a binary 1 returns as a DWORD 1, and a
// missing value returns as a DWORD 0.
TEST(Autodial, ClearedWhileSendingAndRestored) {
  if (IsFaultChild()) GTEST_SKIP();
  struct Case {
    const char* name;
    Autodial before;
    DWORD after;
  } cases[] = {
      {"on", {true, REG_DWORD, 1}, 1},
      {"off", {true, REG_DWORD, 0}, 0},
      {"binary", {true, REG_BINARY, 1}, 1},
      {"missing", {false, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    WriteAutodial(c.before);
    ASSERT_EQ(DisableAutodial(), ERROR_SUCCESS) << c.name;
    Autodial during = ReadAutodial();
    EXPECT_TRUE(during.exists && during.type == REG_DWORD && during.value == 0) << c.name;
    RestoreAutodial();
    RestoreAutodial();  // a second call changes nothing
    Autodial after = ReadAutodial();
    EXPECT_TRUE(after.exists) << c.name;
    EXPECT_EQ(after.type, static_cast<DWORD>(REG_DWORD)) << c.name;
    EXPECT_EQ(after.value, c.after) << c.name;
  }
}

// Runs in a child: clears autodial, then faults.
TEST(FaultChild, FaultsWhileAutodialIsOff) {
  // In an ordinary run this must be skipped, as the fault below would end the whole test program.
  if (!IsFaultChild()) GTEST_SKIP() << "child process of the fault filter test";
  InstallFaultFilter();
  ASSERT_EQ(DisableAutodial(), ERROR_SUCCESS);
  // Nothing in this test puts the value back, so only the fault filter can. The parent expects
  // this same code as the child's exit code.
  RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
}

// Runs this same program again with only the FaultChild test selected, then judges it from outside
// by its exit code and by the registry value it leaves. The value starts at 1, so a 0 afterwards
// means that the filter did not restore it.
TEST(FaultFilter, RestoresAutodialAndEndsWithoutDialog) {
  if (IsFaultChild()) GTEST_SKIP();
  WriteAutodial({true, REG_DWORD, 1});
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string cmd = std::string("\"") + exe + "\" --gtest_filter=FaultChild.*";
  // Set before the child starts, because it inherits a copy of this environment, and removed after
  // that so that later tests in this process are not skipped.
  SetEnvironmentVariableA("QM_SRP_FAULT", "1");
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(
      CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  SetEnvironmentVariableA("QM_SRP_FAULT", nullptr);
  // A fault dialog would keep the child alive, so the time limit is what detects one.
  DWORD waited = WaitForSingleObject(pi.hProcess, 20000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the faulting child did not end";
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  Autodial after = ReadAutodial();
  EXPECT_TRUE(after.exists && after.value == 1) << "autodial left at " << after.value;
}

TEST(Registry, StringsThatDoNotFitOrHaveAnotherTypeAreMissing) {
  if (IsFaultChild()) GTEST_SKIP();
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // With the closing zero, 259 characters fill the 260-byte buffer exactly, and 260 need one byte
  // more.
  std::string fits(259, 'f'), tooLong(260, 'l');
  RegSetValueExA(key, "fits", 0, REG_SZ, reinterpret_cast<const BYTE*>(fits.c_str()),
                 static_cast<DWORD>(fits.size() + 1));
  RegSetValueExA(key, "long", 0, REG_SZ, reinterpret_cast<const BYTE*>(tooLong.c_str()),
                 static_cast<DWORD>(tooLong.size() + 1));
  // Nine bytes are eight characters and the zero. The text is expected back with %TEMP% still in
  // it, not expanded.
  RegSetValueExA(key, "expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%TEMP%\\x"), 9);
  DWORD number = 5;
  RegSetValueExA(key, "number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
  // 260 bytes without a terminating zero.
  RegSetValueExA(key, "unterminated", 0, REG_SZ, reinterpret_cast<const BYTE*>(tooLong.c_str()),
                 260);
  RegCloseKey(key);

  struct Case {
    const char* name;
    bool found;
    std::string value;
  } cases[] = {
      {"fits", true, fits},  {"long", false, ""},   {"expand", true, "%TEMP%\\x"},
      {"number", false, ""}, {"absent", false, ""}, {"unterminated", false, ""},
  };
  for (const Case& c : cases) {
    bounded::BoundedString<260> out;
    LONG r = RegReadString(HKEY_CURRENT_USER, kTestKey, c.name, &out);
    EXPECT_EQ(r == ERROR_SUCCESS, c.found) << c.name;
    EXPECT_EQ(std::string(out.c_str()), c.value) << c.name;
  }
  DWORD d = 0;
  EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, kTestKey, "number", &d), ERROR_SUCCESS);
  EXPECT_EQ(d, 5u);
  EXPECT_NE(RegReadDword(HKEY_CURRENT_USER, kTestKey, "fits", &d), ERROR_SUCCESS);
  // Nothing creates a key.
  EXPECT_NE(RegWriteDword(HKEY_CURRENT_USER, "Software\\QmSrpTest\\Absent", "v", 1), ERROR_SUCCESS);
  // Opening the key shows that the failed write did not leave an empty key behind.
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\QmSrpTest\\Absent", 0, KEY_READ, &key),
            ERROR_SUCCESS);
}

// One thread's input and results. Each thread writes only its own entry, and the outcome starts as
// a failure so that a thread that never ran cannot pass.
struct GuidRun {
  HANDLE go = nullptr;
  GuidOutcome outcome = GuidOutcome::kCreateFailed;
  InstallationGuid guid;
};

// Waiting for the shared event lets all threads reach the identifier code at nearly the same
// moment.
DWORD WINAPI ObtainAfterSignal(void* arg) {
  GuidRun* run = static_cast<GuidRun*>(arg);
  WaitForSingleObject(run->go, INFINITE);
  run->outcome = ObtainInstallationGuid(&run->guid);
  return 0;
}

std::string StoredGuid() {
  InstallationGuid stored;
  // The text is copied into the returned string before the local buffer goes away; no stored
  // identifier gives "".
  return ReadInstallationGuid(&stored) ? stored.c_str() : "";
}

// Reporters started together on a machine without an identifier (the
// setup's stage 0 and 1 in a silent run) must all send the same one.
TEST(InstallationGuid, ReportersStartedTogetherShareOneIdentifier) {
  if (IsFaultChild()) GTEST_SKIP();
  HKEY key;
  // The key is made first because the registry writes do not create a missing one.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kPrefsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // A race may not show in one round, so the identifier is deleted and the contest repeated.
  for (int round = 0; round < 3; ++round) {
    RegDeleteKeyValueA(HKEY_CURRENT_USER, kPrefsKey, "LastInstallKey");
    ASSERT_EQ(StoredGuid(), "");
    // A manual-reset event, so one signal releases all six threads; an auto-reset event would let
    // only one through.
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    GuidRun runs[6];
    std::vector<HANDLE> threads;
    for (GuidRun& run : runs) {
      // Must be set before the thread is created, since the thread reads it at once.
      run.go = go;
      threads.push_back(CreateThread(nullptr, 0, &ObtainAfterSignal, &run, 0, nullptr));
    }
    SetEvent(go);
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 30000);
    for (HANDLE t : threads) CloseHandle(t);
    CloseHandle(go);
    std::set<std::string> sent;
    int created = 0;
    for (const GuidRun& run : runs) {
      sent.insert(run.guid.c_str());
      created += run.outcome == GuidOutcome::kCreated;
      EXPECT_TRUE(run.outcome == GuidOutcome::kCreated || run.outcome == GuidOutcome::kStored);
    }
    // One distinct identifier, exactly one creator, and the stored value equal to the one sent:
    // together these show that the other five read the winner's identifier instead of making their
    // own. The 38 characters are the 36 of the GUID and two braces.
    EXPECT_EQ(sent.size(), 1u) << "round " << round << ": " << sent.size() << " identifiers";
    EXPECT_EQ(created, 1) << "round " << round;
    EXPECT_EQ(*sent.begin(), StoredGuid()) << "round " << round;
    EXPECT_EQ(sent.begin()->size(), 38u);
  }
}

DWORD WINAPI TakeLockAndEnd(void*) {
  // The thread owns the mutex from creation and ends with it, which makes it abandoned. The handle
  // stays open on purpose: closing the last one would destroy the mutex and leave nothing to take
  // over.
  CreateMutexA(nullptr, TRUE, kGuidMutexName);  // ends without releasing it
  return 0;
}

// A reporter that died holding the mutex does not block the next one.
TEST(InstallationGuid, AbandonedLockIsTakenOver) {
  if (IsFaultChild()) GTEST_SKIP();
  HANDLE holder = CreateThread(nullptr, 0, &TakeLockAndEnd, nullptr, 0, nullptr);
  // The thread must have ended before the identifier is asked for, or the mutex would be merely
  // held and not abandoned.
  WaitForSingleObject(holder, 5000);
  CloseHandle(holder);
  DWORD start = GetTickCount();
  InstallationGuid guid;
  GuidOutcome outcome = ObtainInstallationGuid(&guid);
  // Both outcomes are good, because an identifier may already be stored from an earlier test.
  EXPECT_TRUE(outcome == GuidOutcome::kCreated || outcome == GuidOutcome::kStored);
  // The unsigned difference stays right even if the tick count wraps to zero in between.
  EXPECT_LT(GetTickCount() - start, 5000u);
}

}  // namespace
}  // namespace zibsrp
