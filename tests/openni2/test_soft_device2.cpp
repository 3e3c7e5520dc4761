// The software sensor's OpenNI 2 driver through OpenNI 2's public API, loaded from the build's
// private OpenNI 2 folder (LD_LIBRARY_PATH): enumeration and serials, every mode of every stream
// against the scene, registration, mirror, depth/colour frame sync, the colour/infrared exclusion,
// timestamps on the clock's schedule, OpenNI 2's own recorder and player, and (in the runs that set
// their variables) two devices and an unplug and replug.
#include <gtest/gtest.h>

#include <OpenNI.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ofSoftDevice.h"
#include "ofSyntheticScene.h"
#include "oni2_start.h"

namespace {

namespace scene = ofSyntheticScene;
namespace sd = ofSoftDevice;
using namespace openni;
using SteadyClock = std::chrono::steady_clock;

// Polls `done` (every few ms) until it holds or `seconds` pass; whether it held.
template <class Done>
bool pollUntil(Done done, double seconds = 30) {
  const auto until = SteadyClock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (SteadyClock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool envSet(const char* name) { return std::getenv(name) != nullptr && *std::getenv(name) != '\0'; }

// One OpenNI 2 for the whole program, as for any OpenNI 2 application.
class OpenNI2Env : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(oni2start::start()) << OpenNI::getExtendedError(); }
  void TearDown() override { OpenNI::shutdown(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new OpenNI2Env);

std::vector<DeviceInfo> devicesNow() {
  Array<DeviceInfo> list;
  OpenNI::enumerateDevices(&list);
  std::vector<DeviceInfo> out;
  for (int i = 0; i < list.getSize(); ++i) out.push_back(list[i]);
  return out;
}

std::string serialOf(Device& device) {
  char serial[ONI_MAX_STR] = {0};
  int size = sizeof(serial);
  if (device.getProperty(ONI_DEVICE_PROPERTY_SERIAL_NUMBER, serial, &size) != STATUS_OK) return "(no serial)";
  return serial;
}

std::string uriOf(int index) { return "dvsoft://" + sd::serialOf(index); }

// What a picture of a mode should hold, from the scene and the device's documented geometry.
struct Look {
  int width = 640;
  bool registered = false;
  bool mirror = false;
  int device = 0;
};
int unmirrored(int x, const Look& l) { return l.mirror ? l.width - 1 - x : x; }
uint16_t expectedDepth(int frame, int x, int y, const Look& l) {
  const int sx = sd::depthSourceColumn(unmirrored(x, l), l.width, l.registered);
  const int sy = sd::pictureToScene(y, l.width);
  return sx < 0 || sy >= scene::kHeight ? 0 : scene::depthAt(frame, sx, sy);
}
scene::Rgb expectedColour(int frame, int x, int y, const Look& l) {
  const int sx = sd::pictureToScene(unmirrored(x, l), l.width), sy = sd::pictureToScene(y, l.width);
  if (sy >= scene::kHeight) return {0, 0, 0};
  if (l.device == 1 && scene::isBox(frame, sx, sy))
    return {sd::kSecondBoxColour.r, sd::kSecondBoxColour.g, sd::kSecondBoxColour.b};
  return scene::colorAt(frame, sx, sy);
}
uint16_t expectedInfra(int frame, int x, int y, const Look& l) {
  const int ux = unmirrored(x, l), sy = sd::pictureToScene(y, l.width);
  if (scene::isPictureStamp(sd::pictureToScene(ux, l.width), sy)) return uint16_t(frame);
  const int sx = sd::depthSourceColumn(ux, l.width, false);
  return sx < 0 || sy >= scene::kHeight ? 0 : scene::infraAt(frame, sx, sy);
}
uint8_t luma(const scene::Rgb& c) { return uint8_t(std::lround(0.299 * c.r + 0.587 * c.g + 0.114 * c.b)); }

// The scene frame a depth picture holds by its stamp in row 0, -1 when it holds none.
int depthFrame(const VideoFrameRef& f, const Look& l) {
  const auto* px = static_cast<const uint16_t*>(f.getData());
  return scene::frameOfDepthStamp(0, [&](int sceneColumn) {
    const int x = (sceneColumn - (l.registered ? 0 : sd::kViewpointOffset)) * l.width / scene::kWidth;
    return px[l.mirror ? l.width - 1 - x : x];
  });
}

// Empty when every pixel of the frame is the scene's at `frame`; otherwise the first difference.
std::string diffFrame(const VideoFrameRef& f, int frame, const Look& l) {
  const int w = f.getWidth(), h = f.getHeight();
  const auto* bytes = static_cast<const uint8_t*>(f.getData());
  const PixelFormat format = f.getVideoMode().getPixelFormat();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      long got, want;
      if (format == PIXEL_FORMAT_DEPTH_1_MM) {
        got = reinterpret_cast<const uint16_t*>(bytes)[y * w + x], want = expectedDepth(frame, x, y, l);
      } else if (format == PIXEL_FORMAT_GRAY16) {
        got = reinterpret_cast<const uint16_t*>(bytes)[y * w + x], want = expectedInfra(frame, x, y, l);
      } else if (format == PIXEL_FORMAT_RGB888) {
        const uint8_t* p = bytes + 3 * (y * w + x);
        const scene::Rgb c = expectedColour(frame, x, y, l);
        got = p[0] << 16 | p[1] << 8 | p[2], want = c.r << 16 | c.g << 8 | c.b;
      } else if (format == PIXEL_FORMAT_GRAY8) {
        got = bytes[y * w + x], want = luma(expectedColour(frame, x, y, l));
      } else {  // YUV422, U Y0 V Y1: the luma
        got = bytes[2 * (y * w + x) + 1], want = luma(expectedColour(frame, x, y, l));
      }
      if (got != want) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") of frame " + std::to_string(frame) + ": " +
               std::to_string(got) + ", the scene's " + std::to_string(want);
      }
    }
  }
  return "";
}

