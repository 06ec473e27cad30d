// What the install family's Wine tests share: a stub context with a CRC
// routine, a scratch folder per test, and small file helpers.
#ifndef ENGINE_KEST_INSTALL_TESTS_INSTALL_TEST_ENV_H_
#define ENGINE_KEST_INSTALL_TESTS_INSTALL_TEST_ENV_H_

#include <windows.h>

#include <memory>
#include <string>

#include "engine/kest/dll/tests/test_context.h"

uint32_t TestCrc(const std::string& bytes);

class InstallTestEnv {
 public:
  // A fresh folder under the temporary directory named after `tag`.
  explicit InstallTestEnv(const std::string& tag);
  ~InstallTestEnv();
  StubContext& ctx() { return context_->ctx(); }
  TestContext& context() { return *context_; }
  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }

 private:
  std::unique_ptr<TestContext> context_;
  std::string dir_;
};

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
void RemoveTree(const std::string& path);

#endif  // ENGINE_KEST_INSTALL_TESTS_INSTALL_TEST_ENV_H_
