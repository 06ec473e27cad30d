// Script texts through the log formatters and the path walk: fields split
// at NUL bytes; nothing may read or write outside its buffers.
#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/kest/log/log_format.h"
#include "engine/kest/system/free_space.h"
#include "engine/kest/system/path_convert.h"

namespace {

void Discard(void* user, const char*, uint32_t n) { *static_cast<size_t*>(user) += n; }

// Answers every lookup with a name made from the prefix's last component.
bool FakeFind(void*, const char* prefix, char* longName, char* shortName) {
  const char* last = std::strrchr(prefix, '\\');
  last = last ? last + 1 : prefix;
  size_t n = std::strlen(last);
  if (n == 0 || (last[0] & 1)) return false;
  std::string l = std::string(last) + std::string(n % 50, 'L');
  std::strncpy(longName, l.c_str(), 259);
  longName[259] = 0;
  std::strncpy(shortName, last, 13);
  shortName[13] = 0;
  return true;
}

bool FakeCwd(void*, char* out, uint32_t size) {
  const char cwd[] = "C:\\Current Directory";
  if (size < sizeof cwd) return false;
  std::memcpy(out, cwd, sizeof cwd);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> f(6);
  size_t field = 0;
  for (size_t i = 0; i < size && field < f.size(); ++i) {
    if (data[i] == 0)
      ++field;
    else
      f[field].push_back(char(data[i]));
  }
  size_t written = 0;
  kest::LogSink sink{Discard, &written};
  kest::FormatProgManEntry(f[0].c_str(), sink);
  kest::FormatIniEntry(f[0].c_str(), f[1].c_str(), f[2].c_str(), f[3].c_str(), f[4].c_str(), sink);
  kest::FormatRegistryEntry(f[0].c_str(), f[1].c_str(), f[2].c_str(), f[3].c_str(),
                            f[4].c_str(), size ? data[0] : 0, size && (data[size - 1] & 1),
                            sink);
  char root[260];
  kest::FreeSpaceRoot(f[0].c_str(), root, sizeof root);
  char path[kest::kConvertPathSize];
  std::strncpy(path, f[0].c_str(), sizeof path - 1);
  path[sizeof path - 1] = 0;
  std::string before = path;
  kest::PathLookup lookup{FakeCwd, FakeFind, nullptr};
  if (!kest::ConvertPathNameWith(path, size && (data[0] & 2), lookup) && before != path)
    __builtin_trap();  // a refused conversion must leave the path as it was
  return 0;
}
