// decode(encode(f)) == f for every PE file of the Wine installation and for
// the project's own built modules. Section names beginning with "/" (the
// long names of debug sections) are patched in a copy: the model refuses them.
#include <gtest/gtest.h>

#include <algorithm>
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

// A file that cannot be opened gives an empty vector, which LooksLikePe turns away by its size, so
// it counts as not PE.
std::vector<uint8_t> Load(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool LooksLikePe(const std::vector<uint8_t>& d) {
  // The 64 bytes cover the header offset read from bytes 60 to 63, and they keep the subtraction
  // of 4 below from wrapping.
  if (d.size() < 64 || d[0] != 'M' || d[1] != 'Z') return false;
  uint32_t lf;
  std::memcpy(&lf, d.data() + 60, 4);
  return lf <= d.size() - 4 && std::memcmp(d.data() + lf, "PE\0\0", 4) == 0;
}

// Call this after LooksLikePe has accepted d: the size it checks keeps d.size() - 24 from
// wrapping. The length of d does not change.
void PatchLongSectionNames(std::vector<uint8_t>& d) {
  uint32_t lf;
  std::memcpy(&lf, d.data() + 60, 4);
  if (lf > d.size() - 24) return;
  const uint32_t count = d[lf + 6] | d[lf + 7] << 8;
  const uint32_t opt = d[lf + 20] | d[lf + 21] << 8;
  for (uint32_t i = 0; i < count; ++i) {
    // With lf = 128 and opt = 224, the name of section 1 starts at 128 + 24 + 224 + 40 = 416. The
    // bound on the next line covers a section count that runs past the end of the data.
    const size_t at = lf + 24 + opt + 40ull * i;
    if (at < d.size() && d[at] == '/') d[at] = '.';
  }
}

struct Candidate {
  fs::path path;
  bool own;  // one of the project's modules
};

std::vector<Candidate> Candidates() {
  std::vector<Candidate> files;
  std::error_code ec;
  for (const char* dir : {"/usr/lib/i386-linux-gnu/wine/i386-windows"}) {
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.is_regular_file()) files.push_back(Candidate{e.path(), false});
  }
  // The project's own modules, from the Wine tree beside this host tree.
  const char* source = std::getenv("QM_SOURCE");
  // The environment variable wins over the path built into the test.
  fs::path win32 = fs::path(source ? source : QM_SOURCE_DIR) / "build" / "win32";
  if (fs::is_directory(win32, ec)) {
    for (auto it = fs::recursive_directory_iterator(win32, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      const fs::path& p = it->path();
      // The tree's Wine prefixes hold copies of Wine's own files: not ours.
      if (it->is_directory() && p.filename() == "drive_c") {
        // This must come before the continue, because the loop's increment is what would enter the
        // directory.
        it.disable_recursion_pending();
        continue;
      }
      const std::string ext = p.extension().string();
      if (it->is_regular_file() && (ext == ".exe" || ext == ".dll" || ext == ".EXE" || ext == ".DLL"))
        files.push_back(Candidate{p, true});
    }
  }
  // Largest first, so that no big file starts last.
  std::sort(files.begin(), files.end(), [](const Candidate& a, const Candidate& b) {
    // A size that cannot be read comes back as the largest value instead of an exception, so that
    // file sorts to the front.
    std::error_code e1, e2;
    return fs::file_size(a.path, e1) > fs::file_size(b.path, e2);
  });
  return files;
}

// A file stored plain is listed with its reason but is no failure; a failed decode or differing
// bytes are.
TEST(ModelRoundTrip, EveryPeFileComesBackUnchanged) {
  const std::vector<Candidate> files = Candidates();
  if (files.empty()) GTEST_SKIP() << "no PE files found";
  std::atomic<size_t> next{0};
  // Index 0 counts Wine's files and index 1 the project's own.
  std::atomic<unsigned> modelled[2] = {{0}, {0}}, plain[2] = {{0}, {0}}, notPe{0};
  // Guards the two string vectors, which the workers share; the counters are atomic and need no
  // lock.
  std::mutex m;
  std::vector<std::string> failures, plainReasons;
  auto worker = [&] {
    // The atomic increment hands each index to one worker, so no file is tested twice.
    for (size_t i; (i = next++) < files.size();) {
      const fs::path& path = files[i].path;
      const int own = files[i].own ? 1 : 0;
      std::vector<uint8_t> d = Load(path);
      if (!LooksLikePe(d)) {
        ++notPe;
        continue;
      }
      // The patched bytes are both the encoder's input and what the decoded result is compared
      // with.
      PatchLongSectionNames(d);
      qm::modelenc::EncodeOptions o;
      o.verify = false;  // decoded below, independently
      const qm::modelenc::EncodeResult r = qm::modelenc::EncodeExecutable(d.data(), d.size(), o);
      if (!r.modelled) {
        ++plain[own];
        std::lock_guard<std::mutex> l(m);
        plainReasons.push_back(path.filename().string() + ": " + r.reason);
        continue;
      }
      std::vector<uint8_t> back;
      std::string why;
      if (!qm::modelenc::DecodePortions(r.sub, &back, &why) || back != d) {
        std::lock_guard<std::mutex> l(m);
        failures.push_back(path.string() + (why.empty() ? ": differs" : ": " + why));
        continue;
      }
      ++modelled[own];
    }
  };
  std::vector<std::thread> pool;
  // hardware_concurrency may return 0 when the count is unknown; the pool still gets two threads.
  const unsigned n = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < n; ++t) pool.emplace_back(worker);
  // After the joins the vectors can be read without the lock.
  for (auto& t : pool) t.join();
  std::printf("Wine's PE files: %u modelled, %u stored plain; the project's modules: %u modelled, "
              "%u stored plain; %u files not PE\n",
              modelled[0].load(), plain[0].load(), modelled[1].load(), plain[1].load(), notPe.load());
  for (const std::string& s : plainReasons) std::printf("  plain: %s\n", s.c_str());
  for (const std::string& s : failures) ADD_FAILURE() << s;
  // Without this, a run in which the encoder stored every file plain would pass.
  EXPECT_GT(modelled[0].load() + modelled[1].load(), 0u);
}

}  // namespace
