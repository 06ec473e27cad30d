// Files in memory for the text editors' host tests: paths compare without
// regard to case, a chosen rename (by its number) or a chosen write can be
// made to fail, and a missing drive root refuses new files.
#ifndef ENGINE_KEST_BUILTINS_TESTS_MEMORY_FILES_H_
#define ENGINE_KEST_BUILTINS_TESTS_MEMORY_FILES_H_

#include <map>
#include <string>
#include <vector>

#include "engine/kest/builtins/boot_edit.h"

namespace kest {
namespace builtins {

class MemoryFiles : public TextFiles {
 public:
  int32_t OpenRead(const char* path) override;
  int32_t Create(const char* path) override;
  uint32_t Read(int32_t handle, void* buffer, uint32_t size) override;
  bool Write(int32_t handle, const void* data, uint32_t size) override;
  void Close(int32_t handle) override;
  bool Exists(const char* path) override;
  bool Remove(const char* path) override;
  bool Move(const char* from, const char* to, bool replace) override;

  std::map<std::string, std::string> files;  // upper-cased path -> bytes
  std::vector<std::string> readOnlyRoots;    // "A:\" refuses new files there
  int failMove = 0;   // the n-th Move (1 = first) fails
  int moves = 0;
  int failWriteAt = 0;  // the n-th Write fails
  int writes = 0;
  int openHandles = 0;

  void Put(const std::string& path, const std::string& bytes) { files[Key(path)] = bytes; }
  bool Has(const std::string& path) const { return files.count(Key(path)) != 0; }
  std::string Get(const std::string& path) const;
  static std::string Key(const std::string& path);

 private:
  struct Open {
    std::string key;
    size_t pos;
    bool write;
  };
  std::map<int32_t, Open> open_;
  int32_t next_ = 3;
};

// An engine for the editors: files in memory, messages counted.
class TestHost : public EditHost {
 public:
  TextFiles& Files() override { return files; }
  bool TestMode() override { return testMode; }
  std::string Comspec() override { return comspec; }
  std::string WindowsDirectory() override { return "C:\\WINDOWS"; }
  std::string SystemDirectory() override { return "C:\\WINDOWS\\SYSTEM"; }
  uint16_t& BackupBits() override { return bits; }
  void WriteLog(const std::string& text) override { log += text; }
  int32_t ReportFileOpenError(const char* name) override {
    errors.push_back(name);
    return 1;
  }

  MemoryFiles files;
  bool testMode = false;
  std::string comspec = "C:\\COMMAND.COM";
  uint16_t bits = 0;
  std::string log;
  std::vector<std::string> errors;
};

}  // namespace builtins
}  // namespace kest

#endif  // ENGINE_KEST_BUILTINS_TESTS_MEMORY_FILES_H_
