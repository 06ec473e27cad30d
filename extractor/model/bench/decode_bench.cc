// Model decode throughput: rebuilds one file from its portions (as the
// modelenc tool writes them) again and again and prints MB/s of rebuilt
// image. Runs on the host and, built for the target, under Wine.
//   model_decode_bench PORTIONS [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "channel_reader.h"
#include "model_decoder.h"

int main(int argc, char** argv) {
  using namespace qm::model;
  if (argc < 2) {
    std::fprintf(stderr, "usage: model_decode_bench PORTIONS [ROUNDS]\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ModelFileInput input;
  size_t pos = 4 * kSubStreamCount;
  if (d.size() < pos) {
    std::fprintf(stderr, "model_decode_bench: %s: not a portions file\n", argv[1]);
    return 1;
  }
  for (unsigned k = 0; k < kSubStreamCount; ++k) {
    const uint32_t n = LoadU32(d.data() + 4 * k);
    if (n > d.size() - pos) {
      std::fprintf(stderr, "model_decode_bench: %s: not a portions file\n", argv[1]);
      return 1;
    }
    input.data[k] = d.data() + pos;
    input.count[k] = n;
    pos += n;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  double best = 1e30;
  size_t bytes = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    try {
      bytes = DecodeModelImage(input, nullptr).size();
    } catch (const ModelError& e) {
      std::fprintf(stderr, "model_decode_bench: damaged: %s\n", e.reason);
      return 1;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  std::printf("model decode: %zu bytes in %.3f ms: %.1f MB/s\n", bytes, best * 1e3,
              bytes / best / 1e6);
  return 0;
}
