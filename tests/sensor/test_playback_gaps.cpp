// Recordings whose streams cover different stretches of time, written by OpenNI's recorder from mock
// nodes: depth plays through the whole file, each frame with the picture of the same moment where
// there is one, else the other picture stream's, else depth alone. Also colour stamped an hour after
// depth, a colour frame that does not decode, frame-synced nodes, and the pace of short recordings
// that loop.
#include <XnOpenNI.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MockRecording.h"
#include "SceneChecks.h"
#include "SensorTestEnv.h"
#include "TestLogChannel.h"
#include "ofxOpenNI.h"

namespace {

constexpr int kColour = 3, kInfra = 5;

mockrec::Stream stream(XnProductionNodeType type, int first = 1, int last = 0) {
  mockrec::Stream s;
  s.type = type;
  s.first = first;
  s.last = last;
  return s;
}

std::string written(const std::string& stem, const std::vector<mockrec::Stream>& streams, int frames) {
  const std::string path = sensortest::freshPath(stem) + ".oni";
  std::string error;
  EXPECT_TRUE(mockrec::write(path, streams, frames, &error)) << error;
  return path;
}

// What the main thread holds: the recorded depth frame, the picture stream, and the picture's frame
// (-1 without one).
struct Held {
  int depth, picture, pictureFrame;
};

Held held(ofxOpenNI& sensor) {
  const ofxOpenNIStream shown = sensor.getFramePicture();
  const int picture = shown == ofxOpenNIStream::Image ? kColour : shown == ofxOpenNIStream::Infra ? kInfra : 0;
  Held h{mockrec::frameOfDepth(sensor.getDepthRawPixels().getPixels()), picture, -1};
  const ofPixels& image = sensor.getImagePixels();
  if (h.picture == 0) {
    EXPECT_FALSE(image.isAllocated()) << "depth alone, yet a picture is held";
  } else if (image.isAllocated()) {
    EXPECT_EQ(image.channelCount(), h.picture == kColour ? 3 : 1);
    h.pictureFrame =
        h.picture == kColour ? mockrec::frameOfColor(image.getPixels()) : mockrec::frameOfInfraGrey(image.getPixels());
  }
  return h;
}

// A sensor playing once, as fast as it can, with raw depth.
struct Played {
  ofxOpenNI sensor;
  bool ok;
  Played(const std::string& path, bool threaded, bool infra = false) {
    sensor.setUseDepthRawPixels(true);
    ok = sensor.setup(path, "", threaded);
    sensor.setPlaybackSpeed(0);
    sensor.setPlaybackOnce(true);
    if (ok && infra && sensor.isImageOn()) {
      sensor.removeImageGenerator();
      ok = sensor.addInfraGenerator();
    }
    if (threaded) sensor.start();
  }
  // Every frame taken up to the end (unthreaded: one a cycle, so all of them).
  std::vector<Held> toTheEnd() {
    std::vector<Held> seen;
    for (int i = 0; i < 500 && !sensor.isPlaybackAtEnd(); ++i) {
      if (!sensortest::updateUntilFrame(sensor, 5)) continue;
      seen.push_back(held(sensor));
    }
    return seen;
  }
};

// The picture a depth frame should carry in the table's recordings.
// kJoining: the moment a stream's node joins the recording; OpenNI may hand its first frame over
// before the node can be found, so that moment shows the joining stream or depth alone.
enum class Expect { kShown, kOther, kNone, kJoining };

struct GapCase {
  const char* name;
  int colourFirst, colourLast;  // 0, 0: no colour stream
  int infraFirst, infraLast;    // 0, 0: no infrared stream; a negative first joins the recording there
  bool showInfra;
  // Which picture frame f of 20 carries.
  Expect (*expect)(int f);
};

constexpr int kGapFrames = 20;

// clang-format off
const GapCase kGapCases[] = {
    {"colour first half, infrared second", 1, 10, 11, 20, false, [](int f) { return f <= 10 ? Expect::kShown : Expect::kOther; }},
    {"the same shown as infrared", 1, 10, 11, 20, true, [](int f) { return f <= 10 ? Expect::kOther : Expect::kShown; }},
    {"colour starts late", 8, 20, 0, 0, false, [](int f) { return f >= 8 ? Expect::kShown : Expect::kNone; }},
    {"colour ends early", 1, 5, 0, 0, false, [](int f) { return f <= 5 ? Expect::kShown : Expect::kNone; }},
    {"infrared in the middle only", 0, 0, 6, 12, false, [](int f) { return f >= 6 && f <= 12 ? Expect::kShown : Expect::kNone; }},
    {"colour whole, infrared second half", 1, 20, 11, 20, true, [](int f) { return f > 10 ? Expect::kShown : Expect::kOther; }},
    {"infrared joins the recording at a swap", 1, 10, -11, 20, false, [](int f) { return f <= 10 ? Expect::kShown : f == 11 ? Expect::kJoining : Expect::kOther; }},
};
// clang-format on

class PlaybackGaps : public ::testing::TestWithParam<GapCase> {};

std::string gapRecording(const GapCase& c) {
  std::vector<mockrec::Stream> streams = {stream(XN_NODE_TYPE_DEPTH)};
  if (c.colourFirst > 0) streams.push_back(stream(XN_NODE_TYPE_IMAGE, c.colourFirst, c.colourLast));
  if (c.infraFirst != 0) {
    // A negative first frame: the node joins the recording there, as a swap while recording adds it.
    streams.push_back(stream(XN_NODE_TYPE_IR, std::abs(c.infraFirst), c.infraLast));
    streams.back().joinLate = c.infraFirst < 0;
  }
  return written("gaps", streams, kGapFrames);
}

// The picture stream a frame carries when it is the shown one or the other one.
int pictureOf(Expect e, const ofxOpenNI& sensor) {
  if (e == Expect::kNone) return 0;
  if (e == Expect::kJoining) e = Expect::kOther;
  const bool shownIsInfra = sensor.isInfraOn();
  const bool infra = e == Expect::kShown ? shownIsInfra : !shownIsInfra;
  return infra ? kInfra : kColour;
}

}  // namespace

