// The sensor playing recordings of the synthetic scene through OpenNI's player: nodes picked up,
// frames converted exactly, colour and infrared swaps, threaded and unthreaded cycles, stop, 3D
// points, and recordings that are missing or damaged.
#include <XnOpenNI.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SceneChecks.h"
#include "SensorTestEnv.h"
#include "TestLogChannel.h"
#include "ofSyntheticScene.h"
#include "ofxOpenNI.h"

namespace sc = ofSyntheticScene;
using sensortest::recording;

namespace {

// A sensor (unthreaded unless `threaded`) playing a recording as fast as it can, raw depth switched on.
struct Player {
  ofxOpenNI sensor;
  bool ok;
  explicit Player(const std::string& path, bool threaded = false) {
    // The result is kept for the test to assert on, because the fatal ASSERT macros return from
    // the function and cannot be used in a constructor.
    ok = sensor.setup(path, "", threaded);
    sensor.setPlaybackSpeed(0);
    // Called only for its side effect: the first call switches raw depth on and logs a warning
    // that a test below counts. The buffer fills from a later cycle, so it holds no frame yet.
    sensor.getDepthRawPixels();
  }
};

}  // namespace

TEST(SensorPlayback, PicksUpTheRecordedNodesAndAllocatesTheirBuffers) {
  ScopedLogCapture log;
  ofxOpenNI sensor;
  // The lambda after << runs only if the assertion fails; it then prints the whole log, which
  // shows the step at which set-up gave up.
  ASSERT_TRUE(sensor.setup(recording(10, true, false), "", false)) << [&] {
    std::string all;
    for (const auto& l : log.lines()) all += l.message + "\n";
    return all;
  }();
  EXPECT_TRUE(sensor.isPlaying());
  EXPECT_TRUE(sensor.isDepthOn());
  EXPECT_TRUE(sensor.isImageOn());
  EXPECT_FALSE(sensor.isInfraOn());
  EXPECT_FALSE(sensor.isDeviceReady());  // no device node was recorded, and none is attached
  // These lines show that the nodes came from the recording and that the buffers were allocated
  // during setup, before any update.
  for (const char* line : {"Creating depth generator from ONI/XML", "Creating image generator from ONI/XML",
                           "Creating player from ONI/XML", "Allocating depth", "Allocating image"}) {
    EXPECT_TRUE(log.channel().contains(line, LOG_VERBOSE)) << line;
  }
  EXPECT_TRUE(log.channel().contains("Starting ONI player:" + recording(10, true, false), LOG_NOTICE));
  EXPECT_TRUE(log.channel().contains("Loading ONI: " + recording(10, true, false) + "status:OK", LOG_VERBOSE));
  EXPECT_TRUE(log.channel().contains("Starting ofxOpenNI without threading", LOG_NOTICE));
  EXPECT_EQ(sensor.getDepthPixels().getWidth(), 640);
  EXPECT_EQ(sensor.getDepthPixels().channelCount(), 4);
  EXPECT_EQ(sensor.getImagePixels().channelCount(), 3);
  EXPECT_TRUE(sensor.getDepthTexture().isAllocated());
  EXPECT_TRUE(sensor.getImageTexture().isAllocated());
  // The pixel buffers already have their full size, but the sensor's own width stays 0 until a
  // frame has been read, so the two must not be used in place of each other.
  EXPECT_EQ(sensor.getWidth(), 0.0f);  // no frame yet
  // recordingHas tells what the file holds, not what is switched on; a stream can be recorded and
  // still be off.
  EXPECT_TRUE(sensor.recordingHas(ofxOpenNIStream::Image));
  EXPECT_FALSE(sensor.recordingHas(ofxOpenNIStream::Infra));
}

