// The sensor layer on a live device (the software sensor): set-up, frame sync, the colour and
// infrared swap, output mode, mirror and registration, and a device that stops delivering.
#include <gtest/gtest.h>

#include <XnOpenNI.h>

#include <chrono>
#include <string>
#include <thread>

#include "LiveSensor.h"
#include "TestLogChannel.h"
#include "ofPointCloud.h"

using namespace livetest;

namespace {

std::string ok(const std::string& text) { return text + "status:" + xnGetStatusString(XN_STATUS_OK); }

// The samples the viewer's cloud takes of a raw depth frame: every 4th pixel with a reading.
std::size_t cloudSamples(const ofPixels16& raw) {
  std::size_t n = 0;
  for (int y = 0; y < raw.getHeight() && y < ofPointCloud::kGridHeight; y += ofPointCloud::kStep) {
    for (int x = 0; x < raw.getWidth() && x < ofPointCloud::kGridWidth; x += ofPointCloud::kStep) {
      n += raw.getPixels()[static_cast<std::size_t>(y) * raw.getWidth() + x] > 0 ? 1 : 0;
    }
  }
  return n;
}

int countLines(const ScopedLogCapture& log, const std::string& text) {
  int n = 0;
  for (const auto& line : log.lines()) n += line.message == text ? 1 : 0;
  return n;
}

}  // namespace

TEST(LiveSensor, SetUpFindsTheDeviceAndStartsItsStreams) {
  LiveDevice live;
  ScopedLogCapture log;
  {
    ofxOpenNI sensor;
    startLive(sensor);
    EXPECT_TRUE(sensor.isDeviceReady());
    EXPECT_EQ(sensor.getNumDevices(), 1);
    EXPECT_TRUE(sensor.isDepthOn());
    EXPECT_TRUE(sensor.isImageOn());
    const std::string depthName = xnGetNodeName(sensor.getDepthGenerator());
    const std::string imageName = xnGetNodeName(sensor.getImageGenerator());
    EXPECT_TRUE(pumpUntil(sensor, [&] { return sensor.getWidth() == 640.0f; }));
    sensor.stop();
    const std::string id = std::to_string(sensor.getInstanceID());
    XnVersion v{};
    xnGetVersion(&v);
    const std::string version = std::to_string(v.nMajor) + "." + std::to_string(v.nMinor) + "." +
                                std::to_string(v.nMaintenance) + "." + std::to_string(v.nBuild);
    const std::string expected[] = {
        "Init context...",
        ok("Context initilized"),
        "openni driver version: " + version,
        "Init device...",
        ok("Enumerate devices"),
        "Found1devices connected",
        ok("Creating production tree for device " + id),
        "Adding generator typeXN_NODE_TYPE_DEPTH",
        ok("Creating XN_NODE_TYPE_DEPTH generator"),
        ok("Setting " + depthName + " resolution: 640 x 480 at 30fps"),
        ok("Starting XN_NODE_TYPE_DEPTH generator"),
        "Adding generator typeXN_NODE_TYPE_IMAGE",
        ok("Creating XN_NODE_TYPE_IMAGE generator"),
        ok("Setting " + imageName + " resolution: 640 x 480 at 30fps"),
        ok("Starting XN_NODE_TYPE_IMAGE generator"),
        "Starting ofxOpenNI with threading",
    };
    // In this order, each once.
    std::size_t at = 0;
    for (const std::string& text : expected) {
      EXPECT_EQ(countLines(log, text), 1) << text;
      while (at < log.lines().size() && log.lines()[at].message != text) ++at;
      EXPECT_LT(at, log.lines().size()) << text << " comes out of order";
    }
    EXPECT_EQ(log.channel().count(LOG_ERROR), 0);
    EXPECT_EQ(log.channel().count(LOG_WARNING), 0);
  }
}

// Every taken frame holds depth and colour of the same moment, each wholly one scene frame, and
// the frames move on.
TEST(LiveSensor, EveryTakenFrameIsDepthAndColourOfOneMoment) {
  LiveDevice live;
  ofxOpenNI sensor;
  startLive(sensor);
  int taken = 0, last = 0, torn = 0;
  pumpUntil(sensor, [&] {
    const int depth = depthFrame(sensor.getDepthRawPixels(), Look{});
    const int colour = colourFrame(sensor.getImagePixels(), false);
    if (depth == 0 || colour == 0) {
      // The first frames may come before the registration took hold.
      torn += taken > 0 ? 1 : 0;
      return false;
    }
    EXPECT_EQ(depth, colour) << "depth and colour of different moments";
    EXPECT_GT(depth, last);
    last = depth;
    return ++taken == 12;
  });
  EXPECT_EQ(taken, 12);
  EXPECT_EQ(torn, 0);
  sensor.stop();
}

