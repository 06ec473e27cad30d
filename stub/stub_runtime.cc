// What the compiler and zlib's inflate expect from a C runtime, which the
// stub does without. Only raw inflate is linked: the zlib and gzip
// wrappers' checksums are never asked for.
#include <stddef.h>
#include <stdint.h>

extern "C" {

// Words at a time when both ends are aligned: the decompressor copies its
// 32 KB blocks through here.
typedef uint32_t __attribute__((may_alias)) Word;

void* memcpy(void* d, const void* s, size_t n) {
  uint8_t* dp = static_cast<uint8_t*>(d);
  const uint8_t* sp = static_cast<const uint8_t*>(s);
  if (((reinterpret_cast<uintptr_t>(dp) | reinterpret_cast<uintptr_t>(sp)) & 3) == 0) {
    for (; n >= 4; n -= 4, dp += 4, sp += 4)
      *reinterpret_cast<Word*>(dp) = *reinterpret_cast<const Word*>(sp);
  }
  while (n--) *dp++ = *sp++;
  return d;
}

void* memset(void* d, int c, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(d);
  while (n--) *p++ = static_cast<uint8_t>(c);
  return d;
}

// The decompressor hands zlib its own allocator; these are never called.
void* zcalloc(void*, unsigned, unsigned) { return nullptr; }
void zcfree(void*, void*) {}

unsigned long adler32(unsigned long adler, const unsigned char*, unsigned) { return adler; }
unsigned long crc32(unsigned long crc, const unsigned char*, unsigned) { return crc; }

}  // extern "C"
