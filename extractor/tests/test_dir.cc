/*
 * Gives each test a folder of its own, removed by the destructor, and helpers that write, read and
 * generate file contents. WriteFile and ReadFile report no stream errors: reading a missing file
 * gives an empty string.
 */
#include "test_dir.h"

#include <stdio.h>
#include <stdlib.h>
#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>

namespace peltest {

namespace fs = std::filesystem;

TestDir::TestDir() {
  fs::path base = fs::temp_directory_path();
  char name[64];
  static int serial = 0;
  for (;;) {
    snprintf(name, sizeof name, "peltest-%d-%d-%d", static_cast<int>(getpid()), serial++, rand());
    std::error_code ec;
    // True only if this call made the folder. An existing name gives false, and the next round
    // tries another serial number.
    if (fs::create_directory(base / name, ec)) break;
  }
  path_ = (base / name).string();
}

TestDir::~TestDir() {
  std::error_code ec;
  // Read-only files inside must not keep the folder alive.
  for (auto& e : fs::recursive_directory_iterator(path_, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::string Noise(uint32_t n, uint32_t seed) {
  std::string s(n, 0);
  // The added 1 lets seed 0 start from 1; from a state of 0 the shifts below would produce nothing
  // but zeros.
  uint32_t x = seed * 2654435761u + 1;
  for (uint32_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Keeps the low 8 bits of the 32-bit state.
    s[i] = static_cast<char>(x);
  }
  return s;
}

}  // namespace peltest
