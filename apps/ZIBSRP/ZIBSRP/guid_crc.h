// GUIDCRC: the check value with which the report server tells that a report
// comes from this reporter and that its GUID and TIME_T were not altered.
//
// Input: the identifier with its braces followed by TIME_T in lower-case
// hexadecimal ("%s%x"). Two 32-bit accumulators start at 0; character i goes
// to accumulator i % 2 as Mix(c, k_i), where
//   Mix(c, k) = h ^ (h >> 16) after h = (c + 1) ^ k,  h ^= h >> 16,
//               h *= 0x85EBCA6B, h ^= h >> 13, h *= 0xC2B2AE35
//   k_0 = key.start,  k_(i+1) = k_i * 33 + key.step   (all mod 2^32)
// The value is each accumulator as eight hexadecimal digits, lowest four
// bits first ('0'-'9', 'A'-'F'): 16 characters.
//
// The key is a setting: value "GUIDCRCKey" (REG_SZ, "SSSSSSSS:TTTTTTTT",
// start and step in hexadecimal) under the user's DefaultPrefs key
// (Software\Quillford\Zib\DefaultPrefs); without it the built-in default
// below is used. The report
// server must use the same key (the test server's default is the same).
#ifndef ZIBSRP_GUID_CRC_H_
#define ZIBSRP_GUID_CRC_H_

#include <stdint.h>

namespace zibsrp {

struct GuidCrcKey {
  uint32_t start;
  uint32_t step;
};

constexpr GuidCrcKey kDefaultGuidCrcKey = {0x51A7E5C3u, 0x2F6B3C1Du};

// "SSSSSSSS:TTTTTTTT" (one to eight hexadecimal digits each, either case).
bool ParseGuidCrcKey(const char* text, GuidCrcKey* key);

// Writes the 16 characters and a NUL into out.
void ComputeGuidCrc(const char* guidWithBraces, uint32_t timeT, const GuidCrcKey& key,
                    char out[17]);

}  // namespace zibsrp

#endif  // ZIBSRP_GUID_CRC_H_