TEST_P(PlaybackGaps, DepthPlaysEveryFrameWithThePictureOfItsMoment) {
  const GapCase c = GetParam();
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "unthreaded");
    Played p(gapRecording(c), threaded, c.showInfra);
    ASSERT_TRUE(p.ok);
    ScopedLogCapture log(LOG_WARNING);
    EXPECT_EQ(p.sensor.getPlaybackFrameCount(), static_cast<uint32_t>(kGapFrames)) << "frames are depth's";
    const std::vector<Held> seen = p.toTheEnd();
    ASSERT_TRUE(p.sensor.isPlaybackAtEnd()) << "never reached the end";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().depth, kGapFrames) << "the end is not depth's last frame";
    EXPECT_EQ(p.sensor.getPlaybackFrame(), static_cast<uint32_t>(kGapFrames));
    int previous = 0;
    for (const Held& h : seen) {
      SCOPED_TRACE("depth frame " + std::to_string(h.depth));
      ASSERT_GT(h.depth, previous) << "frames out of order";
      // Unthreaded, each cycle takes the next frame: none is passed over.
      if (!threaded) {
        ASSERT_EQ(h.depth, previous + 1);
      }
      previous = h.depth;
      const Expect expected = c.expect(h.depth);
      const int picture = expected == Expect::kJoining && h.picture == 0 ? 0 : pictureOf(expected, p.sensor);
      EXPECT_EQ(h.picture, picture);
      if (picture == kColour) {
        EXPECT_EQ(h.pictureFrame, h.depth % 16);
      } else if (picture == kInfra) {
        EXPECT_EQ(h.pictureFrame, h.depth);
      }
    }
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().message;
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, PlaybackGaps, ::testing::ValuesIn(kGapCases),
                         [](const ::testing::TestParamInfo<GapCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// Colour stamped an hour after depth (OpenNI's recorder takes it): the streams never meet, so each
// depth frame is shown with the colour frame recorded with it, and one line says so.
TEST(PlaybackApart, ColourAnHourAfterDepthPlaysWithTheNearestColour) {
  std::vector<mockrec::Stream> streams = {stream(XN_NODE_TYPE_DEPTH), stream(XN_NODE_TYPE_IMAGE)};
  streams[1].stampOffsetUs = 3600ull * 1000000ull;
  const std::string path = written("hour", streams, 12);
  ScopedLogCapture log(LOG_WARNING);
  Played p(path, false);
  ASSERT_TRUE(p.ok);
  const std::vector<Held> seen = p.toTheEnd();
  ASSERT_TRUE(p.sensor.isPlaybackAtEnd());
  ASSERT_EQ(seen.size(), 12u);
  for (const Held& h : seen) {
    EXPECT_EQ(h.picture, kColour) << "frame " << h.depth;
    EXPECT_EQ(h.pictureFrame, h.depth % 16) << "frame " << h.depth;
  }
  // Said once, in one line (the set-up's own lines about the missing device aside).
  int said = 0;
  for (const auto& line : log.lines()) said += line.message.find("never meet") != std::string::npos;
  EXPECT_EQ(said, 1);
}

// A colour frame that does not decode (bytes of its JPEG header flipped once the file is open, as
// damage the checks before playing did not reach): the player passes over it, and depth plays on
// through the whole file; that one moment has depth alone, and one line says a record was passed over.
TEST(PlaybackApart, AColourFrameThatDoesNotDecodeIsPassedOver) {
  std::vector<mockrec::Stream> streams = {stream(XN_NODE_TYPE_DEPTH), stream(XN_NODE_TYPE_IMAGE)};
  streams[1].jpeg = true;
  const std::string path = written("undecodable", streams, 10);
  Played p(path, false);
  ASSERT_TRUE(p.ok);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fifth JPEG frame: its frame header (size, components) a little past its start.
    size_t at = std::string::npos;
    for (int n = 0; n < 5; ++n) at = bytes.find("\xff\xd8\xff", at == std::string::npos ? 0 : at + 1);
    ASSERT_NE(at, std::string::npos);
    std::string damaged = bytes.substr(at + 160, 16);
    for (char& c : damaged) c = static_cast<char>(c ^ 0x5a);
    file.clear();
    file.seekp(static_cast<std::streamoff>(at + 160));
    file.write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
  }
  ScopedLogCapture log(LOG_WARNING);
  const std::vector<Held> seen = p.toTheEnd();
  ASSERT_TRUE(p.sensor.isPlaybackAtEnd());
  ASSERT_EQ(seen.size(), 10u);
  int alone = 0;
  for (const Held& h : seen) {
    if (h.picture == 0) {
      ++alone;
      continue;
    }
    EXPECT_EQ(h.pictureFrame, h.depth % 16) << "frame " << h.depth;
  }
  EXPECT_EQ(alone, 1) << "one moment without its colour";
  EXPECT_EQ(seen.back().depth, 10);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].message.find("passed over"), std::string::npos) << log.lines()[0].message;
}