TEST(SensorPlayback, UnthreadedUpdatesConvertEveryPixelOfTheFrame) {
  ScopedLogCapture log(LOG_NOTICE);
  // The capture above has to exist first, because the raw-depth warning is logged inside this
  // constructor.
  Player p(recording(10, true, false));
  ASSERT_TRUE(p.ok);
  // The first raw-depth call warns once.
  EXPECT_TRUE(log.channel().contains(
      "g_bIsDepthRawOn was disabled, enabling raw pixels. Should really call setUseDepthRawPixels(true) first?",
      LOG_WARNING));
  p.sensor.getDepthRawPixels();
  int rawWarnings = 0;
  // Each comparison adds 0 or 1, so this counts the lines that begin with the warning. The count
  // comes after the second call above, which must not add another.
  for (const auto& l : log.lines()) rawWarnings += l.message.rfind("g_bIsDepthRawOn was disabled", 0) == 0;
  EXPECT_EQ(rawWarnings, 1);

  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
    // The frame number is read back from the pixels, so the test does not depend on which frame
    // the player delivers first. Everything else is then compared with that frame of the scene.
    const int f = sensortest::frameOfRaw(p.sensor.getDepthRawPixels());
    SCOPED_TRACE("frame " + std::to_string(f));
    ASSERT_GE(f, 1);
    EXPECT_EQ(sensortest::diffRaw(p.sensor.getDepthRawPixels(), f), "");
    EXPECT_EQ(sensortest::diffColoredDepth(p.sensor.getDepthPixels(), f, sc::kMaxDepth), "");
    // In an unthreaded update depth and colour must come from the same recorded frame, so the
    // number found in the colour picture has to equal the one found in the raw depth.
    EXPECT_EQ(sensortest::frameOfColor(p.sensor.getImagePixels()), f);
    EXPECT_EQ(sensortest::diffColor(p.sensor.getImagePixels(), f), "");
  }
  EXPECT_EQ(p.sensor.getWidth(), 640.0f);
  EXPECT_EQ(p.sensor.getHeight(), 480.0f);

  // Worked by hand with max depth 10000 (divisor 39): the wall at 3000 mm is entry 76, the box at
  // 1500 mm entry 38; the strip without depth is transparent black.
  const int f = sensortest::frameOfRaw(p.sensor.getDepthRawPixels());
  const uint8_t* px = p.sensor.getDepthPixels().getPixels();
  auto rgba = [&](int x, int y) {
    const uint8_t* q = px + (y * 640 + x) * 4;
    return std::vector<int>{q[0], q[1], q[2], q[3]};
  };
  EXPECT_EQ(rgba(620, 100), (std::vector<int>{0, 209, 255, 255}));
  // The box moves from frame to frame, so its left edge is worked out for the frame found above;
  // five pixels in from the corner is clear of its border.
  EXPECT_EQ(rgba(sc::boxLeft(f) + 5, sc::kBoxTop + 5), (std::vector<int>{0, 38, 255, 255}));
  EXPECT_EQ(rgba(3, 100), (std::vector<int>{0, 0, 0, 0}));
}

// The value wraps and is not clamped: 1023 / 4 = 255 still fits a byte, while 1024 / 4 = 256 keeps
// only its low eight bits and becomes 0, so a slightly brighter sample turns black.
TEST(SensorPlayback, InfraredKeepsTheLowEightBitsOfSampleOverFour) {
  Player p(recording(6, false, true));
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(p.sensor.isInfraOn());
  EXPECT_FALSE(p.sensor.isImageOn());
  ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
  const int f = sensortest::frameOfInfra(p.sensor.getImagePixels(), 6);
  ASSERT_GE(f, 1);
  EXPECT_EQ(sensortest::diffInfra(p.sensor.getImagePixels(), f), "");
  // Find a pixel holding 1023 and one holding 1024 in this frame: 255 and 0.
  const uint8_t* ir = p.sensor.getImagePixels().getPixels();
  // A bit mask: 1 once a sample of 1023 was met, 2 once 1024 was, and 3 when both were, which ends
  // the search after the current row.
  int seen = 0;
  for (int y = 1; y < 480 && seen != 3; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int s = sc::infraAt(f, x, y);
      if (s == 1023) {
        EXPECT_EQ(ir[y * 640 + x], 255);
        seen |= 1;
      }
      if (s == 1024) {
        EXPECT_EQ(ir[y * 640 + x], 0);
        seen |= 2;
      }
    }
  }
  // Without this check the test would pass on a frame that holds neither value, having compared
  // nothing.
  EXPECT_EQ(seen, 3);
}