// The frame a picture of any stream holds: from the depth stamp, the colour stamp (RGB), the
// infrared stamp, or (grey and YUV, whose stamps keep only a luma) the first frame that fits.
int frameOf(const VideoFrameRef& f, const Look& l) {
  const PixelFormat format = f.getVideoMode().getPixelFormat();
  const auto* bytes = static_cast<const uint8_t*>(f.getData());
  const int x0 = l.mirror ? l.width - 1 : 0;
  if (format == PIXEL_FORMAT_DEPTH_1_MM) return depthFrame(f, l);
  if (format == PIXEL_FORMAT_GRAY16) return reinterpret_cast<const uint16_t*>(bytes)[x0];
  if (format == PIXEL_FORMAT_RGB888) return bytes[3 * x0] | bytes[3 * x0 + 1] << 8;
  for (int frame = 1; frame < 4000; ++frame) {
    if (diffFrame(f, frame, l).empty()) return frame;
  }
  return -1;
}

// Reads the next frame of a started stream, waiting at most 10 s for it (a stream that stops
// delivering fails the read instead of hanging the test).
Status readWithin(VideoStream& s, VideoFrameRef& f) {
  VideoStream* streams[] = {&s};
  int ready = -1;
  const Status waited = OpenNI::waitForAnyStream(streams, 1, &ready, 10000);
  return waited != STATUS_OK ? waited : s.readFrame(&f);
}

// Reads frames of a started stream until one has the mode's size (a change takes a frame or two).
bool readFrameOfSize(VideoStream& s, VideoFrameRef& f, int w, int h) {
  for (int i = 0; i < 60; ++i) {
    if (readWithin(s, f) != STATUS_OK) return false;
    if (f.getWidth() == w && f.getHeight() == h) return true;
  }
  return false;
}

// Whether a timestamp is a whole number of periods of an fps stream after `offset` us.
bool onTheGrid(uint64_t stamp, int fps, uint64_t offset = 0) {
  if (stamp < offset) return false;
  stamp -= offset;
  const uint64_t n = (stamp * fps + 500000) / 1000000;
  return stamp == n * 1000000 / fps;
}

class SoftDevice2 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pollUntil([] { return !devicesNow().empty(); })) << "no device";
    ASSERT_EQ(device.open(uriOf(0).c_str()), STATUS_OK) << OpenNI::getExtendedError();
  }
  void TearDown() override {
    for (VideoStream* s : {&depth, &colour, &infra}) s->destroy();
    device.close();
  }
  Device device;
  VideoStream depth, colour, infra;
};

}  // namespace

