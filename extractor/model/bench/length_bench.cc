// Instruction length decoding against Zydis on the same bytes: the code
// section of a PE file walked instruction by instruction (a byte that starts
// none counts as one), best of several rounds; prints both rates and the
// ratio. Also encodes the file and times the model decoder on it.
//   model_length_bench PE-FILE
#include <Zydis/Zydis.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "channel_reader.h"
#include "model_decoder.h"
#include "modelenc.h"
#include "x86_decoder.h"

namespace {

double Best(int rounds, const std::function<void()>& f) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qm::model;
  if (argc < 2) {
    std::fprintf(stderr, "usage: model_length_bench PE-FILE\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 64) return 1;
  const uint32_t lf = LoadU32(d.data() + 60);
  const uint32_t count = LoadU16(d.data() + lf + 6), opt = LoadU16(d.data() + lf + 20);
  std::vector<uint8_t> code;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* s = d.data() + lf + 24 + opt + 40 * i;
    if (s[0] == '/') s[0] = '.';  // long names are refused by the model
    if (code.empty() && (LoadU32(s + 36) & 0x20))
      code.assign(d.begin() + LoadU32(s + 20), d.begin() + LoadU32(s + 20) + LoadU32(s + 16));
  }
  size_t oursCount = 0, zydisCount = 0;
  const double ours = Best(10, [&] {
    oursCount = 0;
    for (size_t p = 0; p < code.size(); ++oursCount) {
      const unsigned n = x86::MeasureInstruction(code.data() + p, std::min<size_t>(16, code.size() - p));
      p += n ? n : 1;
    }
  });
  ZydisDecoder dec;
  ZydisDecoderInit(&dec, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
  const double zydis = Best(10, [&] {
    zydisCount = 0;
    ZydisDecodedInstruction ins;
    for (size_t p = 0; p < code.size(); ++zydisCount) {
      if (ZYAN_SUCCESS(ZydisDecoderDecodeInstruction(&dec, nullptr, code.data() + p, code.size() - p, &ins)))
        p += ins.length;
      else
        p += 1;
    }
  });
  std::printf("length decoding over %zu code bytes: ours %.1f MB/s (%zu items), Zydis %.1f MB/s "
              "(%zu items); ours/Zydis %.2f\n",
              code.size(), code.size() / ours / 1e6, oursCount, code.size() / zydis / 1e6,
              zydisCount, zydis / ours);

  const qm::modelenc::EncodeResult r = qm::modelenc::EncodeExecutable(d.data(), d.size());
  if (!r.modelled) {
    std::printf("model decode: file stored plain: %s\n", r.reason.c_str());
    return 0;
  }
  ModelFileInput input;
  for (unsigned k = 0; k < kSubStreamCount; ++k) {
    input.data[k] = r.sub[k].data();
    input.count[k] = static_cast<uint32_t>(r.sub[k].size());
  }
  const double dt = Best(10, [&] { DecodeModelImage(input, nullptr); });
  std::printf("model decode: %zu bytes in %.3f ms: %.1f MB/s\n", d.size(), dt * 1e3, d.size() / dt / 1e6);
  return 0;
}
