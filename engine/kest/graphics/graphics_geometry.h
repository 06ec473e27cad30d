// Where a picture of the background window goes and how it is revealed:
// the Display Graphic record's flags, placement in the 640 x 480 reference
// space, the progress-sequence thresholds and the slide steps. Portable:
// the Win32 side feeds in the window's size and the display depth.
#ifndef ENGINE_KEST_GRAPHICS_GRAPHICS_GEOMETRY_H_
#define ENGINE_KEST_GRAPHICS_GRAPHICS_GEOMETRY_H_

#include <stdint.h>

namespace kest {
namespace graphics {

// GraphicFlags of the Display Graphic record.
enum : uint16_t {
  kRemoveAll = 0x0001,
  kTransparent = 0x0002,
  kRemoveOne = 0x0004,
  kCentreX = 0x0008,
  kCentreY = 0x0010,
  kScale = 0x0020,
  kTile = 0x0040,
  kEffectMask = 0x0380,
  kMetafile = 0x0400,
  kRemoveTwo = 0x0800,
  kRemoveFour = 0x1000,
  kRemoveEight = 0x2000,
  kCloseProgress = 0x4000,
  kFromFile = 0x8000,
};

// Bits of the record's x and y fields.
enum : uint16_t {
  kCoordinateMask = 0x3FFF,
  kFarEdge = 0x4000,      // right- or bottom-aligned
  kSequenceBit = 0x8000,  // x only: the picture belongs to the progress sequence
};

constexpr int kSlotCount = 32;
constexpr uint8_t kNoThreshold = 255;

enum Effect { kNoEffect = 0, kDissolve = 1, kSlideTop = 2, kSlideBottom = 3, kSlideLeft = 4,
              kSlideRight = 5 };

// Effect bits 7-9; 0, 6 and 7 mean none.
Effect EffectOf(uint16_t flags);
inline bool IsSlide(Effect e) { return e >= kSlideTop && e <= kSlideRight; }

// Pictures a record removes before loading: 32 with kRemoveAll, else the
// sum of the four count bits (0 to 15).
int RemovalCount(uint16_t flags);

// A tiled picture that is not transparent covers the gradient.
inline bool HidesGradient(uint16_t flags) { return (flags & (kTile | kTransparent)) == kTile; }

struct Size {
  int32_t width, height;
};
struct Point {
  int32_t x, y;
};
struct Rect {
  int32_t left, top, right, bottom;
};

// Size drawn on a W x H window: scaled by min(W/640, H/480) in steps of
// 1/10000 with kScale, else the picture's own size. 64-bit arithmetic: a
// huge window cannot overflow the product.
Size DisplaySize(int32_t width, int32_t height, bool scale, int32_t W, int32_t H);

// Client position of a picture of display size `shown` for the record's x
// and y fields.
Point PlacePicture(uint16_t flags, uint16_t xField, uint16_t yField, int32_t W, int32_t H,
                   Size shown);

// Threshold after queueing a sequence picture in `slot` at percentage p:
// p + (100 - p) / (33 - slot).
uint8_t QueueThreshold(uint32_t percent, int slot);
// Threshold after a queued picture was revealed at p with `queued` still
// waiting: none when the queue is empty, else p + (100 - p) / (1 + queued).
uint8_t NextThreshold(uint32_t percent, int queued);

// Slide steps grow with the display depth: ((bpp + 7) / 8 + 1) x 8
// horizontally and x 6 vertically.
struct Steps {
  int32_t horizontal, vertical;
};
Steps SlideSteps(int bitsPerPixel);

// Start position of a slide toward `target`: moved out beyond the edge the
// picture comes from by a whole number of steps, so that stepping lands on
// the target exactly.
Point SlideStart(Effect effect, Point target, Size shown, int32_t W, int32_t H, Steps steps);

// The next frame position: one step from `at` toward `target`, never past it.
Point SlideNext(Effect effect, Point at, Point target, Steps steps);

// The window strip a slide crosses: from the edge the picture comes from to
// its far side at the target; clipped to the window.
Rect SlideStrip(Effect effect, Point target, Size shown, int32_t W, int32_t H);

// The rectangle one slide frame draws: the picture at `at` with two steps
// of margin on its trailing side, clipped to `strip`.
Rect SlideFrame(Effect effect, Point at, Size shown, Steps steps, Rect strip);

// What a slot invalidates: its picture rectangle; for a slide being shown,
// reaching to the edge it comes from; the whole window when tiled.
Rect InvalidationRect(uint16_t flags, bool showing, Point at, Size shown, int32_t W, int32_t H);

}  // namespace graphics
}  // namespace kest

#endif  // ENGINE_KEST_GRAPHICS_GRAPHICS_GEOMETRY_H_