TEST_F(SoftDevice2, IsTheOneDeviceWithItsSerial) {
  if (envSet(sd::kDevicesEnv)) GTEST_SKIP() << "devices chosen by " << sd::kDevicesEnv;
  const std::vector<DeviceInfo> found = devicesNow();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(std::string(found[0].getUri()), uriOf(0));
  EXPECT_STREQ(found[0].getVendor(), sd::kVendor);
  EXPECT_STREQ(found[0].getName(), sd::kDeviceName);
  EXPECT_EQ(serialOf(device), sd::kSerial);
  EXPECT_TRUE(device.hasSensor(SENSOR_DEPTH));
  EXPECT_TRUE(device.hasSensor(SENSOR_COLOR));
  EXPECT_TRUE(device.hasSensor(SENSOR_IR));
}

// Every mode each sensor lists, set while the stream is stopped and again while it runs: frames
// of that size and format holding the scene, stamped on the mode's period, indices counting on.
TEST_F(SoftDevice2, EveryModeOfEveryStreamShowsTheScene) {
  struct Case {
    SensorType type;
    VideoStream* stream;
    size_t modes;
  };
  const Case cases[] = {{SENSOR_DEPTH, &depth, 4}, {SENSOR_COLOR, &colour, 15}, {SENSOR_IR, &infra, 2}};
  for (const Case& c : cases) {
    ASSERT_EQ(c.stream->create(device, c.type), STATUS_OK) << OpenNI::getExtendedError();
    const Array<VideoMode>& modes = c.stream->getSensorInfo().getSupportedVideoModes();
    ASSERT_EQ(size_t(modes.getSize()), c.modes) << "sensor " << c.type;
    for (int i = 0; i < modes.getSize(); ++i) {
      const VideoMode m = modes[i];
      SCOPED_TRACE("sensor " + std::to_string(c.type) + " mode " + std::to_string(m.getResolutionX()) + "x" +
                   std::to_string(m.getResolutionY()) + "@" + std::to_string(m.getFps()) + " format " +
                   std::to_string(m.getPixelFormat()));
      for (bool whileRunning : {false, true}) {
        if (!whileRunning) c.stream->stop();
        ASSERT_EQ(c.stream->setVideoMode(m), STATUS_OK);
        if (!whileRunning) {
          ASSERT_EQ(c.stream->start(), STATUS_OK);
        }
        EXPECT_EQ(c.stream->getVideoMode().getResolutionX(), m.getResolutionX());
        VideoFrameRef a, b;
        ASSERT_TRUE(readFrameOfSize(*c.stream, a, m.getResolutionX(), m.getResolutionY()));
        while (a.getVideoMode().getPixelFormat() != m.getPixelFormat()) ASSERT_EQ(readWithin(*c.stream, a), STATUS_OK);
        ASSERT_EQ(readWithin(*c.stream, b), STATUS_OK);
        const Look look{m.getResolutionX()};
        const int frame = frameOf(b, look);
        ASSERT_GT(frame, 0);
        EXPECT_EQ(diffFrame(b, frame, look), "");
        EXPECT_EQ(b.getStrideInBytes(), b.getDataSize() / b.getHeight());
        EXPECT_TRUE(onTheGrid(a.getTimestamp(), m.getFps())) << a.getTimestamp();
        EXPECT_TRUE(onTheGrid(b.getTimestamp(), m.getFps())) << b.getTimestamp();
        EXPECT_GT(b.getTimestamp(), a.getTimestamp());
        // Unless the machine was too late for a tick, the next period's frame.
        const int64_t periods = std::llround(double(b.getTimestamp() - a.getTimestamp()) * m.getFps() / 1e6);
        EXPECT_EQ(b.getFrameIndex() - a.getFrameIndex(), periods);
      }
    }
    c.stream->stop();
  }
}

