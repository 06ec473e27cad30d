#include "crc32.h"

namespace {

uint32_t g_table[256];
bool g_tableBuilt = false;
uint32_t g_register = 0xFFFFFFFFu;

}  // namespace

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    g_table[i] = c;
  }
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
  for (uint32_t i = 0; i < length; ++i) r = (r >> 8) ^ g_table[(r ^ p[i]) & 0xFF];
  g_register = r;
  return ~r;
}
