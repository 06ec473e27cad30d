// Raw DEFLATE (window bits -15, no header) as the package builder writes
// entries, for the stub's tests and benchmark; empty when zlib refuses.
#ifndef STUB_TESTS_RAW_DEFLATE_H_
#define STUB_TESTS_RAW_DEFLATE_H_

#include <stdint.h>
#include <zlib.h>

#include <vector>

inline std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& data, int level = 9,
                                       int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return {};
  std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())) + 16);
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) out.clear();
  return out;
}

#endif  // STUB_TESTS_RAW_DEFLATE_H_