// 'i' on a live device: colour to infrared and back. Each way the new picture comes within three
// frame periods (counted in the scene frames depth shows), and depth keeps coming meanwhile.
TEST(LiveSensor, SwapsColourAndInfraredWithinThreeFrames) {
  LiveDevice live;
  ofxOpenNI sensor;
  startLive(sensor);
  int depthNow = 0;
  ASSERT_TRUE(pumpUntil(sensor, [&] { return (depthNow = depthFrame(sensor.getDepthRawPixels(), Look{})) > 0; }));
  for (bool toInfra : {true, false}) {
    SCOPED_TRACE(toInfra ? "to infrared" : "to colour");
    if (toInfra) {
      ASSERT_TRUE(sensor.removeImageGenerator());
      ASSERT_TRUE(sensor.addInfraGenerator());
    } else {
      ASSERT_TRUE(sensor.removeInfraGenerator());
      ASSERT_TRUE(sensor.addImageGenerator());
      // Registration belongs to the colour node: the new one is registered again, as the viewer does.
      sensor.registerDepthToImage();
    }
    // Counted from the first depth frame taken after the swap.
    int swappedAt = 0;
    int depthBefore = depthNow, stalled = 0;
    int arrivedAt = 0;
    pumpUntil(sensor, [&] {
      // Unregistered (infrared) or not yet registered depth is drawn from the other viewpoint.
      int depth = depthFrame(sensor.getDepthRawPixels(), Look{});
      if (depth == 0) depth = depthFrame(sensor.getDepthRawPixels(), Look{false, false});
      if (depth == 0) return false;
      stalled += depth <= depthBefore ? 1 : 0;
      depthBefore = depthNow = depth;
      if (swappedAt == 0) swappedAt = depth;
      const ofPixels& picture = sensor.getImagePixels();
      const bool arrived = toInfra ? isInfraFrame(picture, depth, false) : colourFrame(picture, false) == depth;
      if (arrived) arrivedAt = depth;
      return arrived;
    });
    ASSERT_GT(arrivedAt, 0) << "the new picture never came";
    EXPECT_LE(arrivedAt - swappedAt, 3);
    EXPECT_EQ(stalled, 0) << "depth stood still while the picture changed";
    EXPECT_EQ(sensor.isInfraOn(), toInfra);
    EXPECT_EQ(sensor.isImageOn(), !toInfra);
  }
  sensor.stop();
}

// Depth to 320 x 240 and back: the buffers, the texture and the viewer's cloud follow, and every
// frame taken after the change is wholly a frame of the new size (none stale, none torn).
TEST(LiveSensor, DepthResolutionChangesAndComesBack) {
  LiveDevice live;
  ofxOpenNI sensor;
  ofPointCloud cloud;
  startLive(sensor);
  ASSERT_TRUE(pumpUntil(sensor, [&] { return depthFrame(sensor.getDepthRawPixels(), Look{}) > 0; }));
  for (int width : {320, 640}) {
    SCOPED_TRACE(width);
    ASSERT_TRUE(sensor.setGeneratorResolution(sensor.getDepthGenerator(), width, width * 3 / 4, 30));
    int good = 0, bad = 0;
    bool seen = false;
    pumpUntil(sensor, [&] {
      const ofPixels16& raw = sensor.getDepthRawPixels();
      if (raw.getWidth() != width) {
        bad += seen ? 1 : 0;  // an old-size frame after a new-size one: stale
        return false;
      }
      seen = true;
      if (depthFrame(raw, Look{}) > 0) {
        ++good;
      } else {
        ++bad;
      }
      EXPECT_EQ(sensor.getDepthPixels().getWidth(), width);
      EXPECT_EQ(sensor.getDepthTexture().getWidth(), static_cast<float>(width));
      // The cloud is made of this frame's samples, all inside the new size.
      cloud.build(raw, sensor.getImagePixels(), sensor);
      EXPECT_EQ(cloud.projective().size(), cloudSamples(raw));
      for (const ofVector3& p : cloud.projective()) {
        if (p.x >= width || p.y >= width * 3 / 4) {
          ADD_FAILURE() << "a cloud point at " << p.x << ", " << p.y << " outside " << width;
          break;
        }
      }
      return good == 5;
    });
    EXPECT_EQ(good, 5);
    EXPECT_EQ(bad, 0);
  }
  sensor.stop();
}

