// The points a PLY export takes from a frame, through a played-back recording's depth node: every
// pixel with a depth, rows top to bottom, at the very floats one conversion of all of them gives
// (the export converts a few thousand at a time), in the colour of the picture pixel it sees, for
// pictures of every size and kind. One storage object takes frame after frame, larger and smaller.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SensorTestEnv.h"
#include "ofPlyExport.h"
#include "ofPointCloud.h"
#include "ofxOpenNI.h"

namespace {

constexpr int kW = 640, kH = 480;

// A depth frame: a band of rows full of depths with scattered holes (several thousand points, so
// more than one conversion's worth), the picture's corners at the nearest and farthest depths a
// sample can hold, the last column and the last row; zero elsewhere.
ofPixels16 depthFrame(bool band) {
  ofPixels16 depth;
  depth.allocate(kW, kH, 1);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint16_t d = 0;
      if (band && y >= 100 && y < 140 && (x * 7 + y * 13) % 5 != 0)
        d = static_cast<uint16_t>((x * 31 + y * 17) % 9000 + 1);
      if (x == kW - 1) d = 2500;
      if (y == kH - 1) d = static_cast<uint16_t>(4000 + x);
      *depth.pixelAt(static_cast<std::size_t>(y) * kW + x) = d;
    }
  }
  *depth.pixelAt(0) = 65535;
  *depth.pixelAt(kW - 1) = 1;
  *depth.pixelAt(static_cast<std::size_t>(kH - 1) * kW) = 10000;
  *depth.pixelAt(static_cast<std::size_t>(kH) * kW - 1) = 65535;
  return depth;
}

uint8_t channelAt(int px, int py, int c) { return static_cast<uint8_t>(px * (c + 1) + py * (7 - c)); }

ofPixels picture(int w, int h, int channels) {
  ofPixels p;
  p.allocate(w, h, channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c)
        *p.pixelAt((static_cast<std::size_t>(y) * w + x) * channels + c) = channelAt(x, y, c);
  return p;
}

}  // namespace

TEST(CloudPoints, EveryPixelWithDepthAtTheFloatsOfOneConversionInItsPicturesColour) {
  ofxOpenNI sensor;
  ASSERT_TRUE(sensor.setup(sensortest::recording(1, false, false), "", false));
  const ofPixels16 band = depthFrame(true), edges = depthFrame(false);
  ofPixels16 empty;
  empty.allocate(kW, kH, 1);
  for (std::size_t i = 0; i < std::size_t(kW) * kH; ++i) *empty.pixelAt(i) = 0;
  struct Case {
    const char* name;
    const ofPixels16* depth;
    ofPixels color;
  };
  const Case cases[] = {
      {"RGB of the depth's size", &band, picture(640, 480, 3)},
      {"no depth at all", &empty, picture(640, 480, 3)},
      {"RGB at twice the size, rows to spare", &band, picture(1280, 1024, 3)},
      {"only the edges, RGB at half the size", &edges, picture(320, 240, 3)},
      {"RGB that ends above the last rows", &band, picture(640, 400, 3)},
      {"grey", &band, picture(640, 480, 1)},
      {"four channels", &edges, picture(640, 480, 4)},
      {"two channels", &band, picture(640, 480, 2)},
      {"no picture", &edges, ofPixels()},
  };
  ofCloudPoints out;  // one storage for every case: frames of more points and of fewer
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ofPixels16& depth = *c.depth;
    std::vector<ofVector3> projective;
    std::vector<uint8_t> rgb;
    const int channels = c.color.channelCount();
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint16_t d = *depth.pixelAt(static_cast<std::size_t>(y) * kW + x);
        if (d == 0) continue;
        projective.emplace_back(float(x), float(y), float(d));
        int px = 0, py = 0;
        const bool seen = c.color.isAllocated() && channels != 2 &&
                          ofPicturePixelOf(x, y, kW, c.color.getWidth(), c.color.getHeight(), &px, &py);
        for (int k = 0; k < 3; ++k) rgb.push_back(seen ? channelAt(px, py, channels == 1 ? 0 : k) : 255);
      }
    }
    std::vector<ofVector3> world(projective.size());
    if (!projective.empty()) sensor.projectiveToWorld(projective.data(), world.data(), projective.size());

    ofCollectCloudPoints(depth, c.color, sensor, out);
    ASSERT_EQ(out.size(), projective.size());
    ASSERT_EQ(out.rgb.size(), rgb.size());
    for (std::size_t i = 0; i < world.size(); ++i) {
      ASSERT_EQ(std::memcmp(&out.world[i], &world[i], sizeof(ofVector3)), 0)
          << "point " << i << " (" << projective[i].x << ", " << projective[i].y << ", " << projective[i].z << ")";
    }
    EXPECT_EQ(out.rgb, rgb);
    if (!world.empty()) {
      // The conversion was the recording's: the first point is the corner at 65535 mm, to the left.
      EXPECT_EQ(out.world[0].z, 65535.0f);
      EXPECT_LT(out.world[0].x, -30000.0f);
    }
  }
}
