/*
 * Turns a Display Graphic record's flags and fields into sizes, positions, progress thresholds and
 * slide frames with integer arithmetic alone and no stored state. The display size comes first,
 * because centring and far-edge alignment subtract it from the window's size. A slide takes its
 * steps, start and strip once, then alternates SlideFrame and SlideNext until the position equals
 * the target. The same Steps value has to go to all of them, or the start no longer lies a whole
 * number of steps from the target.
 */
#include "engine/kest/graphics/graphics_geometry.h"

namespace kest {
namespace graphics {
namespace {

// Rounds up: 77 pixels at 12 a step are (77 + 11) / 12 = 7 steps. A distance of 0 or less gives 0,
// and the step test keeps the division from a zero divisor.
int32_t CeilSteps(int64_t distance, int32_t step) {
  if (distance <= 0 || step <= 0) return 0;
  return int32_t((distance + step - 1) / step);
}

// Takes 64 bits and narrows after the comparisons, so the cast cannot cut off a large value.
int32_t Clamp(int64_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : int32_t(v);
}

// Clamping the edges one by one collapses a rectangle outside the window: left 700 and right 740
// both become 640 on a 640-wide window.
Rect Clip(Rect r, int32_t W, int32_t H) {
  return {Clamp(r.left, 0, W), Clamp(r.top, 0, H), Clamp(r.right, 0, W), Clamp(r.bottom, 0, H)};
}

}  // namespace

Effect EffectOf(uint16_t flags) {
  int e = (flags & kEffectMask) >> 7;
  return e >= 1 && e <= 5 ? Effect(e) : kNoEffect;
}

int RemovalCount(uint16_t flags) {
  if (flags & kRemoveAll) return kSlotCount;
  return ((flags & kRemoveOne) ? 1 : 0) + ((flags & kRemoveTwo) ? 2 : 0) +
         ((flags & kRemoveFour) ? 4 : 0) + ((flags & kRemoveEight) ? 8 : 0);
}

Size DisplaySize(int32_t width, int32_t height, bool scale, int32_t W, int32_t H) {
  if (!scale) return {width, height};
  // On 1024 x 600, fx is 16000 and fy 12500; the smaller wins, and a 100 x 50 picture becomes 125
  // x 62, the fraction dropped.
  int64_t fx = int64_t(W) * 10000 / 640, fy = int64_t(H) * 10000 / 480;
  int64_t f = fx < fy ? fx : fy;
  return {int32_t(int64_t(width) * f / 10000), int32_t(int64_t(height) * f / 10000)};
}

Point PlacePicture(uint16_t flags, uint16_t xField, uint16_t yField, int32_t W, int32_t H,
                   Size shown) {
  // Centring wins over the far edge, which wins over the coordinate. A picture larger than the
  // window gets a negative position from the first two.
  Point p;
  if (flags & kCentreX)
    p.x = (W - shown.width) / 2;
  else if (xField & kFarEdge)
    p.x = W - shown.width;
  else
    p.x = int32_t(int64_t(xField & kCoordinateMask) * W / 640);
  if (flags & kCentreY)
    p.y = (H - shown.height) / 2;
  else if (yField & kFarEdge)
    p.y = H - shown.height;
  else
    p.y = int32_t(int64_t(yField & kCoordinateMask) * H / 480);
  return p;
}

uint8_t QueueThreshold(uint32_t percent, int slot) {
  if (percent > 100) percent = 100;
  // The queue fills from slot 31 down, so 33 - slot is the queue length plus one, the same divisor
  // NextThreshold uses.
  int divisor = 33 - slot;
  if (divisor < 1) divisor = 1;
  return uint8_t(percent + (100 - percent) / uint32_t(divisor));
}

uint8_t NextThreshold(uint32_t percent, int queued) {
  if (queued <= 0) return kNoThreshold;
  if (percent > 100) percent = 100;
  return uint8_t(percent + (100 - percent) / uint32_t(1 + queued));
}

Steps SlideSteps(int bitsPerPixel) {
  if (bitsPerPixel < 1) bitsPerPixel = 1;
  int32_t bytes = (bitsPerPixel + 7) / 8 + 1;
  return {bytes * 8, bytes * 6};
}

Point SlideStart(Effect effect, Point target, Size shown, int32_t W, int32_t H, Steps s) {
  Point p = target;
  switch (effect) {
    case kSlideTop:
      // With target y 37, height 40 and step 12 the picture starts 84 higher, at -47, its lower
      // edge at -7.
      p.y -= CeilSteps(int64_t(target.y) + shown.height, s.vertical) * s.vertical;
      break;
    case kSlideBottom:
      p.y += CeilSteps(int64_t(H) - target.y, s.vertical) * s.vertical;
      break;
    case kSlideLeft:
      p.x -= CeilSteps(int64_t(target.x) + shown.width, s.horizontal) * s.horizontal;
      break;
    case kSlideRight:
      p.x += CeilSteps(int64_t(W) - target.x, s.horizontal) * s.horizontal;
      break;
    default:
      break;
  }
  return p;
}

Point SlideNext(Effect effect, Point at, Point target, Steps s) {
  switch (effect) {
    case kSlideTop: at.y = at.y + s.vertical < target.y ? at.y + s.vertical : target.y; break;
    case kSlideBottom: at.y = at.y - s.vertical > target.y ? at.y - s.vertical : target.y; break;
    case kSlideLeft: at.x = at.x + s.horizontal < target.x ? at.x + s.horizontal : target.x; break;
    case kSlideRight: at.x = at.x - s.horizontal > target.x ? at.x - s.horizontal : target.x; break;
    // Without a slide effect the target is reached at once, so a loop that waits for it ends.
    default: at = target; break;
  }
  return at;
}

Rect SlideStrip(Effect effect, Point t, Size shown, int32_t W, int32_t H) {
  Rect r = {t.x, t.y, t.x + shown.width, t.y + shown.height};
  switch (effect) {
    case kSlideTop: r.top = 0; break;
    case kSlideBottom: r.bottom = H; break;
    case kSlideLeft: r.left = 0; break;
    case kSlideRight: r.right = W; break;
    default: break;
  }
  return Clip(r, W, H);
}

Rect SlideFrame(Effect effect, Point at, Size shown, Steps s, Rect strip) {
  Rect r = {at.x, at.y, at.x + shown.width, at.y + shown.height};
  switch (effect) {
    // The trailing side lies towards the edge the picture came from; the margin there takes in the
    // ground it has just left.
    case kSlideTop: r.top -= 2 * s.vertical; break;
    case kSlideBottom: r.bottom += 2 * s.vertical; break;
    case kSlideLeft: r.left -= 2 * s.horizontal; break;
    case kSlideRight: r.right += 2 * s.horizontal; break;
    default: break;
  }
  // A frame wholly outside the strip comes out empty, at its edge.
  r.left = Clamp(r.left, strip.left, strip.right);
  // The lower bound is the left edge already clamped, so the width cannot become negative.
  r.right = Clamp(r.right, r.left, strip.right);
  r.top = Clamp(r.top, strip.top, strip.bottom);
  r.bottom = Clamp(r.bottom, r.top, strip.bottom);
  return r;
}

Rect InvalidationRect(uint16_t flags, bool showing, Point at, Size shown, int32_t W, int32_t H) {
  if (flags & kTile) return {0, 0, W, H};
  Rect r = {at.x, at.y, at.x + shown.width, at.y + shown.height};
  // A slot being hidden needs its own rectangle alone, since no slide runs. Unlike SlideStrip, the
  // result is not clipped to the window.
  if (showing) {
    switch (EffectOf(flags)) {
      case kSlideTop: r.top = 0; break;
      case kSlideBottom: r.bottom = H; break;
      case kSlideLeft: r.left = 0; break;
      case kSlideRight: r.right = W; break;
      default: break;
    }
  }
  return r;
}

}  // namespace graphics
}  // namespace kest