// Mirror and registration, each on and off, show in the pictures.
TEST(LiveSensor, MirrorAndRegistrationShowInThePictures) {
  LiveDevice live;
  ofxOpenNI sensor;
  startLive(sensor, false);
  const Look looks[] = {{false, false}, {true, false}, {true, true}, {false, true}, {false, false}};
  for (const Look& look : looks) {
    SCOPED_TRACE(std::string(look.registered ? "registered" : "unregistered") + (look.mirrored ? ", mirrored" : ""));
    if (look.registered) {
      EXPECT_TRUE(sensor.registerDepthToImage());
    } else {
      EXPECT_EQ(xnResetViewPoint(sensor.getDepthGenerator()), XN_STATUS_OK);
    }
    sensor.setMirror(look.mirrored);
    // Three frames in a row as this look draws them; once it showed, never one as the other
    // viewpoint would draw it (frames taken before the change may still come first).
    int inRow = 0, back = 0;
    bool seen = false;
    const bool shown = pumpUntil(sensor, [&] {
      const int depth = depthFrame(sensor.getDepthRawPixels(), look);
      const int colour = colourFrame(sensor.getImagePixels(), look.mirrored);
      const Look other{!look.registered, look.mirrored};
      if (seen && depthFrame(sensor.getDepthRawPixels(), other) > 0) ++back;
      seen = seen || depth > 0;
      inRow = depth > 0 && depth == colour ? inRow + 1 : 0;
      return inRow == 3;
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(back, 0) << "frames of the old look came after the new one";
  }
  sensor.stop();
}

// A device that stops delivering: the sensor says so once, keeps its last picture, and its stop
// returns within a second.
TEST(LiveSensor, AnUnplugIsLoggedOnceAndStopStillReturnsPromptly) {
  LiveDevice live(ofSoftDevice::kUnplugAfterEnv, "12");
  ScopedLogCapture log;
  ofxOpenNI sensor;
  startLive(sensor);
  ASSERT_TRUE(pumpUntil(sensor, [&] { return depthFrame(sensor.getDepthRawPixels(), Look{}) > 0; }));
  // Until the device is gone, then a while longer: the worker looks many times meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (xnGetNodeErrorState(sensor.getDepthGenerator()) == XN_STATUS_OK && std::chrono::steady_clock::now() < until) {
    sensor.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(xnGetNodeErrorState(sensor.getDepthGenerator()), XN_STATUS_DEVICE_NOT_CONNECTED);
  for (int i = 0; i < 100; ++i) {
    sensor.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int last = depthFrame(sensor.getDepthRawPixels(), Look{});
  EXPECT_GT(last, 0);
  EXPECT_LE(last, 12);
  const auto before = std::chrono::steady_clock::now();
  sensor.stop();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  EXPECT_LT(seconds, 1.0);
  const std::string gone =
      std::string("The device stopped delivering frames: ") + xnGetStatusString(XN_STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(countLines(log, gone), 1);
}

// Cropping on live nodes: cropped depth lands at its window in a full frame (no reading around
// it), a cropped colour picture is its window; the uncropped stream tells the frame.
TEST(LiveSensor, CroppedStreamsShowTheirWindow) {
  LiveDevice live;
  ofxOpenNI sensor;
  startLive(sensor);
  const XnCropping window{TRUE, 96, 80, 200, 160};
  const XnCropping none{FALSE, 0, 0, 0, 0};

  ASSERT_EQ(xnSetCropping(sensor.getDepthGenerator(), &window), XN_STATUS_OK);
  auto depthInWindow = [&] {
    const int f = colourFrame(sensor.getImagePixels(), false);
    const ofPixels16& raw = sensor.getDepthRawPixels();
    if (f == 0 || raw.getWidth() != 640 || raw.getHeight() != 480) return false;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool inside = x >= 96 && x < 96 + 200 && y >= 80 && y < 80 + 160;
        if (raw.getPixels()[y * 640 + x] != (inside ? scene::depthAt(f, x, y) : 0)) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(pumpUntil(sensor, depthInWindow)) << "cropped depth never showed at its window";

  ASSERT_EQ(xnSetCropping(sensor.getDepthGenerator(), &none), XN_STATUS_OK);
  ASSERT_EQ(xnSetCropping(sensor.getImageGenerator(), &window), XN_STATUS_OK);
  auto colourIsWindow = [&] {
    const int f = depthFrame(sensor.getDepthRawPixels(), Look{});
    const ofPixels& pic = sensor.getImagePixels();
    if (f == 0 || pic.getWidth() != 200 || pic.getHeight() != 160 || pic.channelCount() != 3) return false;
    for (int y = 0; y < 160; ++y) {
      for (int x = 0; x < 200; ++x) {
        const uint8_t* q = pic.getPixels() + 3 * (y * 200 + x);
        if (!(scene::Rgb{q[0], q[1], q[2]} == scene::colorAt(f, 96 + x, 80 + y))) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(pumpUntil(sensor, colourIsWindow)) << "the cropped colour picture never was its window";
  sensor.stop();
}
