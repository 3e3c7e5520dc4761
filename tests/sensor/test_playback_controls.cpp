// Playback controls on recordings of the synthetic scene: pause holds the frame, steps and seeks move
// to the recorded frame asked for with depth and picture of that same frame (their stamps agree),
// the ends of the recording hold, a recording that does not repeat stops at its last frame, and a
// live sensor (no device here) refuses every control. Recordings of OpenNI 1's recorder and of
// OpenNI 2's (played through OpenNI 2's player) alike.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "SceneChecks.h"
#include "SensorTestEnv.h"
#include "ofxOpenNI.h"

using sensortest::recording;

namespace {

constexpr int kFrames = 12;

// The recording of kFrames frames with colour or infrared, by OpenNI 1's recorder or OpenNI 2's.
std::string recordingOf(bool infra, bool openni2) {
  if (openni2) return sensortest::oni2Recording(infra ? "depth+ir" : "depth+color", kFrames);
  return recording(kFrames, !infra, infra);
}

#ifdef DV_ONI2_MAKER
#define NEEDS_FORMAT(openni2)
#else
#define NEEDS_FORMAT(openni2) \
  if (openni2) GTEST_SKIP() << "built without OpenNI 2"
#endif

struct Playback {
  ofxOpenNI sensor;
  bool ok;
  // The scene's frame in recorded frame 1, less one: 0 for OpenNI 1's recordings (made frame by
  // frame); OpenNI 2's recorder starts on a running device, so it is learnt from the first frame shown.
  int offset;
  Playback(const std::string& path, bool threaded, bool openni2 = false) : offset(openni2 ? -1 : 0) {
    sensor.setUseDepthRawPixels(true);
    ok = sensor.setup(path, "", threaded);
    sensor.setPlaybackSpeed(0);
    if (threaded) sensor.start();
  }
  // The stamps of depth and picture, as recorded frames; both must name the same frame.
  int shownFrame(bool infra) {
    const int depth = sensortest::frameOfRaw(sensor.getDepthRawPixels());
    const int picture = infra ? sensortest::frameOfInfra(sensor.getImagePixels(), kFrames + 200)
                              : sensortest::frameOfColor(sensor.getImagePixels());
    EXPECT_EQ(depth, picture) << "depth and picture of different frames";
    if (offset < 0) offset = depth - static_cast<int>(sensor.getPlaybackFrame());
    EXPECT_EQ(static_cast<int>(sensor.getPlaybackFrame()), depth - offset)
        << "the frame number is not the stamped frame";
    return depth - offset;
  }
};

// A threaded sensor that was just paused: takes the frame the worker may still have been reading
// (it comes within the cycle under way) until none has come for a while.
void settle(ofxOpenNI& sensor) {
  uint64_t seen = sensor.getFrameCount();
  int quiet = 0;
  for (int i = 0; i < 5000 && quiet < 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sensor.update();
    quiet = sensor.getFrameCount() == seen ? quiet + 1 : 0;
    seen = sensor.getFrameCount();
  }
}

struct Case {
  const char* name;
  bool infra;
  bool threaded;
  bool openni2;  // a recording of OpenNI 2's recorder
};

struct OnceCase {
  const char* name;
  bool infra;  // infrared instead of colour
  bool openni2;
};

class PlaybackControls : public ::testing::TestWithParam<Case> {};
class PlaybackOnce : public ::testing::TestWithParam<OnceCase> {};

}  // namespace

