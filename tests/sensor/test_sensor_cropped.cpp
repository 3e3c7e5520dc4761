// Cropped frames: recordings whose depth, colour or infrared frames cover only a window of the
// 640 x 480 output mode, played through the sensor. Depth lands at its window's place in a full
// frame with nothing around it; colour and infrared pictures are the window itself; a depth crop
// that does not fit the frame is skipped, never written past.
#include <XnOpenNI.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MockRecording.h"
#include "SceneChecks.h"
#include "SensorTestEnv.h"
#include "TestLogChannel.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecording.h"

namespace {

struct Window {
  int x, y, w, h;
};

// Where a window sits and how big it is: corners, edges and the middle of the frame.
const Window kWindows[] = {
    {0, 0, 160, 120},      // top-left corner
    {100, 50, 200, 100},   // inside, odd offsets from the corner
    {480, 360, 160, 120},  // bottom-right corner: the window ends on the frame's last pixel
    {33, 7, 1, 300},       // one column wide
    {0, 479, 640, 1},      // the last row, full width
};

std::string name(const Window& w) {
  return std::to_string(w.w) + "x" + std::to_string(w.h) + " at (" + std::to_string(w.x) + ", " + std::to_string(w.y) +
         ")";
}

std::string makeRecording(const std::vector<mockrec::Stream>& streams) {
  const std::string path = sensortest::freshPath("cropped") + ".oni";
  std::string error;
  EXPECT_TRUE(mockrec::write(path, streams, 3, &error)) << error;
  return path;
}

mockrec::Stream cropped(XnProductionNodeType type, const Window& w) {
  mockrec::Stream s;
  s.type = type;
  s.cropX = w.x;
  s.cropY = w.y;
  s.cropWidth = w.w;
  s.cropHeight = w.h;
  return s;
}

// The recorded frame whose values a pixel holds (depthAt grows by 1 a frame), or -1.
int frameOfDepth(uint16_t sample, int x, int y) {
  for (int f = 1; f <= 3; ++f) {
    if (sample == mockrec::depthAt(f, x, y)) return f;
  }
  return -1;
}

// An unthreaded sensor playing the recording as fast as it can, raw depth on from the start.
struct CropPlayer {
  ofxOpenNI sensor;
  bool ok;
  explicit CropPlayer(const std::string& path) {
    ok = sensor.setup(path, "", false);
    sensor.setUseDepthRawPixels(true);
    sensor.setPlaybackSpeed(0);
  }
};

}  // namespace

