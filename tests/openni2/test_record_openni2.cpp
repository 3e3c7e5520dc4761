// Recording a live OpenNI 2 device (the software sensor's OpenNI 2 driver) through the sensor's
// recorder: OpenNI 2's own recorder writes an OpenNI 2 recording of the streams that are on. Read
// back through OpenNI 2's player, each stream holds the frames the file's records count, the
// recorder tells the depth stream's (else the picture's) count, and every frame is one whole scene
// frame (colour and infrared too: lossless), in order. A change of the streams (colour swapped for
// infrared, a stream that joins) ends the recording with one reason and a finished file; an unplug
// leaves a finished file; the seconds asked for end it.
#include <OpenNI.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LiveSensor.h"
#include "SensorTestEnv.h"
#include "ofSoftDevice.h"
#include "ofxOpenNIRecorder.h"
#include "ofxOpenNIRecording.h"

using namespace livetest;

namespace {

struct StreamSet {
  bool depth, colour, infra;
};

// A threaded sensor on the software OpenNI 2 device with the streams asked for (depth registered onto colour
// when both are on), once its first frame has come.
void startStreams(ofxOpenNI& sensor, StreamSet streams) {
  sensor.setup(true);
  sensor.setUseDepthRawPixels(true);
  if (streams.depth) {
    EXPECT_TRUE(sensor.addDepthGenerator());
  }
  if (streams.colour) {
    EXPECT_TRUE(sensor.addImageGenerator());
  }
  if (streams.infra) {
    EXPECT_TRUE(sensor.addInfraGenerator());
  }
  sensor.start();
  if (streams.depth && streams.colour) {
    EXPECT_TRUE(sensor.registerDepthToImage());
  }
  EXPECT_EQ(sensor.getDeviceRuntime(), "OpenNI 2");
  EXPECT_TRUE(pumpUntil(sensor, [] { return true; })) << "no frame from the OpenNI 2 device";
}

// An OpenNI 2 recording read through OpenNI 2's player, a stream at a time from its first frame,
// frame by frame (manual mode): per stream (depth, colour, infrared), whether the file has it, the
// frames the player says it holds, and for each frame read the scene frame it shows (0 when it is
// not wholly one).
struct PlayedStream {
  bool present = false;
  int recorded = 0;
  std::vector<int> scene;
};
struct PlayedFile {
  PlayedStream depth, colour, infra;
};

int sceneOfDepth(const openni::VideoFrameRef& f, bool registered) {
  ofPixels16 p;
  p.allocate(f.getWidth(), f.getHeight(), 1);
  std::memcpy(p.getPixels(), f.getData(), p.valueCount() * sizeof(uint16_t));
  return depthFrame(p, {registered, false});
}

int sceneOfColour(const openni::VideoFrameRef& f) {
  ofPixels p;
  p.allocate(f.getWidth(), f.getHeight(), 3);
  std::memcpy(p.getPixels(), f.getData(), p.valueCount());
  return colourFrame(p, false);
}

int sceneOfInfra(const openni::VideoFrameRef& f) {
  // The frame's number is the sample of its stamp (row 0, first columns); every sample must be the
  // scene's seen from the depth camera.
  if (f.getWidth() != scene::kWidth || f.getHeight() != scene::kHeight) return 0;
  const auto* px = static_cast<const uint16_t*>(f.getData());
  const int frame = px[0];
  if (frame <= 0) return 0;
  for (int y = 0; y < scene::kHeight; ++y) {
    for (int x = 0; x < scene::kWidth; ++x) {
      const int sx = x + ofSoftDevice::kViewpointOffset;
      const int want = scene::isPictureStamp(x, y) ? frame : sx < scene::kWidth ? scene::infraAt(frame, sx, y) : 0;
      if (px[std::size_t(y) * scene::kWidth + x] != want) return 0;
    }
  }
  return frame;
}

// Reads the stream of the type from the file device just opened, then closes it (the file is opened
// anew for each stream: OpenNI 2's player keeps its place in the file).
void readStream(openni::Device& file, openni::SensorType type, bool registered, PlayedStream* played) {
  openni::PlaybackControl* playback = file.getPlaybackControl();
  // Round again after the last frame (only the recorded ones are read): OpenNI 2's file driver may
  // crash when a device closes after its player ran out of file.
  playback->setRepeatEnabled(true);
  playback->setSpeed(-1);  // a frame each read
  openni::VideoStream s;
  EXPECT_EQ(s.create(file, type), openni::STATUS_OK);
  played->recorded = playback->getNumberOfFrames(s);
  EXPECT_EQ(s.start(), openni::STATUS_OK);
  for (int i = 0; i < played->recorded; ++i) {
    openni::VideoStream* ready[] = {&s};
    int which = -1;
    openni::VideoFrameRef f;
    if (openni::OpenNI::waitForAnyStream(ready, 1, &which, 5000) != openni::STATUS_OK ||
        s.readFrame(&f) != openni::STATUS_OK) {
      ADD_FAILURE() << "frame " << i + 1 << " of " << played->recorded << " could not be read";
      break;
    }
    played->scene.push_back(type == openni::SENSOR_DEPTH   ? sceneOfDepth(f, registered)
                            : type == openni::SENSOR_COLOR ? sceneOfColour(f)
                                                           : sceneOfInfra(f));
  }
  s.stop();
  s.destroy();
  file.close();
}

PlayedFile playFile(const std::string& path, bool registered) {
  PlayedFile out;
  PlayedStream* const played[3] = {&out.depth, &out.colour, &out.infra};
  const openni::SensorType types[3] = {openni::SENSOR_DEPTH, openni::SENSOR_COLOR, openni::SENSOR_IR};
  // The first opening tells which streams the file has and reads the first of them (a file device
  // closed without a stream made waits for seconds).
  bool known = false;
  for (int i = 0; i < 3; ++i) {
    if (known && !played[i]->present) continue;
    openni::Device file;
    if (file.open(path.c_str()) != openni::STATUS_OK) {
      ADD_FAILURE() << "OpenNI 2 does not open " << path << ": " << openni::OpenNI::getExtendedError();
      return out;
    }
    if (!known) {
      for (int k = 0; k < 3; ++k) played[k]->present = file.hasSensor(types[k]);
      known = true;
      while (i < 3 && !played[i]->present) ++i;
      if (i == 3) {
        ADD_FAILURE() << path << " has no stream";
        file.close();
        return out;
      }
    }
    readStream(file, types[i], registered, played[i]);
  }
  return out;
}

// Every frame read is a whole scene frame, each later than the one before.
void expectWholeFramesInOrder(const PlayedStream& s, const char* what) {
  EXPECT_EQ(static_cast<int>(s.scene.size()), s.recorded) << what;
  int previous = 0;
  for (std::size_t i = 0; i < s.scene.size(); ++i) {
    ASSERT_GT(s.scene[i], previous) << what << " frame " << i + 1 << " (0: not one whole scene frame)";
    previous = s.scene[i];
  }
}

// What the project's guard finds in the file: an OpenNI 2 recording, with its frame counts.
ofRecordingContents guardContents(const std::string& path) {
  ofRecordingContents contents;
  std::string why;
  EXPECT_TRUE(ofCheckRecordingFile(path, &why, &contents)) << why;
  EXPECT_EQ(contents.runtime, ofRecordingRuntime::OpenNI2);
  return contents;
}

// Records until the recorder has written `frames` (or a bound passes).
bool recordFrames(ofxOpenNI& sensor, ofxOpenNIRecorder& recorder, uint64_t frames) {
  return pumpUntil(sensor, [&] { return recorder.framesWritten() >= frames; });
}

struct RecordCase {
  const char* name;
  StreamSet streams;
};

const RecordCase kRecordCases[] = {
    {"depth and colour", {true, true, false}},
    {"depth and infrared", {true, false, true}},
    {"depth alone", {true, false, false}},
    {"colour alone", {false, true, false}},
};

TEST(RecordOpenNI2, EveryStreamThatIsOnIsRecordedWholeFrameForFrame) {
  for (const RecordCase& c : kRecordCases) {
    SCOPED_TRACE(c.name);
    const std::string out = sensortest::freshPath("oni2-record") + ".oni";
    ofxOpenNI sensor;
    startStreams(sensor, c.streams);
    ASSERT_TRUE(sensor.recordsThroughRuntime());
    auto recorder = std::make_shared<ofxOpenNIRecorder>();
    std::string why;
    // Lossy colour asked for: an OpenNI 2 device is recorded losslessly all the same.
    ASSERT_TRUE(recorder->start(sensor, out, false, &why)) << why;
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(recordFrames(sensor, *recorder, 20)) << recorder->framesWritten() << " frames written";
    EXPECT_FALSE(recorder->failed());
    ASSERT_TRUE(recorder->stop(&why)) << why;
    EXPECT_TRUE(recorder->kept());
    const uint64_t written = recorder->framesWritten();
    EXPECT_GE(written, 20u);
    EXPECT_DOUBLE_EQ(recorder->sourceSecondsWritten(), static_cast<double>(written - 1) / 30);
    EXPECT_EQ(recorder->framesDropped(), 0u);
    sensor.stop();

    const ofRecordingContents contents = guardContents(out);
    const PlayedFile played = playFile(out, c.streams.colour);
    const PlayedStream &depth = played.depth, &colour = played.colour, &infra = played.infra;
    EXPECT_EQ(depth.present, c.streams.depth);
    EXPECT_EQ(colour.present, c.streams.colour);
    EXPECT_EQ(infra.present, c.streams.infra);
    // The recorder tells the counted stream's frames as the file holds them.
    const PlayedStream& picture = c.streams.colour ? colour : infra;
    if (c.streams.depth) {
      EXPECT_EQ(static_cast<uint64_t>(depth.recorded), written);
      EXPECT_EQ(contents.depthFrames, written);
      expectWholeFramesInOrder(depth, "depth");
    }
    if (c.streams.colour || c.streams.infra) {
      EXPECT_EQ(static_cast<uint32_t>(picture.recorded), contents.pictureFrames);
      if (!c.streams.depth) {
        EXPECT_EQ(contents.pictureFrames, written);
      }
      EXPECT_GE(picture.recorded, 10);
      expectWholeFramesInOrder(picture, c.streams.colour ? "colour" : "infrared");
    }
  }
}

struct ChangeCase {
  const char* name;
  StreamSet streams;
  bool swap;  // colour turned off, infrared on; else infrared joins
  const char* reason;
};

const ChangeCase kChangeCases[] = {
    {"colour swapped for infrared",
     {true, true, false},
     true,
     "the colour stream was turned off (OpenNI 2's recorder takes no stream that starts later)"},
    {"infrared joining depth alone",
     {true, false, false},
     false,
     "the infrared stream started (OpenNI 2's recorder takes no stream that starts later)"},
};

TEST(RecordOpenNI2, AChangeOfTheStreamsEndsTheRecordingWithItsFileFinished) {
  for (const ChangeCase& c : kChangeCases) {
    SCOPED_TRACE(c.name);
    const std::string out = sensortest::freshPath("oni2-change") + ".oni";
    ofxOpenNI sensor;
    startStreams(sensor, c.streams);
    auto recorder = std::make_shared<ofxOpenNIRecorder>();
    std::string why;
    ASSERT_TRUE(recorder->start(sensor, out, false, &why)) << why;
    ASSERT_TRUE(recordFrames(sensor, *recorder, 15));
    EXPECT_FALSE(recorder->failed());
    if (c.swap) {
      ASSERT_TRUE(sensor.removeImageGenerator());
    }
    ASSERT_TRUE(sensor.addInfraGenerator());
    EXPECT_TRUE(recorder->failed());
    // Nothing more is taken: the picture goes on, the count stays.
    const uint64_t ended = recorder->framesWritten();
    const uint64_t shown = sensor.getFrameCount();
    ASSERT_TRUE(pumpUntil(sensor, [&] { return sensor.getFrameCount() >= shown + 10; }));
    EXPECT_EQ(recorder->framesWritten(), ended);
    EXPECT_FALSE(recorder->stop(&why));
    EXPECT_EQ(why, c.reason);
    EXPECT_TRUE(recorder->kept());
    const uint64_t written = recorder->framesWritten();
    EXPECT_GE(written, 15u);
    sensor.stop();

    guardContents(out);
    const PlayedFile played = playFile(out, c.streams.colour);
    EXPECT_EQ(static_cast<uint64_t>(played.depth.recorded), written);
    expectWholeFramesInOrder(played.depth, "depth");
    EXPECT_EQ(played.colour.present, c.streams.colour);
    if (c.streams.colour) {
      expectWholeFramesInOrder(played.colour, "colour");
    }
    EXPECT_FALSE(played.infra.present);
  }
}

// Mirror and registration change the frames, not the streams: the recording goes on through them,
// each frame as the device delivered it.
TEST(RecordOpenNI2, MirrorAndRegistrationChangesAreRecordedAsTheyCome) {
  const std::string out = sensortest::freshPath("oni2-looks") + ".oni";
  ofxOpenNI sensor;
  startStreams(sensor, {true, true, false});
  auto recorder = std::make_shared<ofxOpenNIRecorder>();
  std::string why;
  ASSERT_TRUE(recorder->start(sensor, out, false, &why)) << why;
  ASSERT_TRUE(recordFrames(sensor, *recorder, 10));
  ASSERT_TRUE(sensor.setMirror(true));
  ASSERT_TRUE(sensor.unregisterDepth());
  const uint64_t before = recorder->framesWritten();
  ASSERT_TRUE(recordFrames(sensor, *recorder, before + 10));
  EXPECT_FALSE(recorder->failed());
  ASSERT_TRUE(recorder->stop(&why)) << why;
  sensor.stop();
  EXPECT_EQ(guardContents(out).depthFrames, recorder->framesWritten());
  // Read as the first frames were made (registered, unmirrored): those are whole scene frames, and
  // the last ones (unregistered, mirrored) are not.
  const PlayedFile played = playFile(out, true);
  ASSERT_EQ(static_cast<uint64_t>(played.depth.recorded), recorder->framesWritten());
  ASSERT_GE(played.depth.scene.size(), 20u);
  EXPECT_GT(played.depth.scene.front(), 0);
  EXPECT_EQ(played.depth.scene.back(), 0);
}

// The software device's fault settings for one test, on a bus of its own (the driver reads them
// when the device opens).
class DeviceFaults {
 public:
  DeviceFaults(const char* name, const std::string& value) : name(name) {
    static int sessions = 0;
    setenv(name, value.c_str(), 1);
    setenv(ofSoftDevice::kSessionEnv, ("record-openni2-" + std::to_string(++sessions)).c_str(), 1);
  }
  ~DeviceFaults() {
    unsetenv(name);
    unsetenv(ofSoftDevice::kSessionEnv);
  }
  DeviceFaults(const DeviceFaults&) = delete;
  DeviceFaults& operator=(const DeviceFaults&) = delete;

