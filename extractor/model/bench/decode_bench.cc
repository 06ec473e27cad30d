// Model decode throughput: rebuilds each file again and again and prints,
// per file, its share of code, the best and the median time and the MB/s of
// rebuilt image at both. A file is a PE image (encoded here first, its
// long section names patched as the delta builder's callers do, and the
// rebuilt image compared with it) or a portions file as the modelenc tool
// writes it. Runs on the host and, built for the target, under Wine.
//   model_decode_bench [--rounds N] FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "channel_reader.h"
#include "file_model.h"
#include "model_decoder.h"
#include "modelenc.h"

namespace {

using namespace qm::model;

struct Input {
  std::vector<uint8_t> image;                 // empty for a portions file
  std::vector<uint8_t> sub[kSubStreamCount];  // the file's portions
};

bool LooksLikePe(const std::vector<uint8_t>& d) {
  if (d.size() < 64 || d[0] != 'M' || d[1] != 'Z') return false;
  const uint32_t lf = LoadU32(d.data() + 60);
  return lf <= d.size() - 4 && std::memcmp(d.data() + lf, "PE\0\0", 4) == 0;
}

void PatchLongSectionNames(std::vector<uint8_t>& d) {
  const uint32_t lf = LoadU32(d.data() + 60);
  if (lf > d.size() - 24) return;
  const uint32_t count = LoadU16(d.data() + lf + 6), opt = LoadU16(d.data() + lf + 20);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = lf + 24 + opt + 40ull * i;
    if (at < d.size() && d[at] == '/') d[at] = '.';
  }
}

// Empty reason on success.
std::string Load(const char* path, Input* in) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "cannot read";
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (LooksLikePe(d)) {
    PatchLongSectionNames(d);
    qm::modelenc::EncodeResult r = qm::modelenc::EncodeExecutable(d.data(), d.size());
    if (!r.modelled) return "stored plain: " + r.reason;
    for (unsigned k = 0; k < kSubStreamCount; ++k) in->sub[k] = std::move(r.sub[k]);
    in->image = std::move(d);
    return "";
  }
  size_t pos = 4 * kSubStreamCount;
  if (d.size() < pos) return "neither a PE image nor a portions file";
  for (unsigned k = 0; k < kSubStreamCount; ++k) {
    const uint32_t n = LoadU32(d.data() + 4 * k);
    if (n > d.size() - pos) return "neither a PE image nor a portions file";
    in->sub[k].assign(d.begin() + static_cast<std::ptrdiff_t>(pos),
                      d.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  }
  return "";
}

// Share of the image in code sections, in percent.
unsigned CodeShare(const ModelFileInput& in, uint32_t imageLength) {
  try {
    ChannelReader desc(in.data[kSubDescription], in.count[kSubDescription]);
    const FileDescription d = ReadFileDescription(desc);
    FileModel model;
    const unsigned h = SubOfChannel(kChHeader);
    model.load(in.data[h], in.count[h], d, nullptr);
    uint64_t code = 0;
    for (const Stretch& s : model.model().stretches())
      if (s.part->kind() == PartKind::kCodeSection) code += s.end - s.start;
    return imageLength ? static_cast<unsigned>(100 * code / imageLength) : 0;
  } catch (const ModelError&) {
    return 0;
  }
}

const char* BaseName(const char* path) {
  const char* b = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') b = p + 1;
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: model_decode_bench [--rounds N] FILE...\n");
    return 1;
  }
  std::printf("%-24s %10s %5s %9s %9s %11s\n", "model decode", "bytes", "code", "best ms",
              "best MB/s", "median MB/s");
  int failures = 0;
  for (const char* path : files) {
    Input input;
    const std::string why = Load(path, &input);
    if (!why.empty()) {
      std::printf("%-24s %s\n", BaseName(path), why.c_str());
      continue;
    }
    ModelFileInput in;
    for (unsigned k = 0; k < kSubStreamCount; ++k) {
      in.data[k] = input.sub[k].data();
      in.count[k] = static_cast<uint32_t>(input.sub[k].size());
    }
    std::vector<double> times;
    std::vector<uint8_t> image;
    try {
      for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        image = DecodeModelImage(in, nullptr);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      }
    } catch (const ModelError& e) {
      std::printf("%-24s damaged: %s\n", BaseName(path), e.reason);
      ++failures;
      continue;
    }
    if (!input.image.empty() && image != input.image) {
      std::printf("%-24s rebuilt image differs from the file\n", BaseName(path));
      ++failures;
      continue;
    }
    std::sort(times.begin(), times.end());
    const double best = times.front(), median = times[times.size() / 2];
    const double mb = static_cast<double>(image.size()) / 1e6;
    std::printf("%-24s %10zu %4u%% %9.3f %9.1f %11.1f\n", BaseName(path), image.size(),
                CodeShare(in, static_cast<uint32_t>(image.size())), best * 1e3, mb / best,
                mb / median);
  }
  return failures ? 1 : 0;
}