// Depth and colour frame-synced (as OpenNI's recorder writes a device's synced nodes): the player
// hands over a moment at a time, and every frame plays, each with its own colour.
TEST(PlaybackFrameSync, FrameSyncedNodesPlayEveryFrame) {
  constexpr int kFrames = 40;
  std::vector<mockrec::Stream> streams = {stream(XN_NODE_TYPE_DEPTH), stream(XN_NODE_TYPE_IMAGE)};
  streams[0].syncWith = 1;
  const std::string path = written("synced", streams, kFrames);
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "unthreaded");
    std::string why;
    std::unique_ptr<Played> played;
    {
      ScopedLogCapture setup(LOG_WARNING);
      played = std::make_unique<Played>(path, threaded);
      for (const auto& line : setup.lines()) why += line.message + "\n";
    }
    Played& p = *played;
    ASSERT_TRUE(p.ok) << why;
    ScopedLogCapture log(LOG_WARNING);
    ASSERT_TRUE(xnIsFrameSyncedWith(p.sensor.getDepthGenerator(), p.sensor.getImageGenerator()))
        << "the recording does not hold frame-synced nodes";
    const std::vector<Held> seen = p.toTheEnd();
    ASSERT_TRUE(p.sensor.isPlaybackAtEnd());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().depth, kFrames);
    if (!threaded) {
      EXPECT_EQ(seen.size(), static_cast<size_t>(kFrames));
    }
    for (const Held& h : seen) {
      EXPECT_EQ(h.picture, kColour) << "frame " << h.depth;
      EXPECT_EQ(h.pictureFrame, h.depth % 16) << "frame " << h.depth;
    }
    // Moves within it show the frame asked for (paused, so that the frame stays).
    ASSERT_TRUE(p.sensor.setPlaybackPaused(true));
    ASSERT_TRUE(p.sensor.seekPlaybackToFrame(7));
    ASSERT_TRUE(sensortest::updateUntilFrame(p.sensor));
    EXPECT_EQ(held(p.sensor).depth, 7);
    EXPECT_EQ(held(p.sensor).pictureFrame, 7);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().message;
  }
}

// A short recording keeps the recorded pace when it comes round again: taking 16 frames of a
// 5-frame recording at 1x takes at least the 15 frame times between them (a slow machine only
// takes longer).
TEST(PlaybackPace, AShortRecordingLoopsAtTheRecordedPace) {
  const std::string path = written("five", {stream(XN_NODE_TYPE_DEPTH), stream(XN_NODE_TYPE_IMAGE)}, 5);
  ofxOpenNI sensor;
  sensor.setUseDepthRawPixels(true);
  ASSERT_TRUE(sensor.setup(path, "", false));
  ASSERT_TRUE(sensor.setPlaybackSpeed(1));
  ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
  const auto start = std::chrono::steady_clock::now();
  std::vector<int> frames;
  for (int taken = 0; taken < 15; ++taken) {
    ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
    frames.push_back(held(sensor).depth);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(frames, (std::vector<int>{2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1}));
  EXPECT_GE(seconds, 15 / 30.0 - 0.01) << "15 frame times passed in " << seconds << " s";
}

// A recording of one frame shows it once: it is never taken again, threaded or not.
TEST(PlaybackPace, AOneFrameRecordingIsTakenOnce) {
  const std::string path = written("one", {stream(XN_NODE_TYPE_DEPTH), stream(XN_NODE_TYPE_IMAGE)}, 1);
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "unthreaded");
    ofxOpenNI sensor;
    sensor.setUseDepthRawPixels(true);
    ASSERT_TRUE(sensor.setup(path, "", threaded));
    ASSERT_TRUE(sensor.setPlaybackSpeed(1));
    if (threaded) sensor.start();
    ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
    EXPECT_EQ(held(sensor).depth, 1);
    EXPECT_EQ(held(sensor).pictureFrame, 1);
    for (int i = 0; i < 60; ++i) {
      if (threaded) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      sensor.update();
    }
    EXPECT_EQ(sensor.getFrameCount(), 1u) << "the one frame was taken again";
    EXPECT_FALSE(sensor.isPlaybackAtEnd()) << "a looping recording has no end";
  }
}
