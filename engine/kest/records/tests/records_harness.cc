/*
 * Puts one record before the engine as if it were a whole script. A test builds the bytes with
 * Record; Run then calls a given executor on them directly, while Step lets the interpreter pick
 * it by opcode. SetUp resets the process-wide state that tests share, such as variables, header,
 * run mode and run marks, and TearDown takes back the pointers into the fixture. The file helpers
 * work on the real disk.
 */
#include "engine/kest/records/tests/records_harness.h"

#include "engine/kest/dll/core_seam.h"
#include "engine/kest/records/records_family.h"
#include "engine/kest/records/run_marks.h"

namespace kest {

std::string Record(uint8_t opcode, const std::string& fixed,
                   const std::vector<std::string>& strings) {
  std::string r(1, char(opcode));
  r += fixed;
  for (const std::string& s : strings) r += s + std::string(1, '\0');
  return r;
}

// Static because the error hook is a lambda without captures and cannot reach a fixture object.
std::vector<std::string>& RecordsTest::Errors() {
  static std::vector<std::string> errors;
  return errors;
}

void RecordsTest::SetUp() {
  t_.ctx().silent = 1;
  g.tempFiles = temps_;
  // The engine's own table, the one its helpers read through the seam,
  // emptied for each test.
  char probe[2];
  seam::GetVariable("WIN", probe, sizeof probe);
  engine::UseVariableTable(engine::ActiveVariableTable());
  char dir[MAX_PATH];
  GetWindowsDirectoryA(dir, sizeof dir);
  engine::SetVariable("WIN", dir);
  GetSystemDirectoryA(dir, sizeof dir);
  engine::SetVariable("SYS", dir);
  DWORD n = GetTempPathA(sizeof dir, dir);
  // Scratch adds its own backslash; the test of n keeps a failed call from indexing before the
  // array.
  if (n && dir[n - 1] == '\\') dir[n - 1] = '\0';
  engine::SetVariable("TEMP", dir);
  Errors().clear();
  system_.showError = [](const char* text) { Errors().push_back(text); };
  engine::SetCoreSystem(&system_);
  engine::g_header = engine::ScriptHeader();
  engine::g_header.languageCount = 1;
  // An empty id keeps the per-user mirror off until a test sets one.
  engine::g_header.perUserId = "";
  g.runMode = kRunNormal;
  ResetRunMarks();
  engine::ResetInterpreter();
}

void RecordsTest::TearDown() {
  engine::SetCoreSystem(nullptr);
  g.tempFiles = nullptr;
}

int RecordsTest::Run(const std::string& record, int (*executor)()) {
  script_.assign(record.begin(), record.end());
  // The end mark lies just past the size given to AttachScript. The bytes live in a member because
  // the engine keeps pointing at them after the return.
  script_.push_back(0x3F);
  engine::AttachScript(script_.data(), uint32_t(record.size()));
  engine::g_ip = script_.data();
  return executor();
}

int RecordsTest::Step(const std::string& record) {
  script_.assign(record.begin(), record.end());
  script_.push_back(0x3F);
  engine::AttachScript(script_.data(), uint32_t(record.size()));
  engine::g_ip = script_.data();
  engine::ClearRecordExecutors();
  RegisterRecordsExecutors();
  return engine::RunScriptStep();
}

std::string RecordsTest::Var(const char* name) {
  char out[1024];
  engine::GetVariable(name, out, sizeof out);
  return out;
}

std::string RecordsTest::Scratch(const char* name) {
  std::string dir = Var("TEMP") + "\\qmrec_" + name;
  RemoveTree(dir);
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

void WriteTextFile(const std::string& path, const std::string& text) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // A failed assertion leaves just this function; the calling test runs on.
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD n;
  ::WriteFile(h, text.data(), DWORD(text.size()), &n, nullptr);
  CloseHandle(h);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA e;
  HANDLE f = FindFirstFileA((path + "\\*").c_str(), &e);
  if (f != INVALID_HANDLE_VALUE) {
    do {
      std::string name = e.cFileName;
      if (name == "." || name == "..") continue;
      std::string full = path + "\\" + name;
      if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        // DeleteFileA refuses read-only files.
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(full.c_str());
      }
    } while (FindNextFileA(f, &e));
    // An open search handle can keep the folder from being removed.
    FindClose(f);
  }
  RemoveDirectoryA(path.c_str());
}

}  // namespace kest
