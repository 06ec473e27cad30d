// The CRC-32 of the earlier decompressor beside it (inflate_core.cc), kept
// only so that the benchmark can print its figures beside today's in one run.
// Built with its exported names renamed (see stub/CMakeLists.txt).
#include "crc32.h"

namespace {

// Sixteen tables for sixteen bytes a step: g_table[k][b] is the register
// change of byte b followed by k zero bytes. Built at start-up into uninitialised
// memory, so they cost the stub file nothing.
uint32_t g_table[16][256];
bool g_tableBuilt = false;
uint32_t g_register = 0xFFFFFFFFu;

inline uint32_t Load32(const uint8_t* p) {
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
  g_tableBuilt = true;
}

extern "C" uint32_t QM_STDCALL Crc32(const void* buffer, uint32_t length) {
  if (!buffer) {
    g_register = 0xFFFFFFFFu;
    return 0;
  }
  if (!g_tableBuilt) BuildCrcTable();
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t r = g_register;
  for (; length >= 16; length -= 16, p += 16) {
    uint32_t a = Load32(p) ^ r;
    uint32_t b = Load32(p + 4);
    uint32_t c = Load32(p + 8);
    uint32_t d = Load32(p + 12);
    r = g_table[15][a & 0xFF] ^ g_table[14][(a >> 8) & 0xFF] ^ g_table[13][(a >> 16) & 0xFF] ^
        g_table[12][a >> 24] ^ g_table[11][b & 0xFF] ^ g_table[10][(b >> 8) & 0xFF] ^
        g_table[9][(b >> 16) & 0xFF] ^ g_table[8][b >> 24] ^ g_table[7][c & 0xFF] ^
        g_table[6][(c >> 8) & 0xFF] ^ g_table[5][(c >> 16) & 0xFF] ^ g_table[4][c >> 24] ^
        g_table[3][d & 0xFF] ^ g_table[2][(d >> 8) & 0xFF] ^ g_table[1][(d >> 16) & 0xFF] ^
        g_table[0][d >> 24];
  }
  for (; length; --length) r = (r >> 8) ^ g_table[0][(r ^ *p++) & 0xFF];
  g_register = r;
  return ~r;
}
