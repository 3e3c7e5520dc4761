// The CPU side of the viewer's splatted point cloud: which pixels a point lights, which point or
// background pixel wins where they meet, and what is dropped. The matrix is the identity, so a
// vertex's x and y are its place in normalised device coordinates and z its depth there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ofCloudSplat.h"

namespace {

constexpr int kW = 40, kH = 30;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr int kViewport[4] = {0, 0, kW, kH};
constexpr uint32_t kBackground = 0xFF102030u;
const ofRgbaFloat kRed(1, 0, 0, 1), kBlue(0, 0, 1, 1);
constexpr uint32_t kRedWord = 0xFFFF0000u, kBlueWord = 0xFF0000FFu;

// The normalised device coordinates of window position (x, y), y up from the bottom row.
ofVector3 at(float x, float y, float z) { return ofVector3(x / kW * 2 - 1, y / kH * 2 - 1, z); }

struct Splat {
  std::vector<uint32_t> colour, depth;
  // Colour at window pixel (x, y), y up from the bottom row (the images store the top row first).
  uint32_t pixel(int x, int y) const { return colour[static_cast<std::size_t>((kH - 1 - y) * kW + x)]; }
  int count(uint32_t word) const {
    int n = 0;
    for (uint32_t c : colour) n += c == word;
    return n;
  }
};

Splat stampPoints(const std::vector<ofVector3>& points, const std::vector<ofRgbaFloat>& colours,
                  const std::vector<uint32_t>& backgroundDepth = {}) {
  Splat s;
  const std::vector<uint32_t> background(kW * kH, kBackground);
  ofCloudSplat::stamp(points, colours, kIdentity, kViewport, 4, kW, kH, background, backgroundDepth, s.colour, s.depth);
  return s;
}

TEST(CloudSplat, APointOnAPixelCornerLightsTheFourByFourSquareWithoutItsCorners) {
  // The point at window (20, 10): the pixels 18..21 across and 8..11 up.
  const Splat s = stampPoints({at(20, 10, 0)}, {kRed});
  std::string shape;
  for (int y = 11; y >= 8; --y) {
    for (int x = 18; x <= 21; ++x) shape += s.pixel(x, y) == kRedWord ? '#' : '.';
    shape += '\n';
  }
  EXPECT_EQ(shape, ".##.\n####\n####\n.##.\n");
  EXPECT_EQ(s.count(kRedWord), 12) << "nothing outside the square";
  EXPECT_EQ(s.count(kBackground), kW * kH - 12);
}

TEST(CloudSplat, APointAnywhereInsideItsPixelLightsElevenToFourteenPixelsInAFourByFourBox) {
  for (float fx : {0.0f, 0.1f, 0.25f, 0.5f, 0.73f, 0.99f}) {
    for (float fy : {0.0f, 0.3f, 0.5f, 0.88f}) {
      SCOPED_TRACE(std::to_string(fx) + ", " + std::to_string(fy));
      const Splat s = stampPoints({at(20 + fx, 12 + fy, 0)}, {kRed});
      int x0 = kW, x1 = -1, y0 = kH, y1 = -1;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          if (s.pixel(x, y) != kRedWord) continue;
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      }
      EXPECT_EQ(x1 - x0 + 1, 4);
      EXPECT_EQ(y1 - y0 + 1, 4);
      EXPECT_GE(s.count(kRedWord), 11);
      EXPECT_LE(s.count(kRedWord), 14);
    }
  }
}

TEST(CloudSplat, TheNearerPointWinsWhateverTheOrderAndTheFirstWinsATie) {
  const ofVector3 nearer = at(20, 15, -0.5f), farther = at(21.5f, 15, 0.5f);
  for (bool nearFirst : {true, false}) {
    SCOPED_TRACE(nearFirst);
    const Splat s =
        nearFirst ? stampPoints({nearer, farther}, {kRed, kBlue}) : stampPoints({farther, nearer}, {kBlue, kRed});
    EXPECT_EQ(s.pixel(19, 15), kRedWord) << "the overlap";
    EXPECT_EQ(s.pixel(22, 15), kBlueWord) << "the farther point's own edge";
  }
  const Splat tie = stampPoints({at(20, 15, 0), at(20, 15, 0)}, {kRed, kBlue});
  EXPECT_EQ(tie.count(kRedWord), 12);
  EXPECT_EQ(tie.count(kBlueWord), 0);
}

TEST(CloudSplat, TheBackgroundsNearerPixelsHideAPointAndItsFartherOnesDoNot) {
  // Background depth 0.5 (as a 32-bit depth word) in the left half, the far plane in the right.
  std::vector<uint32_t> depth(kW * kH, 0xFFFFFFFFu);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW / 2; ++x) depth[static_cast<std::size_t>(y * kW + x)] = 0x80000000u;
  }
  // A point across the boundary at depth 0.75 (z 0.5): behind the left half, before the right.
  const Splat behind = stampPoints({at(20, 15, 0.5f)}, {kRed}, depth);
  EXPECT_EQ(behind.pixel(19, 15), kBackground);
  EXPECT_EQ(behind.pixel(20, 15), kRedWord);
  // At depth 0.25 it is before both.
  const Splat before = stampPoints({at(20, 15, -0.5f)}, {kRed}, depth);
  EXPECT_EQ(before.pixel(19, 15), kRedWord);
  EXPECT_EQ(before.pixel(20, 15), kRedWord);
  EXPECT_EQ(before.depth[static_cast<std::size_t>((kH - 1 - 15) * kW + 19)], 0x40000000u) << "the point's depth kept";
}

TEST(CloudSplat, PointsOutsideTheViewVolumeOrWithoutAPlaceAreDroppedAndEdgesClipped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    ofVector3 point;
    int lit;
  };
  const Case cases[] = {
      {"beyond the far plane", at(20, 15, 1.01f), 0},
      {"before the near plane", at(20, 15, -1.01f), 0},
      {"centre left of the volume", at(-0.5f, 15, 0), 0},
      {"no position", ofVector3(nan, 0, 0), 0},
      {"on the window's corner: one quadrant, its corner unlit", at(0, 0, 0), 3},
      {"on the top right corner", at(kW, kH, 0), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Splat s = stampPoints({c.point}, {kRed});
    EXPECT_EQ(s.count(kRedWord), c.lit);
  }
  // Behind the eye: w below zero.
  Splat s;
  const float flip[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1};
  ofCloudSplat::stamp({ofVector3(0, 0, 0)}, {kRed}, flip, kViewport, 4, kW, kH, {}, {}, s.colour, s.depth);
  EXPECT_EQ(s.count(kRedWord), 0);
  EXPECT_EQ(s.count(0xFF000000u), kW * kH) << "no background given: black";
}

TEST(CloudSplat, OnlyTheDepthBitsOfAPackedDepthStencilWordAreWritten) {
  Splat s;
  ofCloudSplat::stamp({at(20, 15, 0.2f)}, {kRed}, kIdentity, kViewport, 4, kW, kH, {}, {}, s.colour, s.depth,
                      0xFFFFFF00u);
  const uint32_t d = s.depth[static_cast<std::size_t>((kH - 1 - 15) * kW + 20)];
  EXPECT_EQ(d & 0xFFu, 0u) << "stencil stays 0";
  EXPECT_NEAR(static_cast<double>(d) / 4294967295.0, 0.6, 1e-6);
  EXPECT_EQ(s.depth[0], 0xFFFFFF00u) << "the far plane, stencil 0";
}

}  // namespace