TEST(SensorPlayback, ColourInfraredColourOnARecordingHoldingBoth) {
  // Opened before the player so that the buffer allocation made during setup is among the lines
  // counted at the end.
  ScopedLogCapture log;
  Player p(recording(8, true, true));
  ASSERT_TRUE(p.ok);
  // Both streams recorded: colour comes on, infrared waits for a swap.
  EXPECT_TRUE(p.sensor.isImageOn());
  EXPECT_FALSE(p.sensor.isInfraOn());
  EXPECT_TRUE(p.sensor.recordingHas(ofxOpenNIStream::Infra));
  ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
  EXPECT_GE(sensortest::frameOfColor(p.sensor.getImagePixels()), 1);

  // The second round starts from the state the first one left, so it fails if a swap there and
  // back leaves anything behind that blocks the next.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The order matters: the stream that is on has to be removed before the other is added, as an
    // add is refused while the other holds the shared picture.
    ASSERT_TRUE(p.sensor.removeImageGenerator());
    ASSERT_TRUE(p.sensor.addInfraGenerator());
    EXPECT_FALSE(p.sensor.isImageOn());
    EXPECT_TRUE(p.sensor.isInfraOn());
    ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
    int f = sensortest::frameOfInfra(p.sensor.getImagePixels(), 8);
    EXPECT_GE(f, 1);
    EXPECT_EQ(sensortest::diffInfra(p.sensor.getImagePixels(), f), "");

    ASSERT_TRUE(p.sensor.removeInfraGenerator());
    ASSERT_TRUE(p.sensor.addImageGenerator());
    EXPECT_TRUE(p.sensor.isImageOn());
    EXPECT_FALSE(p.sensor.isInfraOn());
    ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
    f = sensortest::frameOfColor(p.sensor.getImagePixels());
    EXPECT_EQ(sensortest::diffColor(p.sensor.getImagePixels(), f), "");
  }
  // The image buffers were allocated once: the swaps reshape them, never reallocate at setup size.
  int allocations = 0;
  // Both names are counted together: the one allocation allowed is the colour buffer made at
  // setup, and an infrared one during a swap would raise the sum to 2.
  for (const auto& l : log.lines()) allocations += l.message == "Allocating image" || l.message == "Allocating infra";
  EXPECT_EQ(allocations, 1);
}

TEST(SensorPlayback, ARecordingWithoutInfraredKeepsColour) {
  ScopedLogCapture log;
  Player p(recording(4, true, false));
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(p.sensor.recordingHas(ofxOpenNIStream::Infra));
  // Infrared while colour is on is refused: the two share one picture.
  EXPECT_FALSE(p.sensor.addInfraGenerator());
  EXPECT_TRUE(
      log.channel().contains("Can't addXN_NODE_TYPE_IR while the image generator is on: colour and infrared "
                             "share one picture - remove the other first",
                             LOG_ERROR));
  EXPECT_TRUE(p.sensor.isImageOn());
  // Adding a stream that was not recorded fails with OpenNI's status and changes nothing else.
  ASSERT_TRUE(p.sensor.removeImageGenerator());
  // With colour off, the add gets past the shared-picture check and fails at OpenNI itself, which
  // finds no infrared node to create. The two refusals are told apart by their log lines.
  EXPECT_FALSE(p.sensor.addInfraGenerator());
  EXPECT_TRUE(log.channel().contains(
      "Creating XN_NODE_TYPE_IR generatorstatus:Can't create any node of the requested type!", LOG_VERBOSE));
  EXPECT_FALSE(p.sensor.isInfraOn());
  ASSERT_TRUE(p.sensor.addImageGenerator());
  // A frame must still arrive and match after the failed add, which shows that playback was not
  // disturbed by it.
  ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
  EXPECT_EQ(sensortest::diffColor(p.sensor.getImagePixels(), sensortest::frameOfColor(p.sensor.getImagePixels())), "");
}