// Registered, depth and colour of one moment come as a pair and line up: the box's depth lies
// exactly on the box's colour; unregistered, the depth camera sees the scene shifted.
TEST_F(SoftDevice2, RegisteredAndSyncedDepthLinesUpWithColour) {
  ASSERT_TRUE(device.isImageRegistrationModeSupported(IMAGE_REGISTRATION_DEPTH_TO_COLOR));
  ASSERT_EQ(depth.create(device, SENSOR_DEPTH), STATUS_OK);
  ASSERT_EQ(colour.create(device, SENSOR_COLOR), STATUS_OK);
  ASSERT_EQ(device.setDepthColorSyncEnabled(true), STATUS_OK) << OpenNI::getExtendedError();
  EXPECT_TRUE(device.getDepthColorSyncEnabled());
  ASSERT_EQ(depth.start(), STATUS_OK);
  ASSERT_EQ(colour.start(), STATUS_OK);
  for (bool registered : {true, false}) {
    SCOPED_TRACE(registered ? "registered" : "unregistered");
    ASSERT_EQ(device.setImageRegistrationMode(registered ? IMAGE_REGISTRATION_DEPTH_TO_COLOR : IMAGE_REGISTRATION_OFF),
              STATUS_OK);
    EXPECT_EQ(device.getImageRegistrationMode(),
              registered ? IMAGE_REGISTRATION_DEPTH_TO_COLOR : IMAGE_REGISTRATION_OFF);
    const Look look{640, registered};
    VideoFrameRef d, c;
    // Frames drawn before the change may still be queued: read until depth shows the new look.
    ASSERT_TRUE(pollUntil([&] {
      return readWithin(depth, d) == STATUS_OK && depthFrame(d, look) > 0 &&
             diffFrame(d, depthFrame(d, look), look).empty();
    }));
    // The pair of a moment: same index, same timestamp, same scene frame.
    VideoStream* both[] = {&depth, &colour};
    for (int pairs = 0; pairs < 5; ++pairs) {
      ASSERT_EQ(readWithin(depth, d), STATUS_OK);
      ASSERT_TRUE(pollUntil([&] {
        int ready = -1;
        if (OpenNI::waitForAnyStream(both + 1, 1, &ready, 0) != STATUS_OK) return false;
        return readWithin(colour, c) == STATUS_OK && c.getFrameIndex() >= d.getFrameIndex();
      }));
      EXPECT_EQ(c.getFrameIndex(), d.getFrameIndex());
      EXPECT_EQ(c.getTimestamp(), d.getTimestamp());
      const int frame = depthFrame(d, look);
      EXPECT_EQ(frameOf(c, look), frame);
      EXPECT_EQ(diffFrame(d, frame, look), "");
      int onBox = 0, redOnBox = 0;
      const auto* dp = static_cast<const uint16_t*>(d.getData());
      const auto* cp = static_cast<const uint8_t*>(c.getData());
      for (int i = 0; i < 640 * 480; ++i) {
        if (dp[i] != scene::kBoxDepth) continue;
        ++onBox;
        redOnBox += cp[3 * i] == 220 && cp[3 * i + 1] == 40 && cp[3 * i + 2] == 40;
      }
      EXPECT_GT(onBox, 0);
      if (registered) {
        EXPECT_EQ(redOnBox, onBox);
      } else {
        EXPECT_LT(redOnBox, onBox);
      }
    }
  }
}

// OpenNI 2's depth-to-colour conversion asks the driver: a depth pixel maps to the colour pixel
// that shows the same scene point, at any colour size, registered or not.
TEST_F(SoftDevice2, DepthToColourCoordinatesFollowTheViewpoint) {
  ASSERT_EQ(depth.create(device, SENSOR_DEPTH), STATUS_OK);
  ASSERT_EQ(colour.create(device, SENSOR_COLOR), STATUS_OK);
  struct Case {
    bool registered;
    int colourWidth, depthX, depthY, colourX, colourY;
  };
  // clang-format off
  const Case cases[] = {
      {false, 640, 100, 200, 100 + sd::kViewpointOffset, 200},
      {true, 640, 100, 200, 100, 200},
      {true, 1280, 100, 200, 200, 400},
      {false, 320, 100, 200, (100 + sd::kViewpointOffset) / 2, 100},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colourWidth) + (c.registered ? " registered" : " unregistered"));
    ASSERT_EQ(
        device.setImageRegistrationMode(c.registered ? IMAGE_REGISTRATION_DEPTH_TO_COLOR : IMAGE_REGISTRATION_OFF),
        STATUS_OK);
    VideoMode m = colour.getVideoMode();
    m.setResolution(c.colourWidth, c.colourWidth == 1280 ? 1024 : c.colourWidth * 3 / 4);
    m.setFps(c.colourWidth == 1280 ? 15 : 30);
    ASSERT_EQ(colour.setVideoMode(m), STATUS_OK);
    int x = -1, y = -1;
    ASSERT_EQ(CoordinateConverter::convertDepthToColor(depth, colour, c.depthX, c.depthY, scene::kWallDepth, &x, &y),
              STATUS_OK);
    EXPECT_EQ(x, c.colourX);
    EXPECT_EQ(y, c.colourY);
  }
}

