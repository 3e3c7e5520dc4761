// What the live-path tests share: OpenNI pointed at the software sensor's own module list (with
// the device's fault settings) for one test, and checks that a picture is wholly one frame of the
// synthetic scene as the software sensor draws it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ofLiveDevice.h"
#include "ofPixels.h"
#include "ofSoftDevice.h"
#include "ofSyntheticScene.h"
#include "ofxOpenNI.h"

#include <XnOpenNI.h>

namespace livetest {

namespace scene = ofSyntheticScene;

// Which runtime drives the live-path tests' device: OpenNI 1 through the software sensor's module
// (the default), or OpenNI 2 through its driver with DV_TEST_RUNTIME=openni2 (the build's private
// OpenNI 2 folder in LD_LIBRARY_PATH, OpenNI 1 left with the sensor tests' list without a device).
inline bool onOpenNI2() {
  const char* v = std::getenv("DV_TEST_RUNTIME");
  return v != nullptr && std::string(v) == "openni2";
}

// For its lifetime OpenNI loads the software sensor (and no mock nodes), and a device created
// meanwhile reads the given settings (fault variables); afterwards the sensor tests' list comes
// back. Each one starts the software sensor's bus afresh (its own session label): a device
// unplugged by one test is plugged in for the next. On OpenNI 2 the driver is loaded for the whole
// process and its own thread reads the variables, so none is changed while it runs: a run on OpenNI
// 2 is given them beforehand (one run per setting), and here they are only checked; the device (the
// devices of DV_SOFTDEVICE_DEVICES) is listed before the test goes on.
class LiveDevice {
 public:
  using Settings = std::vector<std::pair<std::string, std::string>>;
  explicit LiveDevice(Settings given) : settings(std::move(given)) {
    if (onOpenNI2()) {
      for (const auto& s : settings) {
        const char* now = std::getenv(s.first.c_str());
        EXPECT_EQ(now != nullptr ? std::string(now) : "", s.second) << s.first << ": not this run's setting";
      }
      settings.clear();
      waitForDevices();
      return;
    }
    static int sessions = 0;
    settings.emplace_back(ofSoftDevice::kSessionEnv, "test-" + std::to_string(++sessions));
    const char* was = std::getenv("OPEN_NI_INSTALL_PATH");
    previous = was ? was : "";
    setenv("OPEN_NI_INSTALL_PATH", DV_SOFTDEVICE_DIR, 1);
    for (const auto& s : settings) setenv(s.first.c_str(), s.second.c_str(), 1);
  }
  explicit LiveDevice(const std::string& fault = "", const std::string& value = "")
      : LiveDevice(fault.empty() ? Settings{} : Settings{{fault, value}}) {}
  ~LiveDevice() {
    if (onOpenNI2()) return;
    setenv("OPEN_NI_INSTALL_PATH", previous.c_str(), 1);
    for (const auto& s : settings) unsetenv(s.first.c_str());
  }
  LiveDevice(const LiveDevice&) = delete;
  LiveDevice& operator=(const LiveDevice&) = delete;

 private:
  // Until OpenNI 2 lists every device of the settings (its driver looks at the bus on a thread of
  // its own); a bound against hanging.
  void waitForDevices() {
    const char* devices = std::getenv(ofSoftDevice::kDevicesEnv);
    const std::size_t want = devices != nullptr && std::string(devices) == "2" ? 2 : 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ofOpenNI2Devices(false).size() != want && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ofOpenNI2Devices(false).size(), want) << "OpenNI 2 does not list the software devices";
  }

  Settings settings;
  std::string previous;
};

// One OpenNI context on the software sensor and the nodes a test makes in it (released with it).
struct Context {
  XnContext* context = nullptr;
  std::vector<XnNodeHandle> nodes;
  Context() { EXPECT_EQ(xnInit(&context), XN_STATUS_OK); }
  ~Context() {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) xnProductionNodeRelease(*it);
    if (context != nullptr) xnContextRelease(context);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  // A node of the type (one that matches the query, when given).
  XnNodeHandle make(XnProductionNodeType type, XnNodeQuery* query = nullptr) {
    XnNodeHandle node = nullptr;
    XnStatus status = XN_STATUS_ERROR;
    switch (type) {
      case XN_NODE_TYPE_DEPTH: status = xnCreateDepthGenerator(context, &node, query, nullptr); break;
      case XN_NODE_TYPE_IMAGE: status = xnCreateImageGenerator(context, &node, query, nullptr); break;
      case XN_NODE_TYPE_IR: status = xnCreateIRGenerator(context, &node, query, nullptr); break;
      default: status = xnCreateAnyProductionTree(context, type, query, &node, nullptr); break;
    }
    EXPECT_EQ(status, XN_STATUS_OK) << xnGetStatusString(status);
    if (node != nullptr) nodes.push_back(node);
    return node;
  }
};

