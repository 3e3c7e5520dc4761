// The recorder: what the sensor shows, recorded through OpenNI's own recorder, plays back with
// OpenNI's own player as it was shown (depth exact, colour within what JPEG changes, or exact when
// lossless); a swap of colour for infrared and a looping source still give files that play; and a
// destination that cannot be written is refused with one reason, leaving the sensor as it was.
#include <gtest/gtest.h>

#include <XnOpenNI.h>
#include <XnPropNames.h>

#include <XnCodecIDs.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MockRecording.h"
#include "SensorTestEnv.h"
#include "ofSyntheticScene.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecorder.h"
#include "ofxOpenNIRecording.h"

namespace {

namespace scene = ofSyntheticScene;

// A played file read to its end with raw OpenNI calls: per stream, the frames in the order read.
struct PlayedFile {
  XnStatus openStatus = XN_STATUS_OK;
  std::vector<std::vector<uint16_t>> depth;
  std::vector<std::vector<uint8_t>> image;
  std::vector<std::vector<uint16_t>> infra;
  std::vector<XnUInt64> depthStamps;
};

PlayedFile playToEnd(const std::string& path) {
  PlayedFile out;
  XnContext* context = nullptr;
  XnNodeHandle player = nullptr;
  out.openStatus = xnInit(&context);
  if (out.openStatus == XN_STATUS_OK) out.openStatus = xnContextOpenFileRecordingEx(context, path.c_str(), &player);
  if (out.openStatus != XN_STATUS_OK) {
    if (context) xnContextRelease(context);
    return out;
  }
  xnSetPlaybackSpeed(player, XN_PLAYBACK_SPEED_FASTEST);
  xnSetPlayerRepeat(player, FALSE);
  // Records are read one at a time; a node the file adds later in its course shows up when it comes.
  XnUInt32 lastId[3] = {0, 0, 0};
  for (int guard = 0; guard < 10000; ++guard) {
    if (xnPlayerReadNext(player) != XN_STATUS_OK) break;
    const XnProductionNodeType types[3] = {XN_NODE_TYPE_DEPTH, XN_NODE_TYPE_IMAGE, XN_NODE_TYPE_IR};
    for (int t = 0; t < 3; ++t) {
      XnNodeHandle node = nullptr;
      if (xnFindExistingRefNodeByType(context, types[t], &node) != XN_STATUS_OK) continue;
      if (!xnIsGenerating(node)) xnStartGenerating(node);
      XnUInt64 stamp = 0;
      if (xnIsNewDataAvailable(node, &stamp)) xnWaitAndUpdateData(node);
      const XnUInt32 id = xnGetFrameID(node);
      if (id != 0 && id != lastId[t]) {
        lastId[t] = id;
        const auto* data = static_cast<const uint8_t*>(xnGetData(node));
        const XnUInt32 size = xnGetDataSize(node);
        if (t == 0) {
          out.depth.emplace_back(reinterpret_cast<const uint16_t*>(data),
                                 reinterpret_cast<const uint16_t*>(data) + size / 2);
          out.depthStamps.push_back(xnGetTimestamp(node));
        } else if (t == 1) {
          out.image.emplace_back(data, data + size);
        } else {
          out.infra.emplace_back(reinterpret_cast<const uint16_t*>(data),
                                 reinterpret_cast<const uint16_t*>(data) + size / 2);
        }
      }
      xnProductionNodeRelease(node);
    }
    if (xnIsPlayerAtEOF(player)) break;
  }
  xnProductionNodeRelease(player);
  xnContextRelease(context);
  return out;
}

// The scene frame a recorded depth frame holds, from the stamp in row 0 (0 when there is none).
int stampedFrame(const std::vector<uint16_t>& depth) {
  if (depth.size() != static_cast<std::size_t>(scene::kWidth) * scene::kHeight) return 0;
  const int f = scene::frameOfDepthStamp(0, [&depth](int x) { return depth[x]; });
  return f > 0 ? f : 0;
}

// Plays a recording through the sensor (threaded, as the viewer does) with the streams asked for.
struct PlayingSensor {
  ofxOpenNI sensor;
  PlayingSensor(const std::string& path, bool image, bool infra) {
    EXPECT_TRUE(sensor.setup(path, "", true));
    EXPECT_TRUE(sensor.addDepthGenerator());
    if (image) {
      EXPECT_TRUE(sensor.addImageGenerator());
    }
    if (infra) {
      EXPECT_TRUE(sensor.addInfraGenerator());
    }
    sensor.setPlayerRepeat(true);
    sensor.start();
  }
  ~PlayingSensor() { sensor.stop(); }
};

// Updates the sensor as the viewer does until it has taken `frames` more frames; the time bound
// only keeps a broken run from hanging. Returns the frames taken.
uint64_t takeFrames(ofxOpenNI& sensor, uint64_t frames, double boundSeconds = 60) {
  const uint64_t first = sensor.getFrameCount();
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(boundSeconds);
  while (sensor.getFrameCount() < first + frames && std::chrono::steady_clock::now() < until) {
    sensor.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return sensor.getFrameCount() - first;
}

struct RoundTripCase {
  const char* name;
  bool lossless;
  int frames;              // frames shown while recording (30 a second)
  double meanColourError;  // largest mean |difference| per channel allowed
  int pixelColourError;    // largest difference allowed in all but 1% of the channel values
};

const RoundTripCase kRoundTrips[] = {
    {"JPEG colour, 3 s", false, 90, 4.0, 40},
    {"lossless colour, 1 s", true, 30, 0.0, 0},
};

TEST(RecorderRoundTrip, PlaysBackWhatTheSensorShowed) {
  for (const RoundTripCase& c : kRoundTrips) {
    SCOPED_TRACE(c.name);
    // 120 frames: 4 s at 30 frames a second, more than is recorded, so the source does not loop.
    const std::string& source = sensortest::recording(120, true, false);
    const std::string out = sensortest::freshPath("roundtrip") + ".oni";
    auto recorder = std::make_shared<ofxOpenNIRecorder>();
    uint64_t shown = 0;
    {
      PlayingSensor playing(source, true, false);
      std::string why;
      ASSERT_TRUE(recorder->start(out, c.lossless, &why)) << why;
      playing.sensor.setFrameSink(recorder);
      shown = takeFrames(playing.sensor, c.frames);
      playing.sensor.setFrameSink(nullptr);
      ASSERT_TRUE(recorder->stop(&why)) << why;
    }
    const uint64_t written = recorder->framesWritten();
    ASSERT_EQ(shown, static_cast<uint64_t>(c.frames));
    // Every frame the sensor showed was written, or counted as dropped (a busy machine); but the
    // first, which may have been converted before the recorder was handed the frames.
    EXPECT_GE(written + recorder->framesDropped(), shown - 1);
    EXPECT_GE(written, 1u);

    std::string why;
    EXPECT_TRUE(ofCheckRecordingFile(out, &why)) << why;
    const PlayedFile played = playToEnd(out);
    ASSERT_EQ(played.openStatus, XN_STATUS_OK) << xnGetStatusString(played.openStatus);
    ASSERT_EQ(played.depth.size(), written);
    ASSERT_EQ(played.image.size(), written);
    int previous = 0;
    for (std::size_t i = 0; i < played.depth.size(); ++i) {
      const int f = stampedFrame(played.depth[i]);
      ASSERT_GT(f, previous) << "recorded frame " << i << " holds scene frame " << f;
      previous = f;
      int depthWrong = 0;
      uint64_t histogram[256] = {};  // channel values by their error
      double errorSum = 0;
      ASSERT_EQ(played.image[i].size(), static_cast<std::size_t>(scene::kWidth) * scene::kHeight * 3);
      for (int y = 0; y < scene::kHeight; ++y) {
        for (int x = 0; x < scene::kWidth; ++x) {
          const std::size_t p = static_cast<std::size_t>(y) * scene::kWidth + x;
          if (played.depth[i][p] != scene::depthAt(f, x, y)) ++depthWrong;
          const scene::Rgb want = scene::colorAt(f, x, y);
          const uint8_t w[3] = {want.r, want.g, want.b};
          for (int k = 0; k < 3; ++k) {
            const int e = std::abs(int(played.image[i][3 * p + k]) - int(w[k]));
            ++histogram[e];
            errorSum += e;
          }
        }
      }
      EXPECT_EQ(depthWrong, 0) << "frame " << f;
      const uint64_t values = played.image[i].size();
      int percentile99 = 0;
      for (uint64_t below = 0; percentile99 < 255 && (below += histogram[percentile99]) < values * 99 / 100;) {
        ++percentile99;
      }
      EXPECT_LE(errorSum / values, c.meanColourError) << "frame " << f;
      EXPECT_LE(percentile99, c.pixelColourError) << "frame " << f;
    }
    // Timestamps advance by about one frame period.
    for (std::size_t i = 1; i < played.depthStamps.size(); ++i) {
      EXPECT_GT(played.depthStamps[i], played.depthStamps[i - 1]);
    }
  }
}

TEST(RecorderWhileShowing, SwapAndLoopGiveFilesThatPlay) {
  // Colour swapped for infrared halfway: depth goes on throughout, colour ends, infrared joins.
  {
    const std::string& source = sensortest::recording(120, true, true);
    const std::string out = sensortest::freshPath("swap") + ".oni";
    auto recorder = std::make_shared<ofxOpenNIRecorder>();
    {
      PlayingSensor playing(source, true, false);
      std::string why;
      ASSERT_TRUE(recorder->start(out, false, &why)) << why;
      playing.sensor.setFrameSink(recorder);
      ASSERT_EQ(takeFrames(playing.sensor, 20), 20u);
      ASSERT_TRUE(playing.sensor.removeImageGenerator());
      ASSERT_TRUE(playing.sensor.addInfraGenerator());
      ASSERT_EQ(takeFrames(playing.sensor, 20), 20u);
      playing.sensor.setFrameSink(nullptr);
      ASSERT_TRUE(recorder->stop(&why)) << why;
    }
    std::string why;
    EXPECT_TRUE(ofCheckRecordingFile(out, &why)) << why;
    EXPECT_TRUE(ofProbeRecording(out, 2, 10, &why)) << why;
    const PlayedFile played = playToEnd(out);
    ASSERT_EQ(played.openStatus, XN_STATUS_OK) << xnGetStatusString(played.openStatus);
    EXPECT_EQ(played.depth.size(), recorder->framesWritten());
    EXPECT_GT(played.image.size(), 5u);
    EXPECT_GT(played.infra.size(), 5u);
    EXPECT_EQ(played.image.size() + played.infra.size(), played.depth.size());
  }
  // A 10-frame source loops: the recording goes on past each loop.
  {
    const std::string& source = sensortest::recording(10, true, false);
    const std::string out = sensortest::freshPath("loop") + ".oni";
    auto recorder = std::make_shared<ofxOpenNIRecorder>();
    {
      PlayingSensor playing(source, true, false);
      std::string why;
      ASSERT_TRUE(recorder->start(out, false, &why)) << why;
      playing.sensor.setFrameSink(recorder);
      ASSERT_EQ(takeFrames(playing.sensor, 30), 30u);
      playing.sensor.setFrameSink(nullptr);
      ASSERT_TRUE(recorder->stop(&why)) << why;
    }
    const PlayedFile played = playToEnd(out);
    ASSERT_EQ(played.openStatus, XN_STATUS_OK) << xnGetStatusString(played.openStatus);
    EXPECT_GE(played.depth.size(), 20u);
    EXPECT_EQ(played.depth.size(), recorder->framesWritten());
    int loops = 0;
    for (std::size_t i = 1; i < played.depth.size(); ++i) {
      if (stampedFrame(played.depth[i]) < stampedFrame(played.depth[i - 1])) ++loops;
      EXPECT_GT(played.depthStamps[i], played.depthStamps[i - 1]);
    }
    EXPECT_GE(loops, 1);
  }
}

// Live-like stand-in streams in a context of their own, small so that a long run is cheap: frames
// are set on OpenNI's mock nodes and handed to the recorder as the sensor's frame cycle does.
class SmallStreams {
 public:
  static constexpr int kW = 40, kH = 30;
  SmallStreams() {
    if (xnInit(&context) != XN_STATUS_OK) return;
    ok = make(XN_NODE_TYPE_DEPTH, "Depth1", 2, &depth) && make(XN_NODE_TYPE_IMAGE, "Image1", 3, &image) &&
         make(XN_NODE_TYPE_IR, "IR1", 2, &infra);
  }
  ~SmallStreams() {
    for (XnNodeHandle n : {depth, image, infra}) {
      if (n) xnProductionNodeRelease(n);
    }
    if (context) xnContextRelease(context);
  }
  SmallStreams(const SmallStreams&) = delete;
  SmallStreams& operator=(const SmallStreams&) = delete;

  // Frame `id` (from 1, 30 a second) of depth and of the picture (colour or infrared), handed to sink.
  void offer(ofxOpenNIFrameSink& sink, XnUInt32 id, bool colour) {
    const XnUInt64 stamp = XnUInt64(id) * 1000000 / 30;
    std::vector<uint16_t> samples(kW * kH, static_cast<uint16_t>(1000 + id % 1000));
    std::vector<uint8_t> rgb(kW * kH * 3, static_cast<uint8_t>(id));
    xnMockDepthSetData(depth, id, stamp, kW * kH * 2, samples.data());
    if (colour) {
      xnMockImageSetData(image, id, stamp, kW * kH * 3, rgb.data());
    } else {
      xnMockIRSetData(infra, id, stamp, kW * kH * 2, samples.data());
    }
    sink.onFrames(depth, colour ? image : nullptr, colour ? nullptr : infra);
  }
  bool ok = false;

 private:
  bool make(XnProductionNodeType type, const char* name, int bytesPerPixel, XnNodeHandle* node) {
    if (xnCreateMockNode(context, type, name, node) != XN_STATUS_OK) return false;
    XnMapOutputMode mode{kW, kH, 30};
    bool good = xnSetIntProperty(*node, XN_PROP_SUPPORTED_MAP_OUTPUT_MODES_COUNT, 1) == XN_STATUS_OK &&
                xnSetGeneralProperty(*node, XN_PROP_SUPPORTED_MAP_OUTPUT_MODES, sizeof(mode), &mode) == XN_STATUS_OK &&
                xnSetMapOutputMode(*node, &mode) == XN_STATUS_OK &&
                xnSetIntProperty(*node, XN_PROP_BYTES_PER_PIXEL, bytesPerPixel) == XN_STATUS_OK;
    if (type == XN_NODE_TYPE_DEPTH) {
      XnFieldOfView fov{1.0, 0.78};
      good = good && xnSetGeneralProperty(*node, XN_PROP_FIELD_OF_VIEW, sizeof(fov), &fov) == XN_STATUS_OK &&
             xnSetIntProperty(*node, XN_PROP_DEVICE_MAX_DEPTH, 10000) == XN_STATUS_OK;
    } else if (type == XN_NODE_TYPE_IMAGE) {
      XnSupportedPixelFormats formats;
      std::memset(&formats, 0, sizeof(formats));
      formats.m_bRGB24 = TRUE;
      good = good &&
             xnSetGeneralProperty(*node, XN_PROP_SUPPORTED_PIXEL_FORMATS, sizeof(formats), &formats) == XN_STATUS_OK &&
             xnSetIntProperty(*node, XN_PROP_PIXEL_FORMAT, XN_PIXEL_FORMAT_RGB24) == XN_STATUS_OK;
    }
    return good && xnSetIntProperty(*node, XN_PROP_STATE_READY, 1) == XN_STATUS_OK;
  }
  XnContext* context = nullptr;
  XnNodeHandle depth = nullptr, image = nullptr, infra = nullptr;
};

// Waits until the recorder has written `count` frame sets (the bound only keeps a broken run from
// hanging).
bool writtenReaches(const ofxOpenNIRecorder& recorder, uint64_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (recorder.framesWritten() < count && !recorder.failed() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return recorder.framesWritten() >= count;
}

TEST(RecorderWhileShowing, ElevenHundredSwapsGiveAFileThatPlays) {
  // Each swap of colour for infrared and back: the file must stay within what players accept
  // (node numbers up to 1,024), and every frame set must be in it.
  constexpr int kSwaps = 1100;
  SmallStreams streams;
  ASSERT_TRUE(streams.ok);
  const std::string out = sensortest::freshPath("swaps") + ".oni";
  ofxOpenNIRecorder recorder;
  std::string why;
  ASSERT_TRUE(recorder.start(out, false, &why)) << why;
  for (int k = 0; k <= kSwaps; ++k) {
    streams.offer(recorder, static_cast<XnUInt32>(k + 1), k % 2 == 0);
    ASSERT_TRUE(writtenReaches(recorder, static_cast<uint64_t>(k + 1))) << "set " << k + 1 << ": " << recorder.failed();
  }
  ASSERT_TRUE(recorder.stop(&why)) << why;
  EXPECT_EQ(recorder.framesWritten(), static_cast<uint64_t>(kSwaps + 1));
  EXPECT_TRUE(ofCheckRecordingFile(out, &why)) << why;
  EXPECT_TRUE(ofProbeRecording(out, 2, 10, &why)) << why;
  const PlayedFile played = playToEnd(out);
  ASSERT_EQ(played.openStatus, XN_STATUS_OK) << xnGetStatusString(played.openStatus);
  EXPECT_EQ(played.depth.size(), static_cast<std::size_t>(kSwaps + 1));
  EXPECT_EQ(played.image.size(), static_cast<std::size_t>(kSwaps / 2 + 1));
  EXPECT_EQ(played.infra.size(), static_cast<std::size_t>(kSwaps / 2));
}

struct ColourFormatCase {
  const char* name;
  const char* stream;  // mockrec::parseStream text
  std::size_t bytesPerFrame;
  std::size_t redOfPixel2x1;  // where the frame holds the red of pixel (2, 1) (YUV422: its Y)
};

TEST(RecorderColourFormats, ReRecordingAPictureJpegCannotTakePlays) {
  const ColourFormatCase cases[] = {
      {"YUV422", "image-yuv422", 640 * 480 * 2, (640 + 2) * 2 + 1},
      {"grey 8-bit", "image-gray", 640 * 480, 640 + 2},
  };
  for (const ColourFormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    mockrec::Stream depth, picture;
    ASSERT_TRUE(mockrec::parseStream("depth", &depth));
    ASSERT_TRUE(mockrec::parseStream(c.stream, &picture));
    const std::string source = sensortest::freshPath("colour-source") + ".oni";
    std::string why;
    ASSERT_TRUE(mockrec::write(source, {depth, picture}, 20, &why)) << why;
    const std::string out = sensortest::freshPath("colour-again") + ".oni";
    auto recorder = std::make_shared<ofxOpenNIRecorder>();
    {
      PlayingSensor playing(source, true, false);
      ASSERT_TRUE(recorder->start(out, false, &why)) << why;
      playing.sensor.setFrameSink(recorder);
      ASSERT_EQ(takeFrames(playing.sensor, 10), 10u);
      playing.sensor.setFrameSink(nullptr);
      ASSERT_TRUE(recorder->stop(&why)) << why;
    }
    ASSERT_GE(recorder->framesWritten(), 5u);
    EXPECT_TRUE(ofCheckRecordingFile(out, &why)) << why;
    // The probe gives up on a file OpenNI's reader stalls on (a picture node added twice).
    ASSERT_TRUE(ofProbeRecording(out, 2, 10, &why)) << why;
    const PlayedFile played = playToEnd(out);
    ASSERT_EQ(played.openStatus, XN_STATUS_OK) << xnGetStatusString(played.openStatus);
    EXPECT_EQ(played.depth.size(), recorder->framesWritten());
    ASSERT_EQ(played.image.size(), recorder->framesWritten());
    // Kept as it came: the picture of the frame the depth shows, byte for byte.
    for (std::size_t i = 0; i < played.image.size(); ++i) {
      ASSERT_EQ(played.image[i].size(), c.bytesPerFrame);
      const int frame = static_cast<int>(played.depth[i][0]) - mockrec::depthAt(0, 0, 0);
      const mockrec::Rgb want = mockrec::colorAt(frame, 2, 1);
      EXPECT_EQ(played.image[i][c.redOfPixel2x1], want.r) << "frame " << frame;
    }
  }
}

TEST(RecorderSourceTime, TakesTheSecondsOfTheSourceAskedFor) {
  // One second of the source at 30 frames a second: frames stamped within 1 s of the first (31 of
  // them, 1 s apart end to end), then nothing more, however many come.
  SmallStreams streams;
  ASSERT_TRUE(streams.ok);
  const std::string out = sensortest::freshPath("seconds") + ".oni";
  ofxOpenNIRecorder recorder;
  recorder.setSourceSecondsLimit(1);
  std::string why;
  ASSERT_TRUE(recorder.start(out, false, &why)) << why;
  for (XnUInt32 id = 1; id <= 45; ++id) {
    streams.offer(recorder, id, true);
    if (id <= 31) {
      ASSERT_TRUE(writtenReaches(recorder, id)) << "frame " << id;
      EXPECT_FALSE(recorder.limitReached()) << "frame " << id;
    } else {
      EXPECT_TRUE(recorder.limitReached()) << "frame " << id;
    }
  }
  ASSERT_TRUE(recorder.stop(&why)) << why;
  EXPECT_EQ(recorder.framesWritten(), 31u);
  EXPECT_DOUBLE_EQ(recorder.sourceSecondsWritten(), 1.0);
  const PlayedFile played = playToEnd(out);
  ASSERT_EQ(played.openStatus, XN_STATUS_OK) << xnGetStatusString(played.openStatus);
  ASSERT_EQ(played.depthStamps.size(), 31u);
  EXPECT_EQ(played.depthStamps.back() - played.depthStamps.front(), 1000000u);
}

struct BadDestination {
  const char* name;
  std::string path;
  const char* reason;  // part of the one line
};

TEST(RecorderDestination, RefusesWhatCannotBeWritten) {
  const std::string dir = sensortest::tempDir();
  const std::string file = sensortest::freshPath("plain-file");
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  const BadDestination cases[] = {
      {"missing folder", dir + "/no-such-folder/out.oni", "does not exist"},
      {"a file as folder", file + "/out.oni", "does not exist"},
      {"a folder as file", dir, "is a folder"},
      {"no file name", "", "no file"},
      {"a file system without room", "/proc/depthviewer-test.oni", "is full"},
      {"a device that takes no byte", "/dev/full", "is not a regular file"},
  };
  for (const BadDestination& c : cases) {
    SCOPED_TRACE(c.name);
    ofxOpenNIRecorder recorder;
    std::string why;
    EXPECT_FALSE(recorder.start(c.path, false, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_FALSE(recorder.isRecording());
    // Frames offered to a recorder that did not start are ignored.
    recorder.onFrames(nullptr, nullptr, nullptr);
    EXPECT_EQ(recorder.framesWritten(), 0u);
  }
}

}  // namespace

#ifdef DV_SOFTDEVICE_DIR
#include "LiveSensor.h"

namespace {

// The software sensor's modules, with OpenNI's mock nodes (the recorder's stand-ins need them, as
// the machine's own list has them), for one test; the sensor tests' list comes back afterwards.
class LiveRecordingModules {
 public:
  LiveRecordingModules() {
    const char* was = std::getenv("OPEN_NI_INSTALL_PATH");
    previous = was ? was : "";
    ok = ofUseOpenNIModules(sensortest::tempDir() + "/live-recording", true,
                            std::string(DV_SOFTDEVICE_DIR) + "/var/lib/ni/modules.xml");
  }
  ~LiveRecordingModules() { setenv("OPEN_NI_INSTALL_PATH", previous.c_str(), 1); }
  LiveRecordingModules(const LiveRecordingModules&) = delete;
  LiveRecordingModules& operator=(const LiveRecordingModules&) = delete;
  bool ok = false;

 private:
  std::string previous;
};

TEST(RecorderLive, RecordingFromTheSoftwareDeviceWithASwapPlays) {
  const std::string out = sensortest::freshPath("live") + ".oni";
  uint64_t written = 0;
  {
    LiveRecordingModules modules;
    ASSERT_TRUE(modules.ok);
    ofxOpenNI sensor;
    livetest::startLive(sensor);
    ASSERT_TRUE(sensor.isDeviceReady());
    ASSERT_TRUE(livetest::pumpUntil(sensor, [] { return true; })) << "no frame from the software device";
    auto recorder = std::make_shared<ofxOpenNIRecorder>();
    std::string why;
    ASSERT_TRUE(recorder->start(out, false, &why)) << why;
    sensor.setFrameSink(recorder);
    const uint64_t first = sensor.getFrameCount();
    livetest::pumpUntil(sensor, [&] { return sensor.getFrameCount() >= first + 15; });
    ASSERT_TRUE(sensor.removeImageGenerator());
    ASSERT_TRUE(sensor.addInfraGenerator());
    const uint64_t swapped = sensor.getFrameCount();
    livetest::pumpUntil(sensor, [&] { return sensor.getFrameCount() >= swapped + 15; });
    sensor.setFrameSink(nullptr);
    ASSERT_TRUE(recorder->stop(&why)) << why;
    written = recorder->framesWritten();
    sensor.stop();
  }
  std::string why;
  EXPECT_TRUE(ofCheckRecordingFile(out, &why)) << why;
  const PlayedFile played = playToEnd(out);
  ASSERT_EQ(played.openStatus, XN_STATUS_OK) << xnGetStatusString(played.openStatus);
  EXPECT_GE(written, 25u);
  EXPECT_EQ(played.depth.size(), written);
  EXPECT_GT(played.image.size(), 5u);
  EXPECT_GT(played.infra.size(), 5u);
  // Registered depth: every recorded frame is one whole scene frame, in the order shown.
  int previous = 0;
  for (std::size_t i = 0; i < played.depth.size(); ++i) {
    const int f = stampedFrame(played.depth[i]);
    ASSERT_GT(f, previous) << "recorded frame " << i;
    previous = f;
    int wrong = 0;
    for (int y = 0; y < scene::kHeight; ++y) {
      for (int x = 0; x < scene::kWidth; ++x) {
        wrong += played.depth[i][static_cast<std::size_t>(y) * scene::kWidth + x] != scene::depthAt(f, x, y);
      }
    }
    EXPECT_EQ(wrong, 0) << "scene frame " << f;
  }
}

}  // namespace
#endif