TEST_F(SoftDevice2, MirrorFlipsEveryStream) {
  ASSERT_EQ(depth.create(device, SENSOR_DEPTH), STATUS_OK);
  ASSERT_EQ(colour.create(device, SENSOR_COLOR), STATUS_OK);
  ASSERT_EQ(infra.create(device, SENSOR_IR), STATUS_OK);
  for (VideoStream* s : {&depth, &colour, &infra}) {
    EXPECT_FALSE(s->getMirroringEnabled());
    ASSERT_EQ(s->setMirroringEnabled(true), STATUS_OK);
    EXPECT_TRUE(s->getMirroringEnabled());
    ASSERT_EQ(s->start(), STATUS_OK);
    const Look look{640, false, true};
    VideoFrameRef f;
    ASSERT_TRUE(pollUntil([&] { return readWithin(*s, f) == STATUS_OK && frameOf(f, look) > 0; }));
    EXPECT_EQ(diffFrame(f, frameOf(f, look), look), "") << "sensor " << s->getSensorInfo().getSensorType();
    s->stop();
  }
}

// One picture sensor: colour and infrared of a device never run together, whichever comes first.
TEST_F(SoftDevice2, ColourAndInfraredNeverRunTogether) {
  ASSERT_EQ(depth.create(device, SENSOR_DEPTH), STATUS_OK);
  ASSERT_EQ(colour.create(device, SENSOR_COLOR), STATUS_OK);
  ASSERT_EQ(infra.create(device, SENSOR_IR), STATUS_OK);
  ASSERT_EQ(depth.start(), STATUS_OK);
  ASSERT_EQ(colour.start(), STATUS_OK);
  EXPECT_NE(infra.start(), STATUS_OK);
  colour.stop();
  ASSERT_EQ(infra.start(), STATUS_OK);
  EXPECT_NE(colour.start(), STATUS_OK);
  VideoFrameRef f;
  ASSERT_EQ(readWithin(infra, f), STATUS_OK);
  EXPECT_EQ(f.getSensorType(), SENSOR_IR);
  ASSERT_EQ(readWithin(depth, f), STATUS_OK);
}

