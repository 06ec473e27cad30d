/*
 * Supplies install tests with a CRC callback, a scratch folder and byte-exact file helpers. The
 * constructor hooks RunningCrc into the stub context and starts from an empty folder; the
 * destructor removes that folder again. RunningCrc and TestCrc both go through Fold, but the
 * running sum lives in g_crc, which is shared by the whole process, while TestCrc starts afresh on
 * each call.
 */
#include "install_test_env.h"

#include <fstream>
#include <sstream>

namespace {

uint32_t g_crc = 0xFFFFFFFFu;

// Table-driven, as the stub's, so that copy figures are not the CRC's.
uint32_t Fold(uint32_t crc, const uint8_t* p, uint32_t n) {
  // Filled on first use. Entry 1 serves as the "filled" mark because it is nonzero once computed;
  // entry 0 stays 0 and could not.
  static uint32_t table[256];
  if (!table[1]) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // The subtraction gives all ones when the low bit is set and zero otherwise, so the
      // polynomial is folded in only for a set bit.
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
      table[i] = c;
    }
  }
  for (uint32_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t __stdcall RunningCrc(const void* buffer, uint32_t length) {
  // A null buffer restarts the sum and must come before the first block of a new run of data.
  if (!buffer) {
    g_crc = 0xFFFFFFFFu;
    return 0;
  }
  g_crc = Fold(g_crc, static_cast<const uint8_t*>(buffer), length);
  // Only the returned value is complemented; g_crc keeps the raw state so that the next block can
  // carry on from it.
  return ~g_crc;
}

}  // namespace

uint32_t TestCrc(const std::string& bytes) {
  return ~Fold(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(bytes.data()),
               uint32_t(bytes.size()));
}

InstallTestEnv::InstallTestEnv(const std::string& tag) : context_(new TestContext) {
  context_->ctx().crc32 = RunningCrc;
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  dir_ = std::string(temp) + "qminst_" + tag + "_" + std::to_string(GetCurrentProcessId());
  // Clears what an earlier process with the same ID and tag may have left.
  RemoveTree(dir_);
  CreateDirectoryA(dir_.c_str(), nullptr);
}

InstallTestEnv::~InstallTestEnv() {
  RemoveTree(dir_);
  context_.reset();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  // A read-only attribute would make the deletion fail.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileA(path.c_str());
    return;
  }
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string n = fd.cFileName;
      // Following "." or ".." would recurse into the same folder or climb out of it.
      if (n != "." && n != "..") RemoveTree(path + "\\" + n);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(path.c_str());
}
