/*
 * Checks the picture geometry with plain numbers, without a window. Tables pair flags, fields and
 * window sizes with the results worked out by hand, and the slide test runs whole slides from
 * SlideStart to the target. The 640 x 480 window used in many cases makes record coordinates equal
 * pixels, so other window sizes stand out as tests of the scaling.
 */
#include "engine/kest/graphics/graphics_geometry.h"

#include <gtest/gtest.h>

namespace kest {
namespace graphics {
namespace {

TEST(GraphicsGeometry, RemovalCountAndEffects) {
  struct Case { uint16_t flags; int removed; Effect effect; };
  // The count bits add up, 1 + 2 + 4 + 8 = 15, while kRemoveAll gives 32 by itself. Effect numbers
  // 6 and 7 fit the three bits but have no effect assigned.
  const Case cases[] = {
      {0, 0, kNoEffect},
      {kRemoveAll, 32, kNoEffect},
      {kRemoveOne | kRemoveTwo, 3, kNoEffect},
      {kRemoveEight | kRemoveFour | kRemoveTwo | kRemoveOne, 15, kNoEffect},
      {1 << 7, 0, kDissolve},
      {2 << 7, 0, kSlideTop},
      {5 << 7, 0, kSlideRight},
      {6 << 7, 0, kNoEffect},
      {7 << 7, 0, kNoEffect},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RemovalCount(c.flags), c.removed) << "flags " << c.flags;
    EXPECT_EQ(EffectOf(c.flags), c.effect) << "flags " << c.flags;
  }
  EXPECT_TRUE(HidesGradient(kTile));
  EXPECT_FALSE(HidesGradient(kTile | kTransparent));
  EXPECT_FALSE(HidesGradient(kScale));
}

TEST(GraphicsGeometry, Placement) {
  struct Case {
    uint16_t flags, x, y;
    int32_t W, H, width, height;
    bool scale;
    int32_t dw, dh, px, py;
  };
  // Expected values can be followed by hand: far edge, 640 - 100 = 540; centred, (480 - 50) / 2 =
  // 215; scaled by 2 and centred, (1280 - 200) / 2 = 540, with the x field ignored.
  const Case cases[] = {
      {0, 320, 240, 640, 480, 10, 10, false, 10, 10, 320, 240},
      {0, 320, 240, 1280, 960, 10, 10, false, 10, 10, 640, 480},
      {0, kFarEdge, kFarEdge, 640, 480, 100, 50, false, 100, 50, 540, 430},
      {kCentreX | kCentreY, 0, 0, 640, 480, 100, 50, false, 100, 50, 270, 215},
      // The scale factor is min(W/640, H/480): 1280 x 720 gives 1.5.
      {kScale, 0, 0, 1280, 720, 100, 50, true, 150, 75, 0, 0},
      {kScale | kCentreX, kSequenceBit | 10, 0, 1280, 960, 100, 50, true, 200, 100, 540, 0},
      // The sequence bit is not part of the coordinate.
      {0, kSequenceBit | 64, 48, 640, 480, 1, 1, false, 1, 1, 64, 48},
      // A very large window cannot overflow the arithmetic.
      {kScale, 320, 240, 2000000000, 2000000000, 640, 480, true, 2000000000, 1500000000,
       1000000000, 1000000000},
  };
  for (const Case& c : cases) {
    // The scaled size goes on to PlacePicture, so an error in it would shift the centred and
    // far-edge cases as well.
    Size s = DisplaySize(c.width, c.height, c.scale, c.W, c.H);
    EXPECT_EQ(s.width, c.dw) << c.W << "x" << c.H;
    EXPECT_EQ(s.height, c.dh) << c.W << "x" << c.H;
    Point p = PlacePicture(c.flags, c.x, c.y, c.W, c.H, s);
    EXPECT_EQ(p.x, c.px) << "x field " << c.x << " on " << c.W;
    EXPECT_EQ(p.y, c.py) << "y field " << c.y << " on " << c.H;
  }
}

TEST(GraphicsGeometry, SequenceThresholds) {
  // Three sequence pictures at 10 percent: the second waits in slot 31,
  // the third in slot 30; each queueing recomputes the threshold.
  EXPECT_EQ(QueueThreshold(10, 31), 55);
  // Slot 30 divides the remaining 90 by 33 - 30 = 3, which gives 10 + 30 = 40.
  EXPECT_EQ(QueueThreshold(10, 30), 40);
  // One picture still waits, so the remaining 60 is halved: 40 + 30 = 70.
  EXPECT_EQ(NextThreshold(40, 1), 70);
  EXPECT_EQ(NextThreshold(70, 0), kNoThreshold);
  EXPECT_EQ(QueueThreshold(100, 31), 100);
  EXPECT_EQ(QueueThreshold(250, 31), 100);  // a percentage above 100 is kept at 100
  // 100 / 32 is cut to 3; the thresholds are whole percentages.
  EXPECT_EQ(NextThreshold(0, 31), 3);
}

TEST(GraphicsGeometry, SlideSteps) {
  struct Case { int bpp, h, v; };
  // Depths 1 and 8 both round up to one byte and share their steps; 32 bits give (4 + 1) x 8 = 40
  // and (4 + 1) x 6 = 30.
  const Case cases[] = {{1, 16, 12}, {8, 16, 12}, {16, 24, 18}, {24, 32, 24}, {32, 40, 30}};
  for (const Case& c : cases) {
    Steps s = SlideSteps(c.bpp);
    EXPECT_EQ(s.horizontal, c.h) << c.bpp;
    EXPECT_EQ(s.vertical, c.v) << c.bpp;
  }
}

// Every slide starts outside the window and lands exactly on its target.
TEST(GraphicsGeometry, SlidesEndOnTarget) {
  const int32_t W = 640, H = 480;
  // Includes positions that are no multiple of a step and one where a 40 x 40 picture reaches past
  // the lower edge.
  const Point targets[] = {{0, 0}, {100, 37}, {600, 470}, {13, 201}};
  const Size sizes[] = {{40, 40}, {640, 480}, {7, 300}};
  for (int bpp : {8, 32}) {
    Steps st = SlideSteps(bpp);
    for (Effect e : {kSlideTop, kSlideBottom, kSlideLeft, kSlideRight}) {
      for (Point t : targets) {
        for (Size sz : sizes) {
          Point at = SlideStart(e, t, sz, W, H, st);
          // One of the four conditions is enough, as a slide leaves the window by a single side.
          bool outside = at.y + sz.height <= 0 || at.y >= H || at.x + sz.width <= 0 || at.x >= W;
          EXPECT_TRUE(outside) << "effect " << e << " target " << t.x << "," << t.y;
          Rect strip = SlideStrip(e, t, sz, W, H);
          int frames = 0;
          // The limit of 1000 frames makes a slide that misses its target fail instead of running
          // for ever.
          while (!(at.x == t.x && at.y == t.y) && frames < 1000) {
            // Early frames can be empty, with the picture still outside; their edges must lie
            // within the strip even then.
            Rect f = SlideFrame(e, at, sz, st, strip);
            EXPECT_GE(f.left, strip.left);
            EXPECT_LE(f.right, strip.right);
            EXPECT_GE(f.top, strip.top);
            EXPECT_LE(f.bottom, strip.bottom);
            Point next = SlideNext(e, at, t, st);
            // A slide changes one coordinate, so the sum is the signed distance moved.
            int moved = (next.x - at.x) + (next.y - at.y);
            // The last step has to be a full one too. This shows that SlideStart chose a whole
            // number of steps and that SlideNext did not need to shorten one.
            EXPECT_EQ(moved < 0 ? -moved : moved,
                      (e == kSlideTop || e == kSlideBottom) ? st.vertical : st.horizontal);
            at = next;
            ++frames;
          }
          EXPECT_LT(frames, 1000) << "effect " << e;
        }
      }
    }
  }
}

TEST(GraphicsGeometry, Invalidation) {
  struct Case { uint16_t flags; bool show; Rect r; };
  // The picture lies at 100,50 and measures 40 x 30, so its plain rectangle ends at 140,80. A
  // shown slide stretches one side to the window's edge; the same slide hidden does not, and a
  // tile takes the whole window.
  const Case cases[] = {
      {0, true, {100, 50, 140, 80}},
      {2 << 7, true, {100, 0, 140, 80}},
      {3 << 7, true, {100, 50, 140, 480}},
      {4 << 7, true, {0, 50, 140, 80}},
      {5 << 7, true, {100, 50, 640, 80}},
      {5 << 7, false, {100, 50, 140, 80}},
      {kTile, false, {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    Rect r = InvalidationRect(c.flags, c.show, {100, 50}, {40, 30}, 640, 480);
    EXPECT_EQ(r.left, c.r.left) << c.flags;
    EXPECT_EQ(r.top, c.r.top) << c.flags;
    EXPECT_EQ(r.right, c.r.right) << c.flags;
    EXPECT_EQ(r.bottom, c.r.bottom) << c.flags;
  }
}

}  // namespace
}  // namespace graphics
}  // namespace kest
