// A fresh folder per test, removed with everything in it afterwards.
#ifndef EXTRACTOR_TESTS_TEST_DIR_H_
#define EXTRACTOR_TESTS_TEST_DIR_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace peltest {

class TestDir {
 public:
  TestDir();
  ~TestDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// A deterministic pseudo-random byte string.
std::string Noise(uint32_t n, uint32_t seed);

}  // namespace peltest

#endif  // EXTRACTOR_TESTS_TEST_DIR_H_
