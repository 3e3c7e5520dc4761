// A recording OpenNI 1's player plays, through the sensor layer's playback interface: recordings
// made with OpenNI's own recorder, opened in a context of the test's own. The frames recorded of
// each stream, a moment at a time with its picture, moves to a frame (its picture of the same
// moment with it), the frame sink fed from each read, and a recording checked ahead of the player
// that is damaged part of the way through.
#include <gtest/gtest.h>

#include <XnOpenNI.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "OniRecords.h"
#include "SceneChecks.h"
#include "SensorTestEnv.h"
#include "TestLogChannel.h"
#include "ofOpenNI1Playback.h"
#include "ofxOpenNIRecording.h"

namespace {

// A recording opened in a context of its own and played through the interface; the playback goes
// before the context's nodes do.
struct Played {
  XnContext* context = nullptr;
  XnNodeHandle player = nullptr;
  std::unique_ptr<ofOpenNI1Playback> playback;
  explicit Played(const std::string& path, std::shared_ptr<ofRecordingCheck> check = nullptr) {
    EXPECT_EQ(xnInit(&context), XN_STATUS_OK);
    const XnStatus status = xnContextOpenFileRecordingEx(context, path.c_str(), &player);
    EXPECT_EQ(status, XN_STATUS_OK) << xnGetStatusString(status);
    if (status == XN_STATUS_OK) {
      playback = std::make_unique<ofOpenNI1Playback>(context, player, std::move(check), "test", [] { return false; });
    }
  }
  ~Played() {
    playback.reset();
    if (player != nullptr) xnProductionNodeRelease(player);
    if (context != nullptr) xnForceShutdown(context);
  }
  Played(const Played&) = delete;
  Played& operator=(const Played&) = delete;
};

// One read: the frames it gave, converted (raw depth, colour), and whether it gave any.
struct Moment {
  bool read = false;
  ofFrameSet set;
  ofxOpenNIStream picture = ofxOpenNIStream::None;
  int depthFrame() const { return set.hasDepthRaw ? sensortest::frameOfRaw(set.depthRaw) : -1; }
  int pictureFrame() const { return set.hasImage ? sensortest::frameOfColor(set.image) : -1; }
};
Moment readMoment(ofLiveDevice& device) {
  Moment m;
  ofDepthColours colours;
  m.read = device.readFrames(0, [&](const ofLiveFrames& frames) {
    if (frames.hasDepth) ofConvertDepthFrame(frames.depth, 10000, colours, true, m.set, false);
    if (frames.hasPicture && frames.pictureStream == ofxOpenNIStream::Image)
      ofConvertColourFrame(frames.picture, m.set);
    if (frames.hasPicture) m.picture = frames.pictureStream;
  });
  return m;
}

// Counts the frame sets handed over, with the frame the depth node held each time.
struct CountingSink : ofxOpenNIFrameSink {
  std::vector<uint32_t> depthFrames;
  int withImage = 0;
  void onFrames(XnNodeHandle depth, XnNodeHandle image, XnNodeHandle infra) override {
    depthFrames.push_back(depth != nullptr ? xnGetFrameID(depth) : 0);
    withImage += image != nullptr && infra == nullptr;
  }
};

using sensortest::Bytes;
using sensortest::CheckedAheadPastAMegabyte;

// A compressed recording of kFrames frames whose depth record of frame kDamagedFrame lost its
// record marker; made once.
constexpr int kFrames = 150, kDamagedFrame = 100;
const std::string& damagedRecording() {
  static const std::string path = [] {
    const std::string good = sensortest::freshPath("ahead-good") + ".oni";
    ofRecordingOptions options;
    options.frames = kFrames;
    options.compressed = true;
    std::string why;
    if (!ofMakeRecording(good, options, &why)) {
      ADD_FAILURE() << why;
      return std::string();
    }
    std::ifstream in(good, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t damaged = sensortest::frameRecord(bytes, false, kDamagedFrame).offset;
    if (damaged == 0) {
      ADD_FAILURE() << "no depth record of frame " << kDamagedFrame;
      return std::string();
    }
    bytes[damaged] = 'X';  // its record marker
    const std::string made = sensortest::freshPath("ahead-damaged") + ".oni";
    std::ofstream(made, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return made;
  }();
  return path;
}

// Calls step until it gives true or stop() holds, for as long as a slow machine may need.
bool retry(const std::function<bool()>& step, const std::function<bool()>& stop) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (step()) return true;
    if (stop()) return false;
  }
  return false;
}

}  // namespace