 private:
  const char* name;
};

TEST(RecordOpenNI2Unplug, LeavesAFinishedFileOfTheFramesBeforeIt) {
  const std::string out = sensortest::freshPath("oni2-unplug") + ".oni";
  DeviceFaults faults(ofSoftDevice::kUnplugAfterEnv, "40");
  ofxOpenNI sensor;
  startStreams(sensor, {true, false, false});
  auto recorder = std::make_shared<ofxOpenNIRecorder>();
  std::string why;
  ASSERT_TRUE(recorder->start(sensor, out, false, &why)) << why;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!sensor.isDeviceGone() && std::chrono::steady_clock::now() < until) {
    sensor.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(sensor.isDeviceGone()) << "the device was never unplugged";
  ASSERT_TRUE(recorder->stop(&why)) << why;
  EXPECT_TRUE(recorder->kept());
  const uint64_t written = recorder->framesWritten();
  EXPECT_GT(written, 0u);
  EXPECT_LE(written, 40u);
  sensor.stop();

  const ofRecordingContents contents = guardContents(out);
  EXPECT_EQ(contents.depthFrames, written);
  const PlayedFile played = playFile(out, false);
  EXPECT_EQ(static_cast<uint64_t>(played.depth.recorded), written);
  expectWholeFramesInOrder(played.depth, "depth");
}

TEST(RecordOpenNI2, TheSecondsAskedForEndTheRecording) {
  const std::string out = sensortest::freshPath("oni2-seconds") + ".oni";
  ofxOpenNI sensor;
  startStreams(sensor, {true, true, false});
  auto recorder = std::make_shared<ofxOpenNIRecorder>();
  recorder->setSourceSecondsLimit(1);
  std::string why;
  ASSERT_TRUE(recorder->start(sensor, out, false, &why)) << why;
  EXPECT_TRUE(pumpUntil(sensor, [&] { return recorder->limitReached(); })) << recorder->framesWritten() << " frames";
  // The limit comes with the frame that completes the second: 31 frames at 30 a second.
  EXPECT_GE(recorder->framesWritten(), 31u);
  ASSERT_TRUE(recorder->stop(&why)) << why;
  sensor.stop();
  // What the recorder tells is the file's: OpenNI 2's recorder may not have written the frame it was
  // just told of when it stops, or may have taken another one meanwhile.
  const uint64_t written = recorder->framesWritten();
  EXPECT_GE(written, 30u);
  EXPECT_GE(recorder->sourceSecondsWritten(), 1.0 - 1.0 / 30 - 1e-9);
  EXPECT_EQ(guardContents(out).depthFrames, written);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Recording while an OpenNI 2 recording plays: OpenNI 2's recorder on the player's streams. The file
// holds the frames the player read, whole, as one run of the played file's frames.

namespace {

// The recording played (as fast as it reads, no thread of its own) up to frame `at` or later.
void playTo(ofxOpenNI& sensor, const std::string& file, uint32_t at) {
  ASSERT_TRUE(sensor.setup(file, "", false)) << sensor.getPlayerFailure();
  sensor.setUseDepthRawPixels(true);
  ASSERT_EQ(sensor.getDeviceRuntime(), "OpenNI 2");
  ASSERT_TRUE(sensor.setPlaybackSpeed(0));
  ASSERT_TRUE(pumpUntil(sensor, [&] { return sensor.getPlaybackFrame() >= at; }))
      << "the recording never reached frame " << at;
}

// part's frames are the frames of whole from some frame on, one after the other; that frame's
// place in whole (0 the first), or -1.
int runIn(const PlayedStream& part, const PlayedStream& whole, const char* what) {
  if (part.scene.empty()) {
    ADD_FAILURE() << what << ": no frame";
    return -1;
  }
  for (std::size_t from = 0; from < whole.scene.size(); ++from) {
    if (whole.scene[from] != part.scene.front()) continue;
    const std::size_t n = std::min(part.scene.size(), whole.scene.size() - from);
    const std::vector<int> run(whole.scene.begin() + static_cast<long>(from),
                               whole.scene.begin() + static_cast<long>(from + n));
    EXPECT_EQ(part.scene, run) << what << ": not one run of the played frames from frame " << from + 1;
    return static_cast<int>(from);
  }
  ADD_FAILURE() << what << ": its first frame (scene frame " << part.scene.front() << ") was never played";
  return -1;
}

// The file as the guard and OpenNI 2's player read it: written frames of depth, each stream one run
// of the played file's frames (whole scene frames: every pixel, lossless); where the depth run
// starts in the played file.
// source: the played file as played on its own (read while no player has it open: OpenNI 2's player
// keeps one place in a file for all its devices).
int expectRecordedRun(const std::string& out, const PlayedFile& source, const char* streams, uint64_t written) {
  const bool colour = std::string(streams) == "depth+color", infra = std::string(streams) == "depth+ir";
  const ofRecordingContents contents = guardContents(out);
  EXPECT_EQ(contents.depthFrames, written);
  const PlayedFile copy = playFile(out, colour);
  EXPECT_TRUE(copy.depth.present);
  EXPECT_EQ(copy.colour.present, colour);
  EXPECT_EQ(copy.infra.present, infra);
  EXPECT_EQ(static_cast<uint64_t>(copy.depth.recorded), written);
  expectWholeFramesInOrder(copy.depth, "depth");
  const int from = runIn(copy.depth, source.depth, "depth");
  if (colour || infra) {
    const PlayedStream& picture = colour ? copy.colour : copy.infra;
    EXPECT_EQ(static_cast<uint32_t>(picture.recorded), contents.pictureFrames);
    expectWholeFramesInOrder(picture, colour ? "colour" : "infrared");
    runIn(picture, colour ? source.colour : source.infra, colour ? "colour" : "infrared");
  }
  return from;
}

int expectRecordedRun(const std::string& out, const std::string& played, const char* streams, uint64_t written) {
  return expectRecordedRun(out, playFile(played, std::string(streams) == "depth+color"), streams, written);
}

// Turns of the sensor's cycle with nothing new shown (paused: no frame is read).
void turnIdle(ofxOpenNI& sensor, int turns) {
  for (int i = 0; i < turns; ++i) sensor.update();
}

}  // namespace

TEST(RecordOpenNI2Played, ThePlayedFramesAreRecordedWholeAsOneRunOfTheFile) {
  for (const char* streams : {"depth+color", "depth+ir", "depth"}) {
    SCOPED_TRACE(streams);
    const std::string played = sensortest::oni2Recording(streams, 60);
    const std::string out = sensortest::freshPath("oni2-rerecord") + ".oni";
    ofxOpenNI sensor;
    playTo(sensor, played, 5);
    ASSERT_TRUE(sensor.recordsThroughRuntime());
    auto recorder = std::make_shared<ofxOpenNIRecorder>();
    std::string why;
    ASSERT_TRUE(recorder->start(sensor, out, false, &why)) << why;
    ASSERT_TRUE(recordFrames(sensor, *recorder, 10)) << recorder->framesWritten() << " frames written";
    // Paused, nothing is read (the player hands over nothing more to record); played on, the
    // recording goes on from the next frame.
    ASSERT_TRUE(sensor.setPlaybackPaused(true));
    turnIdle(sensor, 5);  // a cycle under way may still take its frame
    const uint64_t paused = recorder->framesWritten();
    const uint32_t pausedAt = sensor.getPlaybackFrame();
    turnIdle(sensor, 100);
    EXPECT_EQ(sensor.getPlaybackFrame(), pausedAt);
    ASSERT_TRUE(sensor.setPlaybackPaused(false));
    const uint64_t seen = sensor.getFrameCount();
    ASSERT_TRUE(pumpUntil(sensor, [&] { return sensor.getFrameCount() > seen; }));
    EXPECT_EQ(sensor.getPlaybackFrame(), pausedAt + 1);
    // A move forward reads the frames it passes over: they are recorded too, and the run holds.
    const uint32_t before = sensor.getPlaybackFrame();
    ASSERT_TRUE(sensor.seekPlaybackToFrame(before + 10));
    ASSERT_TRUE(pumpUntil(sensor, [&] { return sensor.getPlaybackFrame() >= before + 12; }));
    EXPECT_FALSE(recorder->failed());
    ASSERT_TRUE(recorder->stop(&why)) << why;
    // As the file counts them (OpenNI 2 tells of the frames on a thread of its own, a little later).
    EXPECT_GE(recorder->framesWritten(), paused + 11);
    const uint32_t last = sensor.getPlaybackFrame();
    EXPECT_TRUE(recorder->kept());
    EXPECT_EQ(recorder->framesDropped(), 0u);
    const uint64_t written = recorder->framesWritten();
    EXPECT_DOUBLE_EQ(recorder->sourceSecondsWritten(), static_cast<double>(written - 1) / 30);
    sensor.stop();
    const int from = expectRecordedRun(out, played, streams, written);
    // From about where the recording started (the frame shown then, or one after it) to the last
    // frame shown, or the one the player had handed over after it: nothing lost, nothing added.
    EXPECT_GE(from, 4);
    EXPECT_LE(from, 7);
    EXPECT_GE(from + static_cast<int>(written), static_cast<int>(last));
    EXPECT_LE(from + static_cast<int>(written), static_cast<int>(last) + 1);
  }
}

struct PlayedEndCase {
  const char* name;
  uint32_t startAt;                     // the frame the recording starts on (or after)
  std::function<bool(ofxOpenNI&)> act;  // what ends it (null: playing on to the end)
  const char* reason;
  uint32_t shownAfter;  // a frame the playback shows after it
};

TEST(RecordOpenNI2Played, WhereTheRecorderCannotGoOnItEndsWithItsFileFinished) {
  const PlayedEndCase cases[] = {
      {"a move back", 20, [](ofxOpenNI& s) { return s.seekPlaybackToFrame(3); },
       "a move back to frame 3 opens the played recording again (OpenNI 2's recorder takes no stream that starts "
       "later)",
       5},
      {"colour turned off", 20, [](ofxOpenNI& s) { return s.removeImageGenerator(); },
       "the colour stream was turned off (OpenNI 2's recorder takes no stream that starts later)", 0},
      {"the end of a pass", 28, nullptr,
       "the played recording came round to its first frame (OpenNI 2's recorder takes no frame older than the "
       "last)",
       3},
  };
  const std::string played = sensortest::oni2Recording("depth+color", 40);
  for (const PlayedEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = sensortest::freshPath("oni2-rerecord-end") + ".oni";
    ofxOpenNI sensor;
    playTo(sensor, played, c.startAt);
    auto recorder = std::make_shared<ofxOpenNIRecorder>();
    std::string why;
    ASSERT_TRUE(recorder->start(sensor, out, false, &why)) << why;
    ASSERT_TRUE(recordFrames(sensor, *recorder, 5));
    EXPECT_FALSE(recorder->failed());
    if (c.act) {
      ASSERT_TRUE(c.act(sensor));
    }
    ASSERT_TRUE(pumpUntil(sensor, [&] { return recorder->failed(); })) << "the recording went on";
    // The playback goes on: round the loop, from the frame moved to, or with depth alone.
    const uint64_t shown = sensor.getFrameCount();
    ASSERT_TRUE(pumpUntil(sensor,
                          [&] {
                            return sensor.getFrameCount() >= shown + 3 &&
                                   (c.shownAfter == 0 || sensor.getPlaybackFrame() == c.shownAfter);
                          }))
        << "frame " << sensor.getPlaybackFrame();
    EXPECT_FALSE(recorder->stop(&why));
    EXPECT_EQ(why, c.reason);
    EXPECT_TRUE(recorder->kept());
    // As the file counts them: the count told while recording may hold the frame the player had
    // handed over just before the recorder started.
    const uint64_t written = recorder->framesWritten();
    EXPECT_GE(written, 4u);
    sensor.stop();
    const int from = expectRecordedRun(out, played, "depth+color", written);
    if (!c.act) {
      // Up to the played file's last frame, and no frame of its next pass.
      EXPECT_EQ(static_cast<uint64_t>(from) + written, 40u);
    }
  }
}

TEST(RecordOpenNI2Played, ARecordingOnTheLastFrameStartsOnTheFirstAndThePlayerTurnsRoundAgainAfterIt) {
  const std::string played = sensortest::oni2Recording("depth+color", 40);
  const std::string out = sensortest::freshPath("oni2-rerecord-last") + ".oni";
  ofxOpenNI sensor;
  playTo(sensor, played, 1);
  ASSERT_TRUE(sensor.seekPlaybackToFrame(40));
  ASSERT_TRUE(pumpUntil(sensor, [&] { return sensor.getPlaybackFrame() == 40; }));
  ASSERT_TRUE(sensor.setPlaybackPaused(true));
  turnIdle(sensor, 5);
  ASSERT_EQ(sensor.getPlaybackFrame(), 40u);
  auto recorder = std::make_shared<ofxOpenNIRecorder>();
  std::string why;
  ASSERT_TRUE(recorder->start(sensor, out, false, &why)) << why;
  ASSERT_TRUE(sensor.setPlaybackPaused(false));
  ASSERT_TRUE(recordFrames(sensor, *recorder, 10));
  ASSERT_TRUE(recorder->stop(&why)) << why;
  // Stopped part of the way through, the player goes round by itself again: past frame 40 to 1.
  std::vector<uint32_t> shown;
  ASSERT_TRUE(pumpUntil(sensor, [&] {
    shown.push_back(sensor.getPlaybackFrame());
    return shown.size() > 2 && shown[shown.size() - 2] == 40 && shown.back() == 1;
  })) << "the player did not turn round after the recording";
  EXPECT_FALSE(sensor.isPlaybackAtEnd());
  const uint64_t written = recorder->framesWritten();
  sensor.stop();
  // The first frame is the file's first (or the one after it: the player may hand it over before
  // the recorder starts).
  EXPECT_LE(expectRecordedRun(out, played, "depth+color", written), 1);
}

TEST(RecordOpenNI2Played, RecordingsToTheEndOfThePassEndOnItsLastFrameTimeAfterTimeAndThePlayerPlaysOn) {
  // Round after round, a recording from three frames before the end of the pass: each ends on the
  // file's last frame with its file finished, and the player goes on into its next pass. Where the
  // player comes to the end of its file, OpenNI 2's file driver could crash (as a stream went while
  // its thread walked the streams); the rounds make that likely.
  constexpr uint32_t kFrames = 40;
  const std::string played = sensortest::oni2Recording("depth+color", kFrames);
  PlayedFile source;  // read while no player has the file open
  {
    ofxOpenNI first;  // OpenNI 2 up
    playTo(first, played, 1);
    first.stop();
    source = playFile(played, true);
  }
  ofxOpenNI sensor;
  playTo(sensor, played, 1);
  for (int round = 1; round <= 48; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string out = sensortest::freshPath("oni2-rerecord-round") + ".oni";
    ASSERT_TRUE(sensor.seekPlaybackToFrame(kFrames - 3));
    auto recorder = std::make_shared<ofxOpenNIRecorder>();
    std::string why;
    ASSERT_TRUE(recorder->start(sensor, out, false, &why)) << why;
    ASSERT_TRUE(pumpUntil(sensor, [&] { return recorder->failed(); })) << "the recording went on";
    EXPECT_FALSE(recorder->stop(&why));
    EXPECT_EQ(why,
              "the played recording came round to its first frame (OpenNI 2's recorder takes no frame older than the "
              "last)");
    EXPECT_TRUE(recorder->kept());
    ASSERT_TRUE(pumpUntil(sensor, [&] { return sensor.getPlaybackFrame() == 3; }))
        << "the player did not go on into its next pass";
    // Up to the played file's last frame, and no frame of its next pass.
    const uint64_t written = recorder->framesWritten();
    const int from = expectRecordedRun(out, source, "depth+color", written);
    EXPECT_EQ(static_cast<uint64_t>(from) + written, kFrames);
    std::filesystem::remove(out);  // the rounds' files would fill the disk
  }
  sensor.stop();
}
