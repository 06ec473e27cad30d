#include "crc32.h"

namespace {

// Sixteen tables: g_table[k][b] is the register change of byte b followed by
// k zero bytes. Built at start-up into uninitialised memory, so they cost the
// stub file nothing.
uint32_t g_table[16][256];
uint32_t g_register = 0xFFFFFFFFu;

__attribute__((always_inline)) inline uint32_t Load32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    g_table[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int k = 1; k < 16; ++k)
      g_table[k][i] = (g_table[k - 1][i] >> 8) ^ g_table[0][g_table[k - 1][i] & 0xFF];
}

// Register change of one word (the register xored with four bytes) followed
// by twelve zero bytes.
__attribute__((always_inline)) inline uint32_t Word(uint32_t x) {
  return g_table[15][x & 0xFF] ^ g_table[14][(x >> 8) & 0xFF] ^ g_table[13][(x >> 16) & 0xFF] ^
         g_table[12][x >> 24];
}

extern "C" uint32_t QM_STDCALL Crc32(const void* buffer, uint32_t length) {
  if (!buffer) {
    g_register = 0xFFFFFFFFu;
    return 0;
  }
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t r = g_register;
  // Four independent registers, one per word of each 16 bytes, so that their
  // table look-ups overlap: each word moves its register on past the other
  // three words. The other three join the first at their words of the last
  // 16 bytes, which go a byte at a time with the tail; r0 to r3 hold what
  // joins at the next word starts.
  uint32_t r0 = 0, r1 = 0, r2 = 0, r3 = 0;
  for (; length >= 32; length -= 16, p += 16) {
    r = Word(r ^ Load32(p));
    r1 = Word(r1 ^ Load32(p + 4));
    r2 = Word(r2 ^ Load32(p + 8));
    r3 = Word(r3 ^ Load32(p + 12));
  }
  for (uint32_t i = 0; i < length; ++i) {
    if ((i & 3) == 0) {
      r ^= r0;
      r0 = r1;
      r1 = r2;
      r2 = r3;
      r3 = 0;
    }
    r = (r >> 8) ^ g_table[0][(r ^ p[i]) & 0xFF];
  }
  g_register = r;
  return ~r;
}