TEST(OpenNI1Playback, ReadsMomentsAndMovesToAFrameWithItsPicture) {
  Played p(sensortest::recording(10, true, false));
  ASSERT_TRUE(p.playback);
  ofOpenNI1Playback& playback = *p.playback;
  ofLiveDevice& device = playback;
  ASSERT_EQ(device.playback(), &playback);
  EXPECT_EQ(playback.frameCount(ofxOpenNIStream::Depth), 10u);
  EXPECT_EQ(playback.frameCount(ofxOpenNIStream::Image), 10u);
  EXPECT_EQ(playback.frameCount(ofxOpenNIStream::Infra), 0u);
  std::string why;
  ASSERT_TRUE(device.start(ofxOpenNIStream::Depth, {640, 480, 30}, &why)) << why;
  ASSERT_TRUE(device.start(ofxOpenNIStream::Image, {640, 480, 30}, &why)) << why;
  EXPECT_FALSE(device.start(ofxOpenNIStream::Infra, {640, 480, 30}, &why));
  EXPECT_EQ(device.mode(ofxOpenNIStream::Depth).width, 640u);
  EXPECT_EQ(device.mode(ofxOpenNIStream::Depth).fps, 30u);
  EXPECT_EQ(playback.position(), 0u);
  auto sink = std::make_shared<CountingSink>();
  playback.setFrameSink(sink);

  // Played in order: each moment its depth frame with the colour frame of the same moment.
  uint64_t lastStamp = 0;
  for (uint32_t frame = 1; frame <= 10; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const Moment m = readMoment(device);
    ASSERT_TRUE(m.read);
    EXPECT_EQ(playback.position(), frame);
    EXPECT_EQ(m.depthFrame(), static_cast<int>(frame));
    EXPECT_EQ(m.picture, ofxOpenNIStream::Image);
    EXPECT_EQ(m.pictureFrame(), static_cast<int>(frame));
    EXPECT_EQ(sensortest::diffRaw(m.set.depthRaw, static_cast<int>(frame)), "");
    EXPECT_EQ(sensortest::diffColor(m.set.image, static_cast<int>(frame)), "");
    if (frame > 1) {
      EXPECT_GT(playback.stamp(), lastStamp);
    }
    lastStamp = playback.stamp();
  }
  // The sink had every moment read, as the nodes held it.
  EXPECT_EQ(sink->depthFrames, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(sink->withImage, 10);
  playback.setFrameSink(nullptr);

  // Moves forward, back, to the first and to the last frame: the next read gives that frame and
  // the picture of its moment.
  for (const uint32_t to : {7u, 3u, 1u, 10u, 2u, 9u}) {
    SCOPED_TRACE("move to " + std::to_string(to));
    ASSERT_TRUE(playback.seek(
        to, [] { return true; }, &why))
        << why;
    const Moment m = readMoment(device);
    ASSERT_TRUE(m.read);
    EXPECT_EQ(playback.position(), to);
    EXPECT_EQ(m.depthFrame(), static_cast<int>(to));
    EXPECT_EQ(m.pictureFrame(), static_cast<int>(to));
  }
  EXPECT_EQ(sink->depthFrames.size(), 10u);  // detached: nothing more came
  // Nothing was checked ahead of this player, and nothing found damaged.
  EXPECT_EQ(playback.checkingFrame(), 0u);
  EXPECT_FALSE(playback.damaged(nullptr, nullptr));
}

TEST(OpenNI1Playback, ACheckAheadHoldsTheReadsAndDamageEndsWhatPlays) {
  CheckedAheadPastAMegabyte ahead;
  const std::string& path = damagedRecording();
  ASSERT_FALSE(path.empty());
  std::string why;
  ofRecordingVerdict verdict = ofRecordingVerdict::Accepted;
  std::shared_ptr<ofRecordingCheck> check = ofRecordingCheck::start(path, &verdict, &why);
  ASSERT_TRUE(check) << why;
  ASSERT_TRUE(check->waitOpened(30, &why)) << why;
  ScopedLogCapture log;
  Played p(path, check);
  {
    ASSERT_TRUE(p.playback);
    ofOpenNI1Playback& playback = *p.playback;
    ASSERT_TRUE(playback.start(ofxOpenNIStream::Depth, {640, 480, 30}, &why)) << why;
    ASSERT_TRUE(readMoment(playback).read);
    EXPECT_EQ(playback.position(), 1u);

    // A move past the damage waits for the check (saying which frame it waits for), then the damage
    // is found, before OpenNI reads it: the move is not made.
    uint32_t playable = 0;
    std::string line;
    auto isDamaged = [&] { return playback.damaged(&playable, &line); };
    EXPECT_FALSE(retry(
        [&] {
          if (playback.seek(
                  kFrames - 5, [] { return true; }, &why))
            return true;
          EXPECT_EQ(playback.missed(), ofLivePlayback::Miss::Checking);
          const uint32_t waitsFor = playback.checkingFrame();
          EXPECT_TRUE(waitsFor == 0 || waitsFor == kFrames - 5u) << waitsFor;
          return false;
        },
        isDamaged));
    ASSERT_TRUE(isDamaged());
    EXPECT_EQ(playback.checkingFrame(), 0u);
    EXPECT_NE(line.find("no record marker (NIR)"), std::string::npos) << line;
    EXPECT_TRUE(log.channel().contains(line, LOG_WARNING));
    EXPECT_LT(playable, static_cast<uint32_t>(kDamagedFrame));
    EXPECT_GT(playable, static_cast<uint32_t>(kDamagedFrame) - 5);
    EXPECT_NE(line.find("it plays frames 1 to " + std::to_string(playable)), std::string::npos) << line;

    // The last frame before it plays (once the check has passed it), and reading on from there ends
    // what plays.
    auto moveTo = [&](uint32_t frame) {
      return retry(
          [&] {
            return playback.seek(
                frame, [] { return true; }, &why);
          },
          [&] { return playback.missed() != ofLivePlayback::Miss::Checking; });
    };
    ASSERT_TRUE(moveTo(playable)) << why;
    const Moment last = readMoment(playback);
    ASSERT_TRUE(last.read);
    EXPECT_EQ(playback.position(), playable);
    EXPECT_EQ(last.depthFrame(), static_cast<int>(playable));
    Moment next;
    EXPECT_FALSE(retry(
        [&] {
          next = readMoment(playback);
          return next.read;
        },
        [&] { return playback.missed() != ofLivePlayback::Miss::Checking; }));
    EXPECT_EQ(playback.missed(), ofLivePlayback::Miss::PlayedOut);
    // From the first frame again, it plays.
    ASSERT_TRUE(playback.seek(
        1, [] { return true; }, &why))
        << why;
    const Moment first = readMoment(playback);
    ASSERT_TRUE(first.read);
    EXPECT_EQ(first.depthFrame(), 1);
  }
}

// The sensor playing it: a move past the damage waits for the check, without counting as a move
// or a read that failed, then goes to the last frame before the damage; played on, it comes round.
TEST(OpenNI1Playback, TheSensorWaitsForTheCheckWithoutAFailedRead) {
  CheckedAheadPastAMegabyte ahead;
  const std::string& path = damagedRecording();
  ASSERT_FALSE(path.empty());
  ScopedLogCapture log;
  ofxOpenNI sensor;
  sensor.setUseDepthRawPixels(true);
  ASSERT_TRUE(sensor.setup(path, "", false)) << sensor.getPlayerFailure();
  sensor.setPlaybackSpeed(0);
  ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
  sensor.setPlaybackPaused(true);
  ASSERT_TRUE(sensor.seekPlaybackToFrame(kFrames - 5));
  ASSERT_TRUE(retry(
      [&] {
        sensor.update();
        // While it waits, it says for which frame.
        const uint32_t checking = sensor.getPlaybackCheckingFrame();
        EXPECT_TRUE(checking == 0 || checking == kFrames - 5u) << checking;
        const uint32_t at = sensor.getPlaybackFrame();
        return !sensor.getPlaybackDamage().empty() && at > kDamagedFrame - 5u && at < kDamagedFrame + 0u;
      },
      [] { return false; }))
      << "at frame " << sensor.getPlaybackFrame();
  EXPECT_EQ(sensor.getPlaybackCheckingFrame(), 0u);
  EXPECT_EQ(sensortest::frameOfRaw(sensor.getDepthRawPixels()), static_cast<int>(sensor.getPlaybackFrame()));
  // Played on from there, it comes round to its first frame rather than read into the damage.
  sensor.setPlaybackPaused(false);
  ASSERT_TRUE(retry(
      [&] {
        sensor.update();
        return sensor.getPlaybackFrame() < 10;
      },
      [] { return false; }));
  // The damage is the one thing said: no failed read or move.
  for (const auto& l : log.lines()) {
    if (l.level >= LOG_WARNING) {
      EXPECT_EQ(l.message, sensor.getPlaybackDamage());
    }
  }
}
