// Length-limited canonical Huffman codes, as LZX trees use them: codes are
// assigned by length, then symbol, and written most significant bit first.
#ifndef TOOLS_CABPACK_HUFFMAN_H_
#define TOOLS_CABPACK_HUFFMAN_H_

#include <stdint.h>

#include <vector>

namespace cabpack {

// Code lengths (0 for unused symbols) of a complete code over the symbols
// with non-zero frequency, none longer than maxLength. With fewer than two
// used symbols, symbols 0 and 1 (or the used one and another) get length 1,
// so that the code stays complete; with none, every length is 0.
std::vector<uint8_t> HuffmanLengths(const std::vector<uint32_t>& freqs, int maxLength);

// Canonical codes for the lengths.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths);

}  // namespace cabpack

#endif  // TOOLS_CABPACK_HUFFMAN_H_
