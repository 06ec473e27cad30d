/*
 * Turns an installation password into the salted, iterated SHA-256 text the script header carries,
 * and tests typed text against such a form. Both directions meet in Digest: MakePasswordForm
 * writes its result in hex behind the salt, while PasswordMatches decodes salt and digest from the
 * stored text, computes the digest again and compares. No call leaves state behind;
 * CheckInstallPassword reads g_header, so LoadScriptHeader must have run before it.
 */
#include "install_password.h"

#include <stdio.h>
#include <string.h>

#include "script_format.h"

namespace engine {
namespace {

// Part of the stored format: a form made with another count no longer matches.
constexpr int kRounds = 1000;

const uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds one 64-byte block into the running state h. The words are assembled big-endian byte by
// byte, so the host's byte order does not matter.
void Block(uint32_t h[8], const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = (uint32_t(p[4 * i]) << 24) | (uint32_t(p[4 * i + 1]) << 16) | (uint32_t(p[4 * i + 2]) << 8) |
           p[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += k;
}

void Hex(const uint8_t* b, int n, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < n; ++i) {
    out[2 * i] = kDigits[b[i] >> 4];
    out[2 * i + 1] = kDigits[b[i] & 15];
  }
  out[2 * n] = '\0';
}

// Reads 2 * n digits, lower case only, as Hex writes them. The even digit is stored alone and the
// odd one shifts it up: "3f" gives 3, then 0x3F. On failure out may be partly written.
bool Unhex(const char* s, int n, uint8_t* out) {
  for (int i = 0; i < 2 * n; ++i) {
    char c = s[i];
    int v = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
    if (v < 0) return false;
    out[i / 2] = static_cast<uint8_t>(i % 2 ? (out[i / 2] << 4) | v : v);
  }
  return true;
}

// The 16-byte digest of salt and the upper-cased password.
void Digest(const char* password, const uint8_t salt[8], uint8_t out[16]) {
  uint8_t buf[8 + 256];
  memcpy(buf, salt, 8);
  uint32_t n = 0;
  // At most 256 bytes enter the digest, which is the room buf has behind the salt.
  for (; password[n] && n < 256; ++n) {
    char c = password[n];
    // Folds a-z alone, so the result does not depend on the locale and bytes from 0x80 up pass
    // unchanged.
    buf[8 + n] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  uint8_t h[32];
  Sha256(buf, 8 + n, h);
  uint8_t round[40];
  for (int i = 0; i < kRounds; ++i) {
    memcpy(round, h, 32);
    memcpy(round + 32, salt, 8);
    Sha256(round, sizeof round, h);
  }
  memcpy(out, h, 16);
}

}  // namespace

void Sha256(const uint8_t* data, uint32_t size, uint8_t digest[32]) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint32_t i = 0;
  for (; size - i >= 64; i += 64) Block(h, data + i);
  uint8_t tail[128] = {0};
  uint32_t rest = size - i;
  memcpy(tail, data + i, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8 length bytes need 9 bytes behind the rest: 55 left over still fit one
  // block, 56 take two.
  uint32_t len = rest + 9 <= 64 ? 64 : 128;
  uint64_t bits = static_cast<uint64_t>(size) * 8;
  for (int k = 0; k < 8; ++k) tail[len - 1 - k] = static_cast<uint8_t>(bits >> (8 * k));
  Block(h, tail);
  if (len == 128) Block(h, tail + 64);
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 4; ++j) digest[4 * k + j] = static_cast<uint8_t>(h[k] >> (24 - 8 * j));
}

void MakePasswordForm(const char* password, const uint8_t salt[8], char* out) {
  if (!*password) {
    out[0] = '\0';
    return;
  }
  uint8_t d[16];
  Digest(password, salt, d);
  memcpy(out, "$1$", 3);
  Hex(salt, 8, out + 3);
  out[19] = '$';
  // Hex ends with a NUL at out[52], hence the 53 bytes asked of the caller.
  Hex(d, 16, out + 20);
}

bool PasswordMatches(const char* stored, const char* typed) {
  // The length test must come first: it makes the fixed offsets valid (3 + 16 + 1 + 32 = 52) and
  // turns away the empty form.
  if (strlen(stored) != kPasswordFormLength || memcmp(stored, "$1$", 3) != 0 || stored[19] != '$')
    return false;
  uint8_t salt[8], want[16], got[16];
  if (!Unhex(stored + 3, 8, salt) || !Unhex(stored + 20, 16, want)) return false;
  Digest(typed, salt, got);
  // Collects the differences of all 16 bytes, so the loop does the same work wherever they lie.
  uint8_t diff = 0;
  for (int i = 0; i < 16; ++i) diff |= static_cast<uint8_t>(got[i] ^ want[i]);
  return diff == 0;
}

bool CheckInstallPassword(const char* typed) {
  return PasswordMatches(g_header.installPassword, typed);
}

}  // namespace engine
