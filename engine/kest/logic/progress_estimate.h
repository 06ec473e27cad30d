// How far the installation has come: the position and total behind the
// percentage bar, the tray tip of a silent run, and the figures fed to an
// external progress module.
#ifndef ENGINE_KEST_LOGIC_PROGRESS_ESTIMATE_H_
#define ENGINE_KEST_LOGIC_PROGRESS_ESTIMATE_H_

#include <stdint.h>

#include "engine/contract/bounded_string.h"

namespace kest {

struct ProgressInputs {
  uint32_t headerFlags = 0;      // bits 6 and 16 choose the source
  uint32_t progressMaximum = 0;  // script header, or KESTPROGMAXBAR
  int32_t progressBytes = 0;
  int32_t readOffset = 0;
  uint32_t entryBase = 0;
  uint32_t scriptPosition = 0;  // current record's offset from the first record
  uint32_t recordsLength = 0;
};

struct ProgressEstimate {
  uint32_t position = 0;
  uint32_t total = 1;    // never 0
  uint32_t percent = 0;  // 0..100, rounded to the nearest percent
};

ProgressEstimate EstimateProgress(const ProgressInputs& in);

// Pixels of a bar `width` wide that the estimate fills; never past the bar.
int32_t BarFill(int32_t width, const ProgressEstimate& e);

// The tray tip: `title` (up to 255 characters), then " - N%" unless the
// percentage is 0, cut to 63 characters.
void FormatTrayTip(const char* title, uint32_t percent, contract::BoundedString<64>* out);

// Thousandths of the current file done for the external progress module.
int32_t FileThousandths(uint32_t fileSize, int32_t startBytes, int32_t currentBytes);

// Fills a remaining-time template such as "Time Remaining %d [minute ^
// minutes] %d [second ^ seconds]": each %d takes the next number, and each
// bracket group takes its singular form when the number before it was 1.
// Unknown "%" sequences are copied. False when the text was cut.
template <uint32_t N>
bool FormatTimeRemaining(const char* pattern, int32_t minutes, int32_t seconds,
                         contract::BoundedString<N>* out);

}  // namespace kest

#include "engine/kest/logic/progress_estimate_inl.h"

#endif  // ENGINE_KEST_LOGIC_PROGRESS_ESTIMATE_H_
