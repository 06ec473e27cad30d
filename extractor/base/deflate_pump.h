// zlib compression of a stream's bytes into another stream.
#ifndef EXTRACTOR_BASE_DEFLATE_PUMP_H_
#define EXTRACTOR_BASE_DEFLATE_PUMP_H_

#include <stdint.h>

namespace pel {

class Stream;

// Compresses n bytes of `source` at level 9 into `target` (a zlib stream with
// header and checksum), in chunks of `chunk` bytes. A source that ends early
// ends the stream there. Returns the bytes taken from the source.
uint32_t DeflatePump(Stream& source, uint32_t n, Stream& target, uint32_t chunk);

}  // namespace pel

#endif  // EXTRACTOR_BASE_DEFLATE_PUMP_H_
