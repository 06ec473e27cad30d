/*
 * Reads the check key from its text form and computes the 16-character check value over identifier
 * and time. ParseGuidCrcKey fills a GuidCrcKey; ComputeGuidCrc takes one, joins its inputs into
 * one string and lets Mix blend each character with a running key value. Nothing is kept between
 * calls, so equal inputs give equal output.
 */
#include "apps/ZIBSRP/ZIBSRP/guid_crc.h"

#include "common/bounded_string.h"

namespace zibsrp {
namespace {

uint32_t Mix(unsigned char c, uint32_t k) {
  uint32_t h = (static_cast<uint32_t>(c) + 1u) ^ k;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  return h ^ (h >> 16);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 1 to 8 hex digits; returns the position behind them or null.
const char* ReadHex(const char* p, uint32_t* out) {
  uint32_t v = 0;
  int n = 0;
  for (int d; (d = HexValue(*p)) >= 0; ++p, ++n) {
    // A ninth digit is refused, since shifting it in would push the first one out of the 32 bits.
    if (n == 8) return nullptr;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  if (n == 0) return nullptr;
  *out = v;
  return p;
}

}  // namespace

bool ParseGuidCrcKey(const char* text, GuidCrcKey* key) {
  if (text == nullptr) return false;
  // Parsed into a local copy, so a malformed text leaves *key untouched.
  GuidCrcKey k;
  const char* p = ReadHex(text, &k.start);
  if (p == nullptr || *p != ':') return false;
  p = ReadHex(p + 1, &k.step);
  if (p == nullptr || *p != '\0') return false;
  *key = k;
  return true;
}

void ComputeGuidCrc(const char* guidWithBraces, uint32_t timeT, const GuidCrcKey& key,
                    char out[17]) {
  bounded::BoundedString<64> input;  // at most 49 + 8 characters
  input.Append(guidWithBraces);
  input.AppendHex(timeT);
  uint32_t acc[2] = {0, 0};
  uint32_t k = key.start;
  const char* s = input.c_str();
  for (uint32_t i = 0; i < input.length(); ++i) {
    acc[i & 1] += Mix(static_cast<unsigned char>(s[i]), k);
    k = k * 33u + key.step;
  }
  static const char kDigits[] = "0123456789ABCDEF";
  for (int a = 0; a < 2; ++a) {
    // Lowest four bits first: 0x1234ABCD is written as "DCBA4321".
    for (int d = 0; d < 8; ++d) out[a * 8 + d] = kDigits[(acc[a] >> (4 * d)) & 15];
  }
  out[16] = '\0';
}

}  // namespace zibsrp