TEST(SensorCropped, DepthLandsAtItsWindowInAFullFrame) {
  for (const Window& w : kWindows) {
    SCOPED_TRACE("depth " + name(w));
    CropPlayer p(makeRecording({cropped(XN_NODE_TYPE_DEPTH, w)}));
    ASSERT_TRUE(p.ok);
    ASSERT_TRUE(p.sensor.isDepthOn());
    ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
    EXPECT_EQ(p.sensor.getWidth(), 640.0f);
    EXPECT_EQ(p.sensor.getHeight(), 480.0f);
    const ofPixels16& raw = p.sensor.getDepthRawPixels();
    const ofPixels& coloured = p.sensor.getDepthPixels();
    ASSERT_EQ(raw.getWidth(), 640);
    ASSERT_EQ(raw.getHeight(), 480);
    ASSERT_EQ(coloured.getWidth(), 640);
    ASSERT_EQ(coloured.getHeight(), 480);
    ASSERT_EQ(coloured.channelCount(), 4);
    const int f = frameOfDepth(raw.getPixels()[w.y * 640 + w.x], w.x, w.y);
    ASSERT_GE(f, 1) << "the window's first pixel holds " << raw.getPixels()[w.y * 640 + w.x];
    std::vector<uint32_t> lut;
    ofxOpenNI::depthLookupTable(mockrec::kMaxDepth, lut);
    std::string firstWrong;
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool inside = x >= w.x && x < w.x + w.w && y >= w.y && y < w.y + w.h;
        const uint16_t want = inside ? mockrec::depthAt(f, x, y) : 0;
        const uint16_t got = raw.getPixels()[y * 640 + x];
        uint32_t rgba;
        std::memcpy(&rgba, coloured.getPixels() + (y * 640 + x) * 4, 4);
        // Outside the window: no reading, transparent black.
        const uint32_t wantRgba = inside ? lut[want] : 0;
        if (got != want || rgba != wantRgba) {
          if (wrong++ == 0) {
            firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + "): raw " + std::to_string(got) +
                         " coloured " + std::to_string(rgba) + ", expected " + std::to_string(want) + " and " +
                         std::to_string(wantRgba);
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "first at " << firstWrong;
  }
}

TEST(SensorCropped, ColourAndInfraredPicturesAreTheirWindow) {
  for (XnProductionNodeType type : {XN_NODE_TYPE_IMAGE, XN_NODE_TYPE_IR}) {
    for (const Window& w : kWindows) {
      const bool colour = type == XN_NODE_TYPE_IMAGE;
      SCOPED_TRACE((colour ? "colour " : "infrared ") + name(w));
      CropPlayer p(makeRecording({cropped(type, w)}));
      ASSERT_TRUE(p.ok);
      ASSERT_TRUE(colour ? p.sensor.isImageOn() : p.sensor.isInfraOn());
      ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
      const ofPixels& pic = p.sensor.getImagePixels();
      ASSERT_EQ(pic.getWidth(), w.w);
      ASSERT_EQ(pic.getHeight(), w.h);
      ASSERT_EQ(pic.channelCount(), colour ? 3 : 1);
      const uint8_t* px = pic.getPixels();
      // The frame: from the colour's blue (16 a frame) or the infrared grey of the window's corner.
      int f = -1;
      for (int c = 1; c <= 3; ++c) {
        const bool match =
            colour ? px[2] == mockrec::colorAt(c, w.x, w.y).b : px[0] == mockrec::infraAt(c, w.x, w.y) / 4;
        if (match) f = c;
      }
      ASSERT_GE(f, 1);
      int wrong = 0;
      std::string firstWrong;
      for (int y = 0; y < w.h; ++y) {
        for (int x = 0; x < w.w; ++x) {
          const uint8_t* q = px + (static_cast<size_t>(y) * w.w + x) * (colour ? 3 : 1);
          bool right;
          if (colour) {
            const mockrec::Rgb want = mockrec::colorAt(f, w.x + x, w.y + y);
            right = mockrec::Rgb{q[0], q[1], q[2]} == want;
          } else {
            right = q[0] == mockrec::infraAt(f, w.x + x, w.y + y) / 4;
          }
          if (!right && wrong++ == 0) firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
      }
      EXPECT_EQ(wrong, 0) << "first at picture pixel " << firstWrong;
      // The sensor's size follows the picture when there is no depth.
      EXPECT_EQ(p.sensor.getWidth(), static_cast<float>(w.w));
      EXPECT_EQ(p.sensor.getHeight(), static_cast<float>(w.h));
    }
  }
}

// OpenNI would hand such frames over with their window past the buffer's edge: a recording whose
// crop does not fit its output mode is refused before OpenNI reads it, with the reason, and the
// sensor turns nothing on.
TEST(SensorCropped, ADepthCropThatDoesNotFitTheFrameIsRefused) {
  // Windows that run past the right or the bottom edge of the 640 x 480 frame.
  const Window kOutside[] = {{500, 50, 200, 100}, {0, 400, 160, 120}, {639, 479, 2, 2}};
  for (const Window& w : kOutside) {
    SCOPED_TRACE("depth " + name(w));
    mockrec::Stream image;
    image.type = XN_NODE_TYPE_IMAGE;
    const std::string path = makeRecording({cropped(XN_NODE_TYPE_DEPTH, w), image});
    std::string why;
    EXPECT_FALSE(ofCheckRecordingFile(path, &why));
    EXPECT_NE(why.find("cropping " + std::to_string(w.w) + " x " + std::to_string(w.h) + " at (" + std::to_string(w.x) +
                       ", " + std::to_string(w.y) + ") does not fit the 640 x 480 output mode"),
              std::string::npos)
        << why;
    ScopedLogCapture log;
    CropPlayer p(path);
    EXPECT_FALSE(p.ok);
    EXPECT_FALSE(p.sensor.isDepthOn());
    EXPECT_TRUE(log.channel().contains("Refusing " + path + ": " + why, LOG_WARNING));
  }
}
