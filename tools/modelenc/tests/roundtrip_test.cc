// decode(encode(f)) == f for every PE file of the Wine installation and for
// the project's own built modules. Section names beginning with "/" (the
// long names of debug sections) are patched in a copy: the model refuses them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "modelenc.h"

namespace fs = std::filesystem;
namespace {

std::vector<uint8_t> Load(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool LooksLikePe(const std::vector<uint8_t>& d) {
  if (d.size() < 64 || d[0] != 'M' || d[1] != 'Z') return false;
  uint32_t lf;
  std::memcpy(&lf, d.data() + 60, 4);
  return lf <= d.size() - 4 && std::memcmp(d.data() + lf, "PE\0\0", 4) == 0;
}

void PatchLongSectionNames(std::vector<uint8_t>& d) {
  uint32_t lf;
  std::memcpy(&lf, d.data() + 60, 4);
  if (lf > d.size() - 24) return;
  const uint32_t count = d[lf + 6] | d[lf + 7] << 8;
  const uint32_t opt = d[lf + 20] | d[lf + 21] << 8;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = lf + 24 + opt + 40ull * i;
    if (at < d.size() && d[at] == '/') d[at] = '.';
  }
}

std::vector<fs::path> Candidates() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const char* dir : {"/usr/lib/i386-linux-gnu/wine/i386-windows"}) {
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  // The project's own modules, from the Wine tree beside this host tree.
  const char* source = std::getenv("QM_SOURCE");
  fs::path win32 = fs::path(source ? source : QM_SOURCE_DIR) / "build" / "win32";
  if (fs::is_directory(win32, ec)) {
    for (auto it = fs::recursive_directory_iterator(win32, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      const fs::path& p = it->path();
      const std::string ext = p.extension().string();
      if (it->is_regular_file() && (ext == ".exe" || ext == ".dll" || ext == ".EXE" || ext == ".DLL"))
        files.push_back(p);
    }
  }
  return files;
}

TEST(ModelRoundTrip, EveryPeFileComesBackUnchanged) {
  const std::vector<fs::path> files = Candidates();
  if (files.empty()) GTEST_SKIP() << "no PE files found";
  std::atomic<size_t> next{0};
  std::atomic<unsigned> modelled{0}, plain{0}, notPe{0};
  std::mutex m;
  std::vector<std::string> failures, plainReasons;
  auto worker = [&] {
    for (size_t i; (i = next++) < files.size();) {
      std::vector<uint8_t> d = Load(files[i]);
      if (!LooksLikePe(d)) {
        ++notPe;
        continue;
      }
      PatchLongSectionNames(d);
      qm::modelenc::EncodeOptions o;
      o.verify = false;  // decoded below, independently
      const qm::modelenc::EncodeResult r = qm::modelenc::EncodeExecutable(d.data(), d.size(), o);
      if (!r.modelled) {
        ++plain;
        std::lock_guard<std::mutex> l(m);
        plainReasons.push_back(files[i].filename().string() + ": " + r.reason);
        continue;
      }
      std::vector<uint8_t> back;
      std::string why;
      if (!qm::modelenc::DecodePortions(r.sub, &back, &why) || back != d) {
        std::lock_guard<std::mutex> l(m);
        failures.push_back(files[i].string() + (why.empty() ? ": differs" : ": " + why));
        continue;
      }
      ++modelled;
    }
  };
  std::vector<std::thread> pool;
  const unsigned n = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < n; ++t) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  std::printf("PE files: %u modelled, %u stored plain, %u not PE\n", modelled.load(), plain.load(),
              notPe.load());
  for (const std::string& s : plainReasons) std::printf("  plain: %s\n", s.c_str());
  for (const std::string& s : failures) ADD_FAILURE() << s;
  EXPECT_GT(modelled.load(), 0u);
}

}  // namespace
