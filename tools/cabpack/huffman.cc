/*
 * Computes Huffman code lengths under a limit and numbers the codes canonically. HuffmanLengths
 * has Depths build an ordinary tree and, while that is too deep, flattens the frequencies and
 * builds again. CanonicalCodes needs only the resulting lengths, so a decoder can rebuild the same
 * codes from them.
 */
#include "tools/cabpack/huffman.h"

#include <algorithm>
#include <queue>

namespace cabpack {

namespace {

// Depths of the leaves of an ordinary Huffman tree.
std::vector<uint8_t> Depths(const std::vector<uint32_t>& freqs) {
  // Weights are 64-bit because sums of 32-bit counts can exceed 32 bits. A leaf has left = -1.
  struct Node {
    uint64_t weight;
    int left, right;
  };
  std::vector<Node> nodes;
  using Item = std::pair<uint64_t, int>;
  // Smallest weight first, and on equal weights the older node, which makes the result repeatable
  // and favours shallow trees.
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  for (size_t s = 0; s < freqs.size(); ++s) {
    if (!freqs[s]) continue;
    nodes.push_back({freqs[s], -1, static_cast<int>(s)});
    heap.push({freqs[s], static_cast<int>(nodes.size() - 1)});
  }
  while (heap.size() > 1) {
    Item a = heap.top();
    heap.pop();
    Item b = heap.top();
    heap.pop();
    nodes.push_back({a.first + b.first, a.second, b.second});
    heap.push({a.first + b.first, static_cast<int>(nodes.size() - 1)});
  }
  std::vector<uint8_t> depth(freqs.size(), 0);
  if (nodes.empty()) return depth;
  // Walk from the root; leaves carry their symbol in `right`.
  std::vector<std::pair<int, int>> stack = {{heap.top().second, 0}};
  while (!stack.empty()) {
    auto [n, d] = stack.back();
    stack.pop_back();
    if (nodes[n].left < 0) {
      depth[nodes[n].right] = static_cast<uint8_t>(std::min(d, 255));
      continue;
    }
    stack.push_back({nodes[n].left, d + 1});
    stack.push_back({nodes[n].right, d + 1});
  }
  return depth;
}

}  // namespace

std::vector<uint8_t> HuffmanLengths(const std::vector<uint32_t>& freqs, int maxLength) {
  std::vector<uint32_t> f = freqs;
  size_t used = std::count_if(f.begin(), f.end(), [](uint32_t x) { return x != 0; });
  std::vector<uint8_t> lengths(f.size(), 0);
  if (used == 0) return lengths;
  // A lone leaf would get depth 0, a code without bits, so a partner is added: symbol 5 alone is
  // paired with symbol 0. The alphabet must have at least two symbols.
  if (used == 1) {
    size_t s = std::find_if(f.begin(), f.end(), [](uint32_t x) { return x != 0; }) - f.begin();
    lengths[s] = 1;
    lengths[s == 0 ? 1 : 0] = 1;
    return lengths;
  }
  // Repeated halving ends with all used weights at 1 and a balanced tree, so the loop ends only if
  // 2^maxLength is at least the number of used symbols. With limit 2, weights 1 1 2 4 become 1 1 1
  // 3 and then 1 1 1 1, which gives four codes of two bits.
  for (;;) {
    lengths = Depths(f);
    if (*std::max_element(lengths.begin(), lengths.end()) <= maxLength) return lengths;
    // Flatter frequencies give a shallower tree; every used symbol stays used.
    for (uint32_t& x : f)
      if (x) x = (x >> 1) | 1;
  }
}

std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::vector<uint32_t> codes(lengths.size(), 0);
  uint32_t code = 0;
  // Lengths 2 1 3 3 give the codes 10, 0, 110 and 111: the shift after each length makes room for
  // one more bit.
  for (int len = 1; len <= 32; ++len) {
    for (size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] == len) codes[s] = code++;
    code <<= 1;
  }
  return codes;
}

}  // namespace cabpack
