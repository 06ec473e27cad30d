// The inputs every cabinet decoder is tried on: each kind of LZX block, the
// edges of frames and of the window, and a delta of many small files.
#ifndef TOOLS_CABPACK_TESTS_LZX_INPUTS_H_
#define TOOLS_CABPACK_TESTS_LZX_INPUTS_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/cabpack/delta_writer.h"

namespace lzxinputs {

inline std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, 0);
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

inline std::string Text() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 700) + " of the text\n";
  return text;
}

constexpr size_t kRecordPool = 1 << 18;

// A pool of noise, then 24-byte records copied from its 8-byte boundaries:
// the low bits of every offset agree, which an aligned-offset block codes
// cheaply.
inline std::string RecordTable(size_t n) {
  std::string s = Noise(kRecordPool, 9);
  uint32_t x = 12345;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += s.substr(((x >> 8) % (kRecordPool / 8 - 3)) * 8, 24);
  }
  return s;
}

inline std::string ManySmallFiles() {
  cabpack::DeltaWriter w(cabpack::DeltaOptions{});
  for (int i = 0; i < 400; ++i) {
    std::string text = "file " + std::to_string(i) + "\n";
    for (int k = 0; k < i % 37; ++k) text += "entry " + std::to_string(k * i) + " = value\n";
    w.AddStored("/d" + std::to_string(i % 9) + "/", "f" + std::to_string(i) + ".txt",
                cabpack::Bytes(text.begin(), text.end()));
  }
  cabpack::Bytes b = w.Build();
  return std::string(b.begin(), b.end());
}

struct Input {
  std::string what;
  std::string data;
};

inline std::vector<Input> Inputs() {
  std::string text = Text();
  return {
      {"empty", ""},
      {"one byte", "z"},
      {"incompressible", Noise(200000, 1)},
      {"repetitive text", text},
      {"runs", std::string(200000, 'a') + std::string(3, 'b')},
      {"records", RecordTable(600000)},
      {"past the window", Noise(1500000, 3) + text + Noise(900000, 3) + text},
      {"text then noise then text", text.substr(0, 100000) + Noise(70000, 5) + text},
      {"many small files", ManySmallFiles()},
  };
}

}  // namespace lzxinputs

#endif  // TOOLS_CABPACK_TESTS_LZX_INPUTS_H_
