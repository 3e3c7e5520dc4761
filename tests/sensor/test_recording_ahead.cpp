// Long recordings checked ahead of their playback (ofRecordingCheck): the sensor opens one after
// checking only what OpenNI reads at open, and a seek far ahead waits until the records up to there
// are checked and the probe's helper has read past them. A good far seek lands on its frame; damage
// on the way is refused before OpenNI reads it (the guard's reason, not OpenNI's failure, is the
// one given), and the playback stops short of it with one line saying so.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "OniRecords.h"
#include "SceneChecks.h"
#include "SensorTestEnv.h"
#include "TestLogChannel.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecording.h"

namespace {

using sensortest::Bytes;
using sensortest::CheckedAheadPastAMegabyte;
using sensortest::frameRecord;
using sensortest::FrameRecord;

// Frames of the long recording, and the frame a seek goes to (far past what the open checks).
constexpr int kFrames = 600;
constexpr uint32_t kFarFrame = 540;
constexpr int kDamagedFrame = 400;  // the damage sits in this frame's record

// The long recording: compressed depth and JPEG colour, some 18 MB.
const std::string& longRecording() {
  static const std::string path = [] {
    const std::string p = sensortest::freshPath("long") + ".oni";
    ofRecordingOptions options;
    options.frames = kFrames;
    options.compressed = true;
    std::string error;
    EXPECT_TRUE(ofMakeRecording(p, options, &error)) << error;
    return p;
  }();
  return path;
}

// A copy of the long recording with one change.
std::string damagedCopy(const std::string& stem, const std::function<void(Bytes&)>& change) {
  std::ifstream in(longRecording(), std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  change(bytes);
  const std::string path = sensortest::freshPath(stem) + ".oni";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Updates the sensor until done() holds, for as long as a slow (sanitised, loaded) machine may need.
bool updateUntil(ofxOpenNI& sensor, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    sensor.update();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace

TEST(RecordingAhead, AGoodFarSeekLandsOnItsFrame) {
  CheckedAheadPastAMegabyte ahead;
  for (const bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "threaded" : "unthreaded");
    ofxOpenNI sensor;
    sensor.setUseDepthRawPixels(true);
    ASSERT_TRUE(sensor.setup(longRecording(), "", threaded)) << sensor.getPlayerFailure();
    sensor.setPlaybackSpeed(0);
    ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
    sensor.setPlaybackPaused(true);
    ASSERT_TRUE(sensor.seekPlaybackToFrame(kFarFrame));
    ASSERT_TRUE(updateUntil(sensor, [&] { return sensor.getPlaybackFrame() == kFarFrame; }))
        << "at frame " << sensor.getPlaybackFrame();
    EXPECT_EQ(sensortest::frameOfRaw(sensor.getDepthRawPixels()), static_cast<int>(kFarFrame));
    EXPECT_EQ(sensor.getPlaybackDamage(), "");
    EXPECT_EQ(sensor.getPlaybackCheckingFrame(), 0u);
  }
}

TEST(RecordingAhead, DamageFarAheadIsRefusedBeforeOpenNIReadsIt) {
  CheckedAheadPastAMegabyte ahead;
  const Bytes good = [] {
    std::ifstream in(longRecording(), std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  const FrameRecord depth = frameRecord(good, false, kDamagedFrame);
  const FrameRecord colour = frameRecord(good, true, kDamagedFrame);
  ASSERT_NE(depth.offset, 0u);
  ASSERT_NE(colour.offset, 0u);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
    const char* reason;  // the guard's
    // Damage to what OpenNI reads at open (the seek tables at the end of the file): refused then.
    bool atOpen = false;
  };
  const Case cases[] = {
      {"record marker", [&](Bytes& b) { b[depth.offset] = 'X'; }, "no record marker (NIR)"},
      {"record size", [&](Bytes& b) { b[depth.offset + 19] = 0x7F; }, "payload runs past the end of the file"},
      {"jpeg scan data",
       [&](Bytes& b) {
         // A marker in the middle of the scan data (past the header segments) sends a decoder
         // reading segments past the frame.
         const size_t at = colour.payload + colour.payloadSize - colour.payloadSize / 4;
         b[at] = 0xFF;
         b[at + 1] = 0xC4;
       },
       "marker inside its scan data"},
      {"cut", [&](Bytes& b) { b.resize(depth.offset + 40); }, "is not its seek-table record", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = damagedCopy(std::string("long-") + c.name, c.change);
    ScopedLogCapture log;
    ofxOpenNI sensor;
    sensor.setUseDepthRawPixels(true);
    if (c.atOpen) {
      EXPECT_FALSE(sensor.setup(path, "", true));
      EXPECT_NE(sensor.getPlayerFailure().find(c.reason), std::string::npos) << sensor.getPlayerFailure();
      continue;
    }
    // What OpenNI reads at open is sound: the file opens and plays from its start.
    ASSERT_TRUE(sensor.setup(path, "", true)) << sensor.getPlayerFailure();
    sensor.setPlaybackSpeed(0);
    ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
    sensor.setPlaybackPaused(true);
    ASSERT_TRUE(sensor.seekPlaybackToFrame(kFarFrame));
    ASSERT_TRUE(updateUntil(sensor, [&] { return !sensor.getPlaybackDamage().empty(); }));
    const std::string line = sensor.getPlaybackDamage();
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_EQ(line.find("OpenNI"), std::string::npos) << "OpenNI read the damage: " << line;
    EXPECT_TRUE(log.channel().contains(line, LOG_WARNING));
    // The seek goes to the last frame before the damage instead, and that is a whole frame.
    const uint32_t last = static_cast<uint32_t>(std::stoul(line.substr(line.find("frame ") + 6)));
    EXPECT_LT(last, static_cast<uint32_t>(kDamagedFrame));
    EXPECT_GT(last, static_cast<uint32_t>(kDamagedFrame) - 5);
    ASSERT_TRUE(updateUntil(sensor, [&] { return sensor.getPlaybackFrame() == last; }))
        << "at frame " << sensor.getPlaybackFrame();
    EXPECT_EQ(sensortest::frameOfRaw(sensor.getDepthRawPixels()), static_cast<int>(last));
    // Played on from there, it comes round to its first frame rather than read into the damage.
    sensor.setPlaybackPaused(false);
    ASSERT_TRUE(updateUntil(sensor, [&] { return sensor.getPlaybackFrame() < 10; }));
  }
}