// OpenNI 2's own recorder writes what the driver delivers, and OpenNI 2's player plays it back:
// the recording is a device with both streams, every frame of it the scene's. With
// DV_SOFTDEVICE2_KEEP_RECORDING set, the recording is written there and kept (for other players).
TEST_F(SoftDevice2, OpenNI2sRecorderWritesARecordingItsPlayerPlays) {
  const char* keep = std::getenv("DV_SOFTDEVICE2_KEEP_RECORDING");
  const std::string path =
      keep != nullptr && *keep != '\0'
          ? std::string(keep)
          : (std::filesystem::temp_directory_path() / ("dv-softdevice2-" + std::to_string(getpid()) + ".oni")).string();
  std::filesystem::remove(path);
  ASSERT_EQ(depth.create(device, SENSOR_DEPTH), STATUS_OK);
  ASSERT_EQ(colour.create(device, SENSOR_COLOR), STATUS_OK);
  ASSERT_EQ(device.setImageRegistrationMode(IMAGE_REGISTRATION_DEPTH_TO_COLOR), STATUS_OK);
  ASSERT_EQ(depth.start(), STATUS_OK);
  ASSERT_EQ(colour.start(), STATUS_OK);
  int recorded = 0;
  {
    Recorder recorder;
    ASSERT_EQ(recorder.create(path.c_str()), STATUS_OK) << OpenNI::getExtendedError();
    ASSERT_EQ(recorder.attach(depth), STATUS_OK);
    ASSERT_EQ(recorder.attach(colour), STATUS_OK);
    ASSERT_EQ(recorder.start(), STATUS_OK);
    VideoFrameRef f;
    for (; recorded < 30; ++recorded) ASSERT_EQ(readWithin(depth, f), STATUS_OK);
    recorder.stop();
    recorder.destroy();
  }
  depth.stop();
  colour.stop();

  Device file;
  ASSERT_EQ(file.open(path.c_str()), STATUS_OK) << OpenNI::getExtendedError();
  EXPECT_TRUE(file.isFile());
  ASSERT_TRUE(file.hasSensor(SENSOR_DEPTH));
  ASSERT_TRUE(file.hasSensor(SENSOR_COLOR));
  PlaybackControl* playback = file.getPlaybackControl();
  ASSERT_NE(playback, nullptr);
  VideoStream fd, fc;
  ASSERT_EQ(fd.create(file, SENSOR_DEPTH), STATUS_OK);
  ASSERT_EQ(fc.create(file, SENSOR_COLOR), STATUS_OK);
  const int frames = playback->getNumberOfFrames(fd);
  EXPECT_GE(frames, recorded - 2);  // the recorder may start a frame or two after the first read
  EXPECT_LE(frames, recorded + 2);
  EXPECT_GT(playback->getNumberOfFrames(fc), 0);
  // Round again after the last frame (the loop reads only the recorded ones): OpenNI 2's file driver
  // may crash when a device closes after its player ran out of file.
  playback->setRepeatEnabled(true);
  playback->setSpeed(-1);  // a frame each read
  ASSERT_EQ(fd.start(), STATUS_OK);
  ASSERT_EQ(fc.start(), STATUS_OK);
  const Look look{640, true};
  int last = 0;
  for (int i = 0; i < frames; ++i) {
    VideoFrameRef f;
    ASSERT_EQ(readWithin(fd, f), STATUS_OK);
    ASSERT_EQ(f.getWidth(), 640);
    const int frame = depthFrame(f, look);
    ASSERT_GT(frame, last) << "frame " << i;
    EXPECT_EQ(diffFrame(f, frame, look), "") << "frame " << i;
    last = frame;
  }
  VideoFrameRef c;
  ASSERT_EQ(readWithin(fc, c), STATUS_OK);
  EXPECT_EQ(diffFrame(c, frameOf(c, look), look), "");
  fd.destroy();
  fc.destroy();
  file.close();
  if (keep == nullptr || *keep == '\0') std::filesystem::remove(path);
}

namespace {

struct Events : public OpenNI::DeviceConnectedListener,
                public OpenNI::DeviceDisconnectedListener,
                public OpenNI::DeviceStateChangedListener {
  Events() {
    OpenNI::addDeviceConnectedListener(this);
    OpenNI::addDeviceDisconnectedListener(this);
    OpenNI::addDeviceStateChangedListener(this);
  }
  ~Events() override {
    OpenNI::removeDeviceConnectedListener(this);
    OpenNI::removeDeviceDisconnectedListener(this);
    OpenNI::removeDeviceStateChangedListener(this);
  }
  void onDeviceConnected(const DeviceInfo* info) override {
    if (uriOf(0) == info->getUri()) ++connected;
  }
  void onDeviceDisconnected(const DeviceInfo* info) override {
    if (uriOf(0) == info->getUri()) ++disconnected;
  }
  void onDeviceStateChanged(const DeviceInfo* info, DeviceState state) override {
    if (uriOf(0) == info->getUri() && state == DEVICE_STATE_ERROR) ++errors;
  }
  std::atomic<int> connected{0}, disconnected{0}, errors{0};
};

}  // namespace

