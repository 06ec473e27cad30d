// The background window's vertical gradient: 96 horizontal bands from the
// package header's start colour, changing by the given amounts across them.
#ifndef STUB_GRADIENT_H_
#define STUB_GRADIENT_H_

#include <stdint.h>

constexpr int kGradientBands = 96;

struct GradientBand {
  int32_t top;     // the previous band's bottom; -1 for band 0
  int32_t bottom;  // exclusive
  uint8_t red, green, blue;
};

// gradient: start red, green, blue, then the change of each across the
// bands. Channels are truncated toward zero and clamped to 0..255.
inline GradientBand ComputeGradientBand(const int16_t gradient[6], int band,
                                        int32_t clientHeight) {
  auto channel = [&](int k) -> uint8_t {
    int32_t v = gradient[k] + int32_t(gradient[k + 3]) * band / (kGradientBands - 1);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  };
  GradientBand b;
  b.top = band == 0 ? -1 : band * clientHeight / kGradientBands;
  b.bottom = (band + 1) * clientHeight / kGradientBands;
  b.red = channel(0);
  b.green = channel(1);
  b.blue = channel(2);
  return b;
}

#endif  // STUB_GRADIENT_H_