TEST(SensorPlayback, ThreadedPlaybackDeliversWholeFramesAndStopsInOrder) {
  ScopedLogCapture log(LOG_NOTICE);
  auto* p = new Player(recording(10, true, false), true);
  ASSERT_TRUE(p->ok);
  EXPECT_TRUE(p->sensor.isThreadRunning());  // the player set-up starts the worker
  EXPECT_TRUE(log.channel().contains("Starting ofxOpenNI with threading", LOG_NOTICE));
  int frames = 0;
  // A try is used up whether or not it yields a frame with raw depth, so the loop is bounded even
  // if the worker delivers nothing; the count after it then fails the test.
  for (int i = 0; i < 20 && frames < 5; ++i) {
    if (!sensortest::updateUntilFrame(p->sensor)) continue;
    const int f = sensortest::frameOfRaw(p->sensor.getDepthRawPixels());
    if (f < 0) continue;  // raw depth fills from the cycle after it was switched on
    ++frames;
    EXPECT_EQ(sensortest::diffRaw(p->sensor.getDepthRawPixels(), f), "");
    EXPECT_EQ(sensortest::diffColoredDepth(p->sensor.getDepthPixels(), f, sc::kMaxDepth), "");
    // Colour is checked against the frame number found in its own picture; this test does not
    // require it to equal the number found in the depth.
    const int fc = sensortest::frameOfColor(p->sensor.getImagePixels());
    EXPECT_EQ(sensortest::diffColor(p->sensor.getImagePixels(), fc), "");
  }
  EXPECT_EQ(frames, 5);

  const std::string n = p->sensor.getLogName();
  ::testing::internal::CaptureStdout();
  p->sensor.stop();
  // The order is the point: the worker is stopped before the nodes it reads are released, the
  // player and generators go before the context, and the buffers come last.
  const std::vector<std::string> expected = {
      n + ": stop called",
      n + ": trying to lock",
      n + ": trying to stop thread",
      n + ": releasing all nodes",
      n + ": releasing player",
      n + ": releasing depth generator",
      n + ": releasing image generator",
      n + ": releasing context",
      n + ": releasing depth texture & pixels",
      n + ": releasing image texture & pixels",
      n + ": full stopped",
  };
  EXPECT_EQ(sensortest::consoleLines(::testing::internal::GetCapturedStdout()), expected);
  EXPECT_FALSE(p->sensor.isThreadRunning());
  // Deleted after the capture has ended, so the destructor's own lines do not mix with the
  // expected ones.
  delete p;
}

TEST(SensorPlayback, StoppingNeverWaitsOnARecordingThatHasEnded) {
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded);
    Player p(recording(3, true, false), threaded);
    ASSERT_TRUE(p.ok);
    // With repeat on, the three frames would start over and the end would never be reached.
    ASSERT_TRUE(p.sensor.setPlayerRepeat(false));
    // Play past the end: the node delivers no more frames, the worker keeps going without them.
    for (int i = 0; i < 50; ++i) p.sensor.update();
    ::testing::internal::CaptureStdout();
    // A stop that waited for the next frame would hang here, since none is coming.
    p.sensor.stop();
    const auto lines = sensortest::consoleLines(::testing::internal::GetCapturedStdout());
    ASSERT_FALSE(lines.empty());
    // The last line must be the one for a full stop, which shows that stop went through all its
    // steps and did not return early.
    EXPECT_EQ(lines.back(), p.sensor.getLogName() + ": full stopped");
  }
}

TEST(SensorPlayback, DestroyingAPlayingThreadedSensorJoinsItsWorker) {
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Built inside the loop, so each round ends with the destructor running. No stop is called
    // first, which leaves the whole shutdown to it.
    Player p(recording(10, true, false), true);
    ASSERT_TRUE(p.ok);
    // The sensor goes while its worker is alive and delivering: a whole frame of the scene arrives
    // first, and the worker is still running when the destructor has to stop and join it.
    ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor, 1000)) << "no frame arrived from the worker";
    const int f = sensortest::frameOfColor(p.sensor.getImagePixels());
    EXPECT_GE(f, 1);
    EXPECT_EQ(sensortest::diffColor(p.sensor.getImagePixels(), f, 8), "");
    EXPECT_TRUE(p.sensor.isThreadRunning());
  }
}