// Run with DV_SOFTDEVICE_UNPLUG_AFTER and DV_SOFTDEVICE_REPLUG_AFTER: the stream's frames stop
// after that many scene frames, OpenNI 2 reports the device gone (its state an error, then
// disconnected) and enumerates no device; once it is back, it is reported connected and a new
// open streams again.
TEST(SoftDevice2Faults, UnplugStopsTheFramesAndAReplugOpensAgain) {
  if (!envSet(sd::kUnplugAfterEnv) || !envSet(sd::kReplugAfterEnv)) GTEST_SKIP() << "needs the fault variables";
  const int unplugAfter = std::atoi(std::getenv(sd::kUnplugAfterEnv));
  Events events;
  ASSERT_TRUE(pollUntil([] { return !devicesNow().empty(); }));
  Device device;
  ASSERT_EQ(device.open(uriOf(0).c_str()), STATUS_OK);
  VideoStream depth;
  ASSERT_EQ(depth.create(device, SENSOR_DEPTH), STATUS_OK);
  ASSERT_EQ(depth.start(), STATUS_OK);
  VideoStream* streams[] = {&depth};
  int lastFrame = 0;
  const auto until = SteadyClock::now() + std::chrono::seconds(30);
  while (events.disconnected == 0 && SteadyClock::now() < until) {
    int ready = -1;
    if (OpenNI::waitForAnyStream(streams, 1, &ready, 50) != STATUS_OK) continue;
    VideoFrameRef f;
    ASSERT_EQ(readWithin(depth, f), STATUS_OK);
    lastFrame = depthFrame(f, Look{});
  }
  ASSERT_EQ(events.disconnected, 1);
  EXPECT_GE(events.errors, 1);
  EXPECT_EQ(lastFrame, unplugAfter);
  EXPECT_TRUE(devicesNow().empty());
  int ready = -1;
  EXPECT_EQ(OpenNI::waitForAnyStream(streams, 1, &ready, 300), STATUS_TIME_OUT);
  Device meanwhile;
  EXPECT_NE(meanwhile.open(uriOf(0).c_str()), STATUS_OK);

  ASSERT_TRUE(pollUntil([&] { return events.connected > 0; })) << "never back";
  ASSERT_EQ(devicesNow().size(), 1u);
  Device again;
  ASSERT_EQ(again.open(uriOf(0).c_str()), STATUS_OK) << OpenNI::getExtendedError();
  EXPECT_EQ(serialOf(again), sd::kSerial);
  VideoStream fresh;
  ASSERT_EQ(fresh.create(again, SENSOR_DEPTH), STATUS_OK);
  ASSERT_EQ(fresh.start(), STATUS_OK);
  VideoFrameRef f;
  ASSERT_EQ(readWithin(fresh, f), STATUS_OK);
  EXPECT_EQ(depthFrame(f, Look{}), 1);  // a fresh clock
  EXPECT_EQ(events.disconnected, 1);    // it stays
  fresh.destroy();
  again.close();
  depth.destroy();
  device.close();
}

// Run with DV_SOFTDEVICE_DEVICES=2 (and jitter and a first-frame delay): two devices in order with
// their serials, each streaming its own scene (the second's box blue) on the clock's schedule.
TEST(SoftDevice2Two, TwoDevicesEachWithItsSerialAndScene) {
  const char* devices = std::getenv(sd::kDevicesEnv);
  if (devices == nullptr || std::string(devices) != "2") GTEST_SKIP() << "needs " << sd::kDevicesEnv << "=2";
  const double delay = envSet(sd::kFirstFrameDelayEnv) ? std::atof(std::getenv(sd::kFirstFrameDelayEnv)) : 0;
  ASSERT_TRUE(pollUntil([] { return devicesNow().size() == 2; }));
  const std::vector<DeviceInfo> found = devicesNow();
  Device two[2];
  VideoStream colour[2], depth[2];
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(std::string(found[i].getUri()), uriOf(i));
    ASSERT_EQ(two[i].open(found[i].getUri()), STATUS_OK);
    EXPECT_EQ(serialOf(two[i]), sd::serialOf(i));
    ASSERT_EQ(colour[i].create(two[i], SENSOR_COLOR), STATUS_OK);
    ASSERT_EQ(depth[i].create(two[i], SENSOR_DEPTH), STATUS_OK);
    ASSERT_EQ(colour[i].start(), STATUS_OK);
    ASSERT_EQ(depth[i].start(), STATUS_OK);
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("device " + std::to_string(i));
    Look look;
    look.device = i;
    VideoFrameRef f, d;
    ASSERT_EQ(readWithin(colour[i], f), STATUS_OK);
    ASSERT_EQ(readWithin(depth[i], d), STATUS_OK);
    EXPECT_EQ(diffFrame(f, frameOf(f, look), look), "");
    EXPECT_EQ(diffFrame(d, depthFrame(d, look), look), "");
    // Late by the jitter, never stamped so: the schedule after the first-frame delay.
    const uint64_t offset = uint64_t(std::llround(delay * 1e6));
    EXPECT_TRUE(onTheGrid(f.getTimestamp(), 30, offset)) << f.getTimestamp();
    EXPECT_TRUE(onTheGrid(d.getTimestamp(), 30, offset)) << d.getTimestamp();
  }
  for (int i = 0; i < 2; ++i) {
    colour[i].destroy();
    depth[i].destroy();
    two[i].close();
  }
}

