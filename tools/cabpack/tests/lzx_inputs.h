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

// Code-like bytes: short instruction runs and calls to a few hundred
// functions, each call's target relative to the byte after it; an E8 in the
// last ten bytes of a frame and calls near the frame edges included.
inline std::string CallsCode(size_t n) {
  std::string s;
  uint32_t x = 777;
  std::vector<uint32_t> functions;
  for (int i = 0; i < 300; ++i) functions.push_back(static_cast<uint32_t>((i * 7919u) % n));
  const char ops[] = {'\x8b', '\x45', '\x08', '\x89', '\xec', '\x5d', '\xc3', '\x55', '\x50', '\x6a'};
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    if ((x >> 16) % 3 == 0) {
      int32_t rel = static_cast<int32_t>(functions[(x >> 8) % functions.size()]) -
                    static_cast<int32_t>(s.size() + 5);
      s += '\xe8';
      for (int k = 0; k < 4; ++k) s += static_cast<char>(static_cast<uint32_t>(rel) >> (8 * k));
    } else {
      for (uint32_t k = 0; k < 1 + (x >> 28); ++k) s += ops[(x >> (k + 3)) % 10];
    }
  }
  s.resize(n);
  s[32768 - 3] = '\xe8';
  return s;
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
      {"x86 calls", CallsCode(700000)},
  };
}

}  // namespace lzxinputs

#endif  // TOOLS_CABPACK_TESTS_LZX_INPUTS_H_
