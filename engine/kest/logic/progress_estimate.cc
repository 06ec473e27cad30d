#include "engine/kest/logic/progress_estimate.h"

namespace kest {
namespace {
constexpr uint32_t kCountInflated = 1u << 16;
constexpr uint32_t kFollowScript = 1u << 6;
constexpr int64_t kScaleLimit = 2000000;
}  // namespace

ProgressEstimate EstimateProgress(const ProgressInputs& in) {
  int64_t total = in.progressMaximum;
  int64_t pos;
  if (in.headerFlags & kCountInflated) {
    pos = in.progressBytes;
  } else if (in.headerFlags & kFollowScript) {
    pos = in.scriptPosition;
    total = in.recordsLength;
  } else {
    pos = int64_t(in.progressBytes) + in.readOffset - int64_t(in.entryBase);
  }
  while (pos > kScaleLimit) {
    pos /= 10;
    total /= 10;
  }
  if (total <= 0) total = 1;
  if (pos < 0) pos = 0;
  ProgressEstimate e;
  e.position = uint32_t(pos);
  e.total = uint32_t(total);
  uint64_t percent = uint64_t(pos) * 100 / uint64_t(total);
  uint64_t rest = uint64_t(pos) - percent * uint64_t(total) / 100;
  // Half a percent or more rounds up. Compared as rest * 200 >= total so that
  // a total below 200 does not turn no work at all into one percent.
  if (percent < 100 && rest * 200 >= uint64_t(total)) ++percent;
  // A maximum smaller than the real work is not corrected; the figure stops
  // at a full bar.
  e.percent = percent > 100 ? 100 : uint32_t(percent);
  return e;
}

int32_t BarFill(int32_t width, const ProgressEstimate& e) {
  if (width <= 0) return 0;
  uint64_t fill = uint64_t(width) * e.position / e.total;
  return fill > uint64_t(width) ? width : int32_t(fill);
}

void FormatTrayTip(const char* title, uint32_t percent, contract::BoundedString<64>* out) {
  out->Clear();
  out->AppendN(title ? title : "", 255);
  if (percent != 0) {
    out->Append(" - ");
    out->AppendUnsigned(percent);
    out->AppendChar('%');
  }
}

int32_t FileThousandths(uint32_t fileSize, int32_t startBytes, int32_t currentBytes) {
  if (fileSize == 0) return 0;
  int64_t done = int64_t(currentBytes) - startBytes;
  if (done < 0) done = 0;
  if (done > 2000000) return int32_t((done / 10) * 1000 / fileSize * 10);
  return int32_t(done * 1000 / fileSize);
}

}  // namespace kest