// Run with DV_SOFTDEVICE_NO_IMAGE=1: a device without a colour camera (as an Xtion PRO) offers
// depth and infrared, no colour stream and no registration onto colour.
TEST(SoftDevice2Faulty, ADeviceWithoutColourOffersDepthAndInfraredOnly) {
  if (!envSet(sd::kNoImageEnv)) GTEST_SKIP() << "needs " << sd::kNoImageEnv;
  ASSERT_TRUE(pollUntil([] { return !devicesNow().empty(); }));
  Device device;
  ASSERT_EQ(device.open(uriOf(0).c_str()), STATUS_OK);
  EXPECT_TRUE(device.hasSensor(SENSOR_DEPTH));
  EXPECT_TRUE(device.hasSensor(SENSOR_IR));
  EXPECT_FALSE(device.hasSensor(SENSOR_COLOR));
  EXPECT_FALSE(device.isImageRegistrationModeSupported(IMAGE_REGISTRATION_DEPTH_TO_COLOR));
  VideoStream colour, infra;
  EXPECT_NE(colour.create(device, SENSOR_COLOR), STATUS_OK);
  ASSERT_EQ(infra.create(device, SENSOR_IR), STATUS_OK);
  ASSERT_EQ(infra.start(), STATUS_OK);
  VideoFrameRef f;
  ASSERT_EQ(readWithin(infra, f), STATUS_OK);
  EXPECT_EQ(diffFrame(f, frameOf(f, Look{}), Look{}), "");
  infra.destroy();
  device.close();
}

// Run with DV_SOFTDEVICE_THROW_AFTER: the device clock fails like a faulty driver after that many
// scene frames. The stream's frames stop there and the device's state turns to an error, but the
// device stays on the bus: still enumerated, and a new open streams again.
TEST(SoftDevice2Faulty, AFailingClockStopsTheFramesAndTheDeviceStays) {
  if (!envSet(sd::kThrowAfterEnv)) GTEST_SKIP() << "needs " << sd::kThrowAfterEnv;
  const int throwAfter = std::atoi(std::getenv(sd::kThrowAfterEnv));
  Events events;
  ASSERT_TRUE(pollUntil([] { return !devicesNow().empty(); }));
  Device device;
  ASSERT_EQ(device.open(uriOf(0).c_str()), STATUS_OK);
  VideoStream depth;
  ASSERT_EQ(depth.create(device, SENSOR_DEPTH), STATUS_OK);
  ASSERT_EQ(depth.start(), STATUS_OK);
  VideoStream* streams[] = {&depth};
  int lastFrame = 0;
  const auto until = SteadyClock::now() + std::chrono::seconds(30);
  while (events.errors == 0 && SteadyClock::now() < until) {
    int ready = -1;
    if (OpenNI::waitForAnyStream(streams, 1, &ready, 50) != STATUS_OK) continue;
    VideoFrameRef f;
    ASSERT_EQ(readWithin(depth, f), STATUS_OK);
    lastFrame = depthFrame(f, Look{});
  }
  ASSERT_EQ(events.errors, 1);
  int ready = -1;
  while (OpenNI::waitForAnyStream(streams, 1, &ready, 0) == STATUS_OK) {  // frames queued before the fault
    VideoFrameRef f;
    ASSERT_EQ(depth.readFrame(&f), STATUS_OK);
    lastFrame = depthFrame(f, Look{});
  }
  EXPECT_EQ(lastFrame, throwAfter);
  EXPECT_EQ(OpenNI::waitForAnyStream(streams, 1, &ready, 300), STATUS_TIME_OUT);
  EXPECT_EQ(events.disconnected, 0);
  EXPECT_EQ(devicesNow().size(), 1u);
  depth.destroy();
  device.close();
  Device again;
  ASSERT_EQ(again.open(uriOf(0).c_str()), STATUS_OK);
  VideoStream fresh;
  ASSERT_EQ(fresh.create(again, SENSOR_DEPTH), STATUS_OK);
  ASSERT_EQ(fresh.start(), STATUS_OK);
  VideoFrameRef f;
  ASSERT_EQ(readWithin(fresh, f), STATUS_OK);
  EXPECT_EQ(depthFrame(f, Look{}), 1);
  fresh.destroy();
  again.close();
}