TEST(SensorPlayback, ProjectiveToWorldFollowsTheRecordedFieldOfView) {
  Player p(recording(2, false, false));
  ASSERT_TRUE(p.ok);
  // The width and height of the view at distance 1; multiplied by z they give its size in world
  // units at that depth.
  const double tx = 2 * std::tan(sc::kHorizontalFov / 2), ty = 2 * std::tan(sc::kVerticalFov / 2);
  struct Case {
    float x, y, z;
  };
  // The image centre, the first and the last pixel, a fractional position at a tiny depth, and a
  // far point.
  const Case cases[] = {{320, 240, 1000}, {0, 0, 1000}, {639, 479, 2000}, {100.5f, 7, 1}, {600, 400, 9000}};
  for (const auto& c : cases) {
    const ofVector3 w = p.sensor.projectiveToWorld({c.x, c.y, c.z});
    // x / 640 - 0.5 runs from -0.5 at the left edge to 0.5 at the right, while y is turned round
    // because rows count downwards and world y points up. The tolerance grows with depth, as float
    // error does: 0.02 at 1000 and 0.1 at 9000.
    EXPECT_NEAR(w.x, (c.x / 640.0 - 0.5) * c.z * tx, 0.01 + 1e-5 * c.z) << c.x << "," << c.y;
    EXPECT_NEAR(w.y, (0.5 - c.y / 480.0) * c.z * ty, 0.01 + 1e-5 * c.z) << c.x << "," << c.y;
    EXPECT_EQ(w.z, c.z);
  }
  // The values the notes give for this field of view.
  const ofVector3 corner = p.sensor.projectiveToWorld({0, 0, 1000});
  EXPECT_NEAR(corner.x, -555.73, 0.01);
  EXPECT_NEAR(corner.y, 416.80, 0.01);

  // The batched form gives the same floats, bit for bit, over the viewer's whole sampling grid.
  std::vector<ofVector3> in;
  for (int y = 0; y < 480; y += 4) {
    // Every fourth pixel both ways gives 160 x 120 = 19200 points, with depths that vary by
    // position from 500 to 6380, so a result stored at the wrong index would show.
    for (int x = 0; x < 640; x += 4) in.emplace_back(float(x), float(y), float(500 + (x * 7 + y * 3) % 9000));
  }
  std::vector<ofVector3> out(in.size());
  p.sensor.projectiveToWorld(in.data(), out.data(), in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const ofVector3 one = p.sensor.projectiveToWorld(in[i]);
    // Comparing the bytes is stricter than comparing with a tolerance: the batched and the single
    // form must round in the same way. The first difference ends the test.
    ASSERT_EQ(std::memcmp(&one, &out[i], sizeof(ofVector3)), 0) << i;
  }
}

TEST(SensorPlayback, MissingAndDamagedRecordingsAreRefusedAndTheContextSurvives) {
  const std::string good = recording(2, true, false);
  std::ifstream in(good, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto write = [](const std::string& path, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned and used in the table.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  };
  std::string random(5000, '\0');
  uint32_t seed = 12345;
  // A fixed seed gives the same bytes on every run, so a failure can be repeated. The top byte is
  // taken because the low bits of this kind of generator repeat after short cycles.
  for (char& c : random) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  const std::string directory = sensortest::freshPath("folder") + ".oni";
  // A folder with a recording's extension gets past the check of the name and fails only when it
  // is read.
  std::filesystem::create_directory(directory);
  struct BadCase {
    const char* name;
    std::string path;
    const char* status;
  };
  // The last case holds the bytes of the good recording, so only its .txt name can be the cause of
  // the refusal. The truncated one keeps the first third of the same bytes.
  const BadCase cases[] = {
      {"missing", sensortest::freshPath("missing") + ".oni", "Failed to open the file!"},
      {"directory", directory, "Failed to read from the file!"},
      {"empty", write(sensortest::freshPath("empty") + ".oni", ""), "The file is corrupted!"},
      {"truncated", write(sensortest::freshPath("cut") + ".oni", bytes.substr(0, bytes.size() / 3)),
       "The file is corrupted!"},
      {"random", write(sensortest::freshPath("random") + ".oni", random), "The file is corrupted!"},
      {"not a recording's name", write(sensortest::freshPath("named") + ".txt", bytes), "Bad file extension"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    ofxOpenNI sensor;
    EXPECT_FALSE(sensor.setup(c.path, "", false));
    EXPECT_TRUE(log.channel().contains("Loading ONI: " + c.path + "status:" + c.status, LOG_VERBOSE));
    EXPECT_TRUE(log.channel().contains("ONI Device could not be initialized", LOG_ERROR));

    // Only the recording is refused: the context stays up with no player, and an update in that
    // state has to return without a frame to read.
    EXPECT_TRUE(sensor.isContextReady());
    EXPECT_FALSE(sensor.isPlaying());
    sensor.update();
  }
}