TEST_P(PlaybackControls, PauseHoldsAndEveryStepAndSeekShowsThatFrameOfEveryStream) {
  const Case c = GetParam();
  NEEDS_FORMAT(c.openni2);
  Playback p(recordingOf(c.infra, c.openni2), c.threaded, c.openni2);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.sensor.getPlaybackFrameCount(), static_cast<uint32_t>(kFrames));
  ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));

  ASSERT_TRUE(p.sensor.setPlaybackPaused(true));
  ASSERT_TRUE(p.sensor.isPlaybackPaused());
  // The worker may have had a frame on its way when the pause came: take it, then nothing more comes.
  if (c.threaded) {
    settle(p.sensor);
  } else {
    p.sensor.update();
  }
  const uint64_t taken = p.sensor.getFrameCount();
  const int held = p.shownFrame(c.infra);
  ASSERT_GE(held, 1);
  for (int i = 0; i < 50; ++i) p.sensor.update();
  EXPECT_EQ(p.sensor.getFrameCount(), taken) << "frames arrived while paused";
  EXPECT_EQ(p.shownFrame(c.infra), held);

  // Steps and seeks from there: each shows exactly the frame asked for, clamped to 1..frames.
  struct Move {
    const char* what;
    int step;  // 0: seek to `frame`
    int frame;
    int expected;
  };
  const int start = 5;
  const std::vector<Move> moves = {
      {"seek to 5", 0, start, start},
      {"step forward", 1, 0, start + 1},
      {"step forward again", 1, 0, start + 2},
      {"step back", -1, 0, start + 1},
      {"seek to the last", 0, kFrames, kFrames},
      {"step past the end", 1, 0, kFrames},
      {"back to the first (Home)", 0, 1, 1},
      {"step before the first", -1, 0, 1},
      {"seek far beyond", 0, 1000, kFrames},
      {"ten steps back", -10, 0, kFrames - 10},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    const int before = p.shownFrame(c.infra);
    ASSERT_TRUE(m.step == 0 ? p.sensor.seekPlaybackToFrame(m.frame) : p.sensor.stepPlayback(m.step));
    // A move to the frame on screen (at an end) has nowhere to go and brings no new frame.
    if (m.expected != before) {
      ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
    }
    EXPECT_EQ(p.shownFrame(c.infra), m.expected);
    // Still paused: nothing follows the frame moved to.
    for (int i = 0; i < 10; ++i) p.sensor.update();
    EXPECT_EQ(p.shownFrame(c.infra), m.expected);
  }

  // Resumed, it plays on from there (unthreaded: one frame each update; threaded, as fast as it can,
  // it may have come round again).
  ASSERT_TRUE(p.sensor.setPlaybackPaused(false));
  ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
  if (!c.threaded) {
    EXPECT_EQ(p.shownFrame(c.infra), kFrames - 9);
  }
  ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
  if (!c.threaded) {
    EXPECT_EQ(p.shownFrame(c.infra), kFrames - 8);
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlaybackControls,
                         ::testing::Values(Case{"ColourUnthreaded", false, false, false},
                                           Case{"ColourThreaded", false, true, false},
                                           Case{"InfraredUnthreaded", true, false, false},
                                           Case{"OpenNI2ColourUnthreaded", false, false, true},
                                           Case{"OpenNI2ColourThreaded", false, true, true},
                                           Case{"OpenNI2InfraredUnthreaded", true, false, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_P(PlaybackOnce, HoldsTheLastFrameAndHomePlaysItAgain) {
  const bool infra = GetParam().infra;
  NEEDS_FORMAT(GetParam().openni2);
  Playback p(recordingOf(infra, GetParam().openni2), false, GetParam().openni2);
  ASSERT_TRUE(p.ok);
  ASSERT_TRUE(p.sensor.setPlaybackOnce(true));
  int last = 0;
  for (int i = 0; i < 400 && !p.sensor.isPlaybackAtEnd(); ++i) {
    p.sensor.update();
    if (p.sensor.getFrameCount() > 0) last = p.shownFrame(infra);
  }
  ASSERT_TRUE(p.sensor.isPlaybackAtEnd());
  EXPECT_EQ(last, kFrames);
  const uint64_t taken = p.sensor.getFrameCount();
  for (int i = 0; i < 20; ++i) p.sensor.update();
  EXPECT_EQ(p.sensor.getFrameCount(), taken);
  EXPECT_EQ(p.shownFrame(infra), kFrames);
  // Home plays it again from the first frame, to the end again.
  ASSERT_TRUE(p.sensor.seekPlaybackToFrame(1));
  ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
  EXPECT_EQ(p.shownFrame(infra), 1);
  EXPECT_FALSE(p.sensor.isPlaybackAtEnd());
  ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
  EXPECT_EQ(p.shownFrame(infra), 2);
  for (int i = 0; i < 100 && !p.sensor.isPlaybackAtEnd(); ++i) p.sensor.update();
  EXPECT_TRUE(p.sensor.isPlaybackAtEnd());
  EXPECT_EQ(p.shownFrame(infra), kFrames);
}

INSTANTIATE_TEST_SUITE_P(Recordings, PlaybackOnce,
                         ::testing::Values(OnceCase{"Colour", false, false}, OnceCase{"Infrared", true, false},
                                           OnceCase{"OpenNI2Colour", false, true},
                                           OnceCase{"OpenNI2Infrared", true, true}),
                         [](const ::testing::TestParamInfo<OnceCase>& info) { return std::string(info.param.name); });

TEST(PlaybackSpeed, TheSpeedSetIsTheSpeedReported) {
  Playback p(recording(kFrames, true, false), false);
  ASSERT_TRUE(p.ok);
  for (double speed : {0.125, 0.5, 2.0, 8.0}) {
    ASSERT_TRUE(p.sensor.setPlaybackSpeed(speed));
    EXPECT_EQ(p.sensor.getPlaybackSpeed(), speed);
  }
}

TEST(PlaybackLive, ASensorWithoutRecordingRefusesTheControls) {
  ofxOpenNI sensor;
  sensor.setup(false);
  EXPECT_FALSE(sensor.isPlaying());
  EXPECT_FALSE(sensor.setPlaybackPaused(true));
  EXPECT_FALSE(sensor.setPlaybackOnce(true));
  EXPECT_FALSE(sensor.isPlaybackPaused());
  EXPECT_FALSE(sensor.stepPlayback(1));
  EXPECT_FALSE(sensor.seekPlaybackToFrame(1));
  EXPECT_FALSE(sensor.setPlaybackSpeed(2));
  EXPECT_EQ(sensor.getPlaybackFrame(), 0u);
  EXPECT_EQ(sensor.getPlaybackFrameCount(), 0u);
}
