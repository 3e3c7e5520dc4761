// The worker against the main thread: a recording plays threaded, as fast as OpenNI can, while
// the main thread swaps colour and infrared a thousand times and reads every buffer after every
// update. Each buffer read must hold all of one frame. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <string>

#include "SceneChecks.h"
#include "SensorTestEnv.h"
#include "TestLogChannel.h"
#include "ofSyntheticScene.h"
#include "ofxOpenNI.h"

namespace sc = ofSyntheticScene;

TEST(SensorStress, SwappingColourAndInfraredWhileTheWorkerPlaysNeverShowsAMixedFrame) {
  constexpr int kFrames = 12;
  constexpr int kSwaps = 1000;
  // Two frames mixed in one buffer would show two different stamps in its first and last rows;
  // between them every 8th row is compared (every pixel is in the playback tests).
  constexpr int kRowStep = 8;
  ScopedLogCapture log(LOG_ERROR);  // the swaps log a lot at verbose and notice level
  ofxOpenNI sensor;
  ASSERT_TRUE(sensor.setup(sensortest::recording(kFrames, true, true), "", true));
  ASSERT_TRUE(sensor.isThreadRunning());
  sensor.setPlaybackSpeed(0);
  sensor.getDepthRawPixels();

  int checked = 0, colourFrames = 0, infraFrames = 0;
  for (int i = 0; i < kSwaps; ++i) {
    if (sensor.isImageOn()) {
      ASSERT_TRUE(sensor.removeImageGenerator());
      ASSERT_TRUE(sensor.addInfraGenerator());
    } else {
      ASSERT_TRUE(sensor.removeInfraGenerator());
      ASSERT_TRUE(sensor.addImageGenerator());
    }
    if (!sensortest::updateUntilFrame(sensor)) {
      ADD_FAILURE() << "no frame after swap " << i;
      break;
    }
    SCOPED_TRACE("swap " + std::to_string(i));
    const int f = sensortest::frameOfRaw(sensor.getDepthRawPixels());
    if (f >= 0) {  // raw depth fills from the first cycle after it was switched on
      ASSERT_LE(f, kFrames);
      ASSERT_EQ(sensortest::diffRaw(sensor.getDepthRawPixels(), f, kRowStep), "");
      ASSERT_EQ(sensortest::diffColoredDepth(sensor.getDepthPixels(), f, sc::kMaxDepth, kRowStep), "");
      ++checked;
    }
    // The image buffer holds the stream that was on when the frame was converted. A frame converted
    // from nodes that changed meanwhile is dropped, so right after a swap it is the new stream's.
    const ofPixels& image = sensor.getImagePixels();
    if (image.channelCount() == 3) {
      const int fc = sensortest::frameOfColor(image);
      ASSERT_GE(fc, 1);
      ASSERT_EQ(sensortest::diffColor(image, fc, kRowStep), "");
      EXPECT_TRUE(sensor.isImageOn());
      ++colourFrames;
    } else {
      const int fi = sensortest::frameOfInfra(image, kFrames);
      ASSERT_GE(fi, 1);
      ASSERT_EQ(sensortest::diffInfra(image, fi, kRowStep), "");
      EXPECT_TRUE(sensor.isInfraOn());
      ++infraFrames;
    }
  }
  EXPECT_GE(checked, kSwaps - 2);
  EXPECT_EQ(colourFrames, kSwaps / 2);
  EXPECT_EQ(infraFrames, kSwaps / 2);
  EXPECT_EQ(log.lines().size(), 0u) << log.lines().front().message;
  sensor.stop();
}