// How the device draws its pictures.
struct Look {
  bool registered = true;  // depth on the colour camera's viewpoint
  bool mirrored = false;
};

inline int columnShown(int x, int w, bool mirrored) { return mirrored ? w - 1 - x : x; }

// The scene frame a raw depth picture (full frame) shows, 0 when it is not wholly one frame.
inline int depthFrame(const ofPixels16& p, Look look) {
  const int w = p.getWidth(), h = p.getHeight();
  if (w == 0 || h == 0 || p.channelCount() != 1 || scene::kWidth % w != 0) return 0;
  const int scale = scene::kWidth / w;
  const uint16_t* px = p.getPixels();
  // Row 0's depth at each scene column the picture shows.
  int atColumn[scene::kWidth];
  for (int& d : atColumn) d = -1;
  for (int x = 0; x < w; ++x) {
    const int sx = ofSoftDevice::depthSourceColumn(columnShown(x, w, look.mirrored), w, look.registered);
    if (sx >= 0) atColumn[sx] = px[x];
  }
  const int frame = scene::frameOfDepthStamp(0, [&atColumn](int sx) { return atColumn[sx]; });
  if (frame <= 0) return 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int sx = ofSoftDevice::depthSourceColumn(columnShown(x, w, look.mirrored), w, look.registered);
      const uint16_t want = sx < 0 ? 0 : scene::depthAt(frame, sx, y * scale);
      if (px[std::size_t(y) * w + x] != want) return 0;
    }
  }
  return frame;
}

// The scene frame a colour picture shows, 0 when it is not wholly one frame.
inline int colourFrame(const ofPixels& p, bool mirrored) {
  const int w = p.getWidth(), h = p.getHeight();
  if (w == 0 || h == 0 || p.channelCount() != 3 || scene::kWidth % w != 0) return 0;
  const int scale = scene::kWidth / w;
  const uint8_t* px = p.getPixels();
  const int stampX = columnShown(0, w, mirrored);
  const int frame = px[3 * stampX] + 256 * px[3 * stampX + 1];
  if (frame <= 0) return 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const scene::Rgb want = scene::colorAt(frame, columnShown(x, w, mirrored) * scale, y * scale);
      const uint8_t* got = px + 3 * (std::size_t(y) * w + x);
      if (got[0] != want.r || got[1] != want.g || got[2] != want.b) return 0;
    }
  }
  return frame;
}

// Whether an infrared picture (grey, the sample's upper 8 of 10 bits) is wholly scene frame `frame`:
// the scene seen from the depth camera (kViewpointOffset further right, dark beyond the scene's
// edge), the frame stamp in the picture's own first pixels of row 0.
inline bool isInfraFrame(const ofPixels& p, int frame, bool mirrored) {
  const int w = p.getWidth(), h = p.getHeight();
  if (w != scene::kWidth || h != scene::kHeight || p.channelCount() != 1) return false;
  const uint8_t* px = p.getPixels();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int shown = columnShown(x, w, mirrored);
      const int sx = shown + ofSoftDevice::kViewpointOffset;
      const int sample = scene::isPictureStamp(shown, y) ? frame : sx < w ? scene::infraAt(frame, sx, y) : 0;
      if (px[std::size_t(y) * w + x] != static_cast<uint8_t>(sample >> 2)) return false;
    }
  }
  return true;
}

// Updates the sensor as the viewer does, once per taken frame, until `done` says so or `seconds`
// pass (a bound against hanging, not a speed check). Returns whether `done` was reached.
inline bool pumpUntil(ofxOpenNI& sensor, const std::function<bool()>& done, double seconds = 30) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  uint64_t seen = sensor.getFrameCount();
  while (std::chrono::steady_clock::now() < until) {
    sensor.update();
    if (sensor.getFrameCount() != seen) {
      seen = sensor.getFrameCount();
      if (done()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// A threaded sensor on the software device with depth (raw kept) and colour, started.
inline void startLive(ofxOpenNI& sensor, bool registered = true) {
  sensor.setup(true);
  sensor.setUseDepthRawPixels(true);
  sensor.addDepthGenerator();
  sensor.addImageGenerator();
  sensor.start();
  if (registered) sensor.registerDepthToImage();
}

}  // namespace livetest
