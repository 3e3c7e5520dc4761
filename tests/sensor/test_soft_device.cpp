// The software sensor as the devices users have: colour modes and pixel formats as OpenNI's
// programs set them, the pictures' geometry and registration, infrared from the depth camera, the
// depth properties projections read, timestamps from the device's clock, an unplug and replug on
// the process-wide bus, and a second device.
#include <gtest/gtest.h>

#include <XnOpenNI.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LiveSensor.h"
#include "SensorTestEnv.h"

extern char** environ;

using namespace livetest;

namespace {

using SteadyClock = std::chrono::steady_clock;

// Threads of this process now.
int threadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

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

// Waits for frames of `node` until one has `bytes` bytes (a mode change takes a frame or two).
bool waitForFrameOfSize(XnNodeHandle node, XnUInt32 bytes) {
  for (int i = 0; i < 60; ++i) {
    if (xnWaitAndUpdateData(node) != XN_STATUS_OK) return false;
    if (xnGetDataSize(node) == bytes) return true;
  }
  return false;
}

// Updates the context until `picture` and `depth` hold frames of the same tick with the given sizes.
bool waitForOneTick(XnContext* context, XnNodeHandle picture, XnUInt32 pictureBytes, XnNodeHandle depth,
                    XnUInt32 depthBytes) {
  for (int i = 0; i < 120; ++i) {
    if (xnWaitOneUpdateAll(context, picture) != XN_STATUS_OK) return false;
    if (xnGetDataSize(picture) == pictureBytes && xnGetDataSize(depth) == depthBytes &&
        xnGetTimestamp(picture) == xnGetTimestamp(depth)) {
      return true;
    }
  }
  return false;
}

// Whether a timestamp is a whole number of periods of an fps stream (floor(n * 1000000 / fps) us).
bool onTheGrid(XnUInt64 stamp, int fps) {
  const XnUInt64 n = (stamp * fps + 500000) / 1000000;
  return stamp == n * 1000000 / fps;
}

// The scene frame of a registered or unregistered depth picture of any size, 0 when it is not one.
int depthFrameOf(XnNodeHandle depth, bool registered) {
  XnMapOutputMode mode{};
  xnGetMapOutputMode(depth, &mode);
  ofPixels16 raw;
  raw.allocate(mode.nXRes, mode.nYRes, 1);
  std::copy_n(xnGetDepthMap(depth), std::size_t(mode.nXRes) * mode.nYRes, raw.getPixels());
  return depthFrame(raw, Look{registered, false});
}

// Serials of the devices an enumeration in a fresh context finds (each read from its device node).
std::vector<std::string> serialsFound() {
  std::vector<std::string> serials;
  XnContext* context = nullptr;
  if (xnInit(&context) != XN_STATUS_OK) return {"(no context)"};
  XnNodeInfoList* list = nullptr;
  if (xnEnumerateProductionTrees(context, XN_NODE_TYPE_DEVICE, nullptr, &list, nullptr) == XN_STATUS_OK) {
    for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it);
         it = xnNodeInfoListGetNext(it)) {
      XnNodeHandle device = nullptr;
      if (xnCreateProductionTree(context, xnNodeInfoListGetCurrent(it), &device) != XN_STATUS_OK) {
        serials.push_back("(not made)");
        continue;
      }
      char serial[64] = {0};
      XnUInt32 size = sizeof(serial);
      serials.push_back(xnGetSerialNumber(device, serial, &size) == XN_STATUS_OK ? serial : "(no serial)");
      xnProductionNodeRelease(device);
    }
    xnNodeInfoListFree(list);
  }
  xnContextRelease(context);
  return serials;
}

// The device nodes a context's enumeration lists: made ones (already in the context) and new ones.
struct Listed {
  int made = 0, fresh = 0;
};
Listed devicesListed(XnContext* context) {
  Listed out;
  XnNodeInfoList* list = nullptr;
  if (xnEnumerateProductionTrees(context, XN_NODE_TYPE_DEVICE, nullptr, &list, nullptr) != XN_STATUS_OK) return out;
  for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it);
       it = xnNodeInfoListGetNext(it)) {
    XnNodeHandle made = xnNodeInfoGetRefHandle(xnNodeInfoListGetCurrent(it));
    ++(made != nullptr ? out.made : out.fresh);
    if (made != nullptr) xnProductionNodeRelease(made);
  }
  xnNodeInfoListFree(list);
  return out;
}

uint8_t luma(const scene::Rgb& c) { return static_cast<uint8_t>(std::lround(0.299 * c.r + 0.587 * c.g + 0.114 * c.b)); }

}  // namespace

// NiViewer's colour resolutions: the image node's output mode set while it generates, then frames
// of that size, each the scene uniformly scaled by width (1280 x 1024: VGA at twice the scale, black
// below), stamped on the mode's frame period.
TEST(SoftDevice, ColourModesShowTheSceneAtTheirScale) {
  LiveDevice live;
  Context c;
  XnNodeHandle image = c.make(XN_NODE_TYPE_IMAGE);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(xnStartGenerating(image), XN_STATUS_OK);
  const XnMapOutputMode modes[] = {{320, 240, 30}, {320, 240, 60}, {640, 480, 30}, {1280, 1024, 15}, {1280, 1024, 30}};
  for (const XnMapOutputMode& mode : modes) {
    SCOPED_TRACE(std::to_string(mode.nXRes) + "x" + std::to_string(mode.nYRes) + "@" + std::to_string(mode.nFPS));
    ASSERT_EQ(xnSetMapOutputMode(image, &mode), XN_STATUS_OK);
    const int w = int(mode.nXRes), h = int(mode.nYRes);
    ASSERT_TRUE(waitForFrameOfSize(image, XnUInt32(w * h * 3)));
    XnUInt64 lastStamp = 0;
    for (int n = 0; n < 3; ++n) {
      if (n > 0) {
        ASSERT_EQ(xnWaitAndUpdateData(image), XN_STATUS_OK);
      }
      ASSERT_EQ(xnGetDataSize(image), XnUInt32(w * h * 3));
      const XnUInt64 stamp = xnGetTimestamp(image);
      EXPECT_TRUE(onTheGrid(stamp, int(mode.nFPS))) << stamp;
      EXPECT_GT(stamp, lastStamp);
      lastStamp = stamp;
      const XnUInt8* px = xnGetImageMap(image);
      const int frame = px[0] + 256 * px[1];
      ASSERT_GT(frame, 0);
      int wrong = 0, black = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int sx = x * 640 / w, sy = y * 640 / w;
          const scene::Rgb want = sy < scene::kHeight ? scene::colorAt(frame, sx, sy) : scene::Rgb{0, 0, 0};
          const XnUInt8* got = px + 3 * (std::size_t(y) * w + x);
          wrong += got[0] != want.r || got[1] != want.g || got[2] != want.b;
          black += sy >= scene::kHeight;
        }
      }
      EXPECT_EQ(wrong, 0) << "frame " << frame;
      EXPECT_EQ(black, h == 1024 ? 64 * 1280 : 0);
    }
  }
}

// Pixel formats as a device has them: the supported three, a change callback per change, frame sizes
// and bytes per pixel that follow, grey as the colour's luma and YUV422 in OpenNI's U Y0 V Y1 order.
TEST(SoftDevice, PixelFormatsChangeLikeADevicesDo) {
  LiveDevice live;
  Context c;
  XnNodeHandle depth = c.make(XN_NODE_TYPE_DEPTH);
  XnNodeHandle image = c.make(XN_NODE_TYPE_IMAGE);
  ASSERT_NE(image, nullptr);
  struct Support {
    XnPixelFormat format;
    bool supported;
  };
  for (const Support& s : {Support{XN_PIXEL_FORMAT_RGB24, true}, Support{XN_PIXEL_FORMAT_YUV422, true},
                           Support{XN_PIXEL_FORMAT_GRAYSCALE_8_BIT, true},
                           Support{XN_PIXEL_FORMAT_GRAYSCALE_16_BIT, false}, Support{XN_PIXEL_FORMAT_MJPEG, false}}) {
    EXPECT_EQ(bool(xnIsPixelFormatSupported(image, s.format)), s.supported) << s.format;
  }
  std::atomic<int> changes{0};
  XnCallbackHandle handle = nullptr;
  ASSERT_EQ(
      xnRegisterToPixelFormatChange(
          image, [](XnNodeHandle, void* cookie) { ++*static_cast<std::atomic<int>*>(cookie); }, &changes, &handle),
      XN_STATUS_OK);
  EXPECT_NE(xnSetPixelFormat(image, XN_PIXEL_FORMAT_GRAYSCALE_16_BIT), XN_STATUS_OK);
  EXPECT_EQ(xnGetPixelFormat(image), XN_PIXEL_FORMAT_RGB24);
  EXPECT_EQ(changes, 0);
  ASSERT_EQ(xnStartGenerating(depth), XN_STATUS_OK);
  ASSERT_EQ(xnStartGenerating(image), XN_STATUS_OK);
  struct Row {
    XnPixelFormat format;
    XnUInt32 bytesPerPixel;
  };
  int expectedChanges = 0;
  for (const Row& row :
       {Row{XN_PIXEL_FORMAT_GRAYSCALE_8_BIT, 1}, Row{XN_PIXEL_FORMAT_YUV422, 2}, Row{XN_PIXEL_FORMAT_RGB24, 3}}) {
    SCOPED_TRACE(row.format);
    ASSERT_EQ(xnSetPixelFormat(image, row.format), XN_STATUS_OK);
    EXPECT_EQ(changes, ++expectedChanges);
    ASSERT_EQ(xnSetPixelFormat(image, row.format), XN_STATUS_OK);  // no change, no callback
    EXPECT_EQ(changes, expectedChanges);
    EXPECT_EQ(xnGetPixelFormat(image), row.format);
    EXPECT_EQ(xnGetBytesPerPixel(image), row.bytesPerPixel);
    ASSERT_TRUE(waitForOneTick(c.context, image, 640 * 480 * row.bytesPerPixel, depth, 640 * 480 * 2));
    const int frame = depthFrameOf(depth, false);
    ASSERT_GT(frame, 0);
    const XnUInt8* px = xnGetImageMap(image);
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; x += 2) {
        const scene::Rgb a = scene::colorAt(frame, x, y), b = scene::colorAt(frame, x + 1, y);
        const XnUInt8* p = px + (std::size_t(y) * 640 + x) * row.bytesPerPixel;
        if (row.format == XN_PIXEL_FORMAT_GRAYSCALE_8_BIT) {
          wrong += std::abs(p[0] - luma(a)) > 1 || std::abs(p[1] - luma(b)) > 1;
        } else if (row.format == XN_PIXEL_FORMAT_YUV422) {
          wrong += std::abs(p[1] - luma(a)) > 1 || std::abs(p[3] - luma(b)) > 1;
          if (a == b) {
            // Back to RGB as OpenNI's viewers convert it.
            const double u = p[0] - 128.0, v = p[2] - 128.0;
            const double r = p[1] + 1.402 * v, g = p[1] - 0.344136 * u - 0.714136 * v, bl = p[1] + 1.772 * u;
            wrong += std::abs(r - a.r) > 3 || std::abs(g - a.g) > 3 || std::abs(bl - a.b) > 3;
          }
        } else {
          wrong += p[0] != a.r || p[1] != a.g || p[2] != a.b || p[3] != b.r || p[4] != b.g || p[5] != b.b;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "frame " << frame;
  }
  xnUnregisterFromPixelFormatChange(image, handle);
}

// Registered depth at width w lines up with colour at width W by the same uniform scale: depth
// pixel (x, y) shows the box exactly where colour pixel (x * W / w, y * W / w) does.
TEST(SoftDevice, RegisteredDepthLinesUpWithEveryColourMode) {
  LiveDevice live;
  Context c;
  XnNodeHandle depth = c.make(XN_NODE_TYPE_DEPTH);
  XnNodeHandle image = c.make(XN_NODE_TYPE_IMAGE);
  ASSERT_EQ(xnSetViewPoint(depth, image), XN_STATUS_OK);
  ASSERT_EQ(xnStartGenerating(depth), XN_STATUS_OK);
  ASSERT_EQ(xnStartGenerating(image), XN_STATUS_OK);
  struct Pair {
    XnMapOutputMode depth, colour;
  };
  for (const Pair& p : {Pair{{640, 480, 30}, {320, 240, 30}}, Pair{{640, 480, 30}, {1280, 1024, 15}},
                        Pair{{320, 240, 30}, {640, 480, 30}}, Pair{{320, 240, 60}, {1280, 1024, 30}}}) {
    const int w = int(p.depth.nXRes), h = int(p.depth.nYRes), W = int(p.colour.nXRes), H = int(p.colour.nYRes);
    SCOPED_TRACE("depth " + std::to_string(w) + ", colour " + std::to_string(W));
    ASSERT_EQ(xnSetMapOutputMode(depth, &p.depth), XN_STATUS_OK);
    ASSERT_EQ(xnSetMapOutputMode(image, &p.colour), XN_STATUS_OK);
    ASSERT_TRUE(waitForOneTick(c.context, image, XnUInt32(W * H * 3), depth, XnUInt32(w * h * 2)));
    const XnDepthPixel* d = xnGetDepthMap(depth);
    const XnUInt8* px = xnGetImageMap(image);
    int box = 0, wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const XnUInt8* colour = px + 3 * (std::size_t(y * W / w) * W + x * W / w);
        const bool redBox = colour[0] == 220 && colour[1] == 40 && colour[2] == 40;
        const bool nearBox = d[std::size_t(y) * w + x] == scene::kBoxDepth;
        box += nearBox;
        wrong += redBox != nearBox;
      }
    }
    EXPECT_GT(box, 0);
    EXPECT_EQ(wrong, 0);
  }
}

// Infrared comes from the depth camera whatever the registration: the scene shifted as unregistered
// depth is (dark where that lies beyond the scene), at 640 and 320 columns.
TEST(SoftDevice, InfraredIsSeenFromTheDepthCamera) {
  LiveDevice live;
  Context c;
  XnNodeHandle depth = c.make(XN_NODE_TYPE_DEPTH);
  XnNodeHandle image = c.make(XN_NODE_TYPE_IMAGE);
  XnNodeHandle infra = c.make(XN_NODE_TYPE_IR);
  ASSERT_EQ(xnStartGenerating(depth), XN_STATUS_OK);
  ASSERT_EQ(xnStartGenerating(infra), XN_STATUS_OK);
  for (bool registered : {false, true}) {
    for (XnMapOutputMode mode : {XnMapOutputMode{640, 480, 30}, XnMapOutputMode{320, 240, 30}}) {
      const int w = int(mode.nXRes), h = int(mode.nYRes);
      SCOPED_TRACE(std::string(registered ? "registered, " : "unregistered, ") + std::to_string(w));
      ASSERT_EQ(registered ? xnSetViewPoint(depth, image) : xnResetViewPoint(depth), XN_STATUS_OK);
      ASSERT_EQ(xnSetMapOutputMode(depth, &mode), XN_STATUS_OK);
      ASSERT_EQ(xnSetMapOutputMode(infra, &mode), XN_STATUS_OK);
      ASSERT_TRUE(waitForOneTick(c.context, infra, XnUInt32(w * h * 2), depth, XnUInt32(w * h * 2)));
      const int frame = depthFrameOf(depth, registered);
      ASSERT_GT(frame, 0);
      const XnIRPixel* ir = xnGetIRMap(infra);
      int wrong = 0, dark = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int sx = x * 640 / w + ofSoftDevice::kViewpointOffset, sy = y * 640 / w;
          int want = sx < 640 ? scene::infraAt(frame, sx, sy) : 0;
          if (scene::isPictureStamp(x * 640 / w, sy)) want = frame;  // the picture's own stamp
          wrong += ir[std::size_t(y) * w + x] != want;
          dark += sx >= 640;
        }
      }
      EXPECT_EQ(wrong, 0) << "frame " << frame;
      EXPECT_EQ(dark, ofSoftDevice::kViewpointOffset * w / 640 * h);
    }
  }
}

// The properties OpenNI 1 programs read to project depth themselves agree with OpenNI's own
// projection (the field of view) within a millimetre at 3 m, at both depth resolutions; where there
// is no reading the depth holds the no-sample value.
TEST(SoftDevice, DepthPropertiesAgreeWithOpenNIsProjection) {
  LiveDevice live;
  Context c;
  XnNodeHandle depth = c.make(XN_NODE_TYPE_DEPTH);
  ASSERT_NE(depth, nullptr);
  XnUInt64 zpd = 0, shadow = 1, noSample = 1, maxShift = 0;
  XnDouble zpps = 0, lddis = 0;
  ASSERT_EQ(xnGetIntProperty(depth, "ZPD", &zpd), XN_STATUS_OK);
  ASSERT_EQ(xnGetRealProperty(depth, "ZPPS", &zpps), XN_STATUS_OK);
  ASSERT_EQ(xnGetRealProperty(depth, "LDDIS", &lddis), XN_STATUS_OK);
  ASSERT_EQ(xnGetIntProperty(depth, "ShadowValue", &shadow), XN_STATUS_OK);
  ASSERT_EQ(xnGetIntProperty(depth, "NoSampleValue", &noSample), XN_STATUS_OK);
  ASSERT_EQ(xnGetIntProperty(depth, "MaxShift", &maxShift), XN_STATUS_OK);
  EXPECT_EQ(zpd, 120u);
  EXPECT_DOUBLE_EQ(lddis, 7.5);
  EXPECT_EQ(shadow, 0u);
  EXPECT_EQ(noSample, 0u);
  EXPECT_EQ(maxShift, 2047u);
  XnUInt64 unknown = 0;
  EXPECT_NE(xnGetIntProperty(depth, "NoSuchProperty", &unknown), XN_STATUS_OK);
  ASSERT_EQ(xnStartGenerating(depth), XN_STATUS_OK);
  for (XnMapOutputMode mode : {XnMapOutputMode{640, 480, 30}, XnMapOutputMode{320, 240, 30}}) {
    const double w = mode.nXRes, h = mode.nYRes;
    SCOPED_TRACE(mode.nXRes);
    ASSERT_EQ(xnSetMapOutputMode(depth, &mode), XN_STATUS_OK);
    const double focal = double(zpd) / zpps * (w / 1280.0);
    for (double u : {0.0, w / 4, w / 2, w - 1}) {
      for (double v : {0.0, h / 3, h - 1}) {
        XnPoint3D projective{XnFloat(u), XnFloat(v), 3000.0f}, real{};
        ASSERT_EQ(xnConvertProjectiveToRealWorld(depth, 1, &projective, &real), XN_STATUS_OK);
        EXPECT_NEAR(real.X, (u - w / 2) * 3000.0 / focal, 1.0) << u << ", " << v;
        EXPECT_NEAR(real.Y, (h / 2 - v) * 3000.0 / focal, 1.0) << u << ", " << v;
      }
    }
    ASSERT_TRUE(waitForFrameOfSize(depth, XnUInt32(w * h * 2)));
    // Unregistered, the last columns see past the scene's edge: no reading.
    EXPECT_EQ(xnGetDepthMap(depth)[std::size_t(h / 2) * std::size_t(w) + std::size_t(w) - 1], noSample);
  }
}

// Timestamps are the device clock's schedule at each mode's period, with jitter too; frame ids count
// each generator's frames (never more than the ticks that passed).
TEST(SoftDevice, TimestampsAreTheClocksScheduleAtEveryPeriod) {
  LiveDevice live(ofSoftDevice::kJitterEnv, "10");
  struct Row {
    XnProductionNodeType type;
    XnMapOutputMode mode;
  };
  for (const Row& row : {Row{XN_NODE_TYPE_DEPTH, {320, 240, 60}}, Row{XN_NODE_TYPE_DEPTH, {640, 480, 30}},
                         Row{XN_NODE_TYPE_IMAGE, {1280, 1024, 15}}, Row{XN_NODE_TYPE_IR, {320, 240, 30}}}) {
    SCOPED_TRACE(ofxOpenNI::nodeTypeName(row.type) + " @" + std::to_string(row.mode.nFPS));
    Context c;
    XnNodeHandle node = c.make(row.type);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(xnSetMapOutputMode(node, &row.mode), XN_STATUS_OK);
    ASSERT_EQ(xnStartGenerating(node), XN_STATUS_OK);
    const int fps = int(row.mode.nFPS);
    XnUInt64 lastStamp = 0;
    XnUInt32 lastId = 0;
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(xnWaitAndUpdateData(node), XN_STATUS_OK);
      const XnUInt64 stamp = xnGetTimestamp(node);
      const XnUInt32 id = xnGetFrameID(node);
      EXPECT_TRUE(onTheGrid(stamp, fps)) << stamp;
      if (lastId == 0) {
        EXPECT_LE(XnUInt64(id), (stamp * fps + 500000) / 1000000);  // no more frames than periods so far
      } else {
        ASSERT_GT(id, lastId);
        EXPECT_GT(stamp, lastStamp);
        const XnUInt64 periods = ((stamp - lastStamp) * fps + 500000) / 1000000;
        EXPECT_LE(XnUInt64(id - lastId), periods);
        if (id == lastId + 1 && periods == 1) {
          EXPECT_TRUE(stamp - lastStamp == 1000000u / fps || stamp - lastStamp == 1000000u / fps + 1)
              << stamp - lastStamp;
        }
      }
      lastStamp = stamp;
      lastId = id;
    }
  }
}

// An unplug and a replug as the viewer's reconnect sees them: during the gap no enumeration (old
// context or new) finds the device and nothing can be made on it, the old nodes stay dead and their
// device thread ends; a search from another thread (a fresh context about every 100 ms) finds the
// device back with its serial, and a new context streams from it, with no second unplug. No thread
// is left behind.
TEST(SoftDevice, AnUnpluggedDeviceComesBackWithItsSerial) {
  const int threadsBefore = threadCount();
  {
    LiveDevice live(LiveDevice::Settings{{ofSoftDevice::kUnplugAfterEnv, "4"}, {ofSoftDevice::kReplugAfterEnv, "4"}});
    auto old = std::make_unique<Context>();
    XnNodeHandle depth = old->make(XN_NODE_TYPE_DEPTH);
    ASSERT_NE(depth, nullptr);
    ASSERT_EQ(xnStartGenerating(depth), XN_STATUS_OK);
    EXPECT_EQ(threadCount(), threadsBefore + 1);  // the device clock
    ASSERT_TRUE(pollUntil([&] { return xnGetNodeErrorState(depth) == XN_STATUS_DEVICE_NOT_CONNECTED; }));
    const auto gone = SteadyClock::now();
    // The gap.
    EXPECT_TRUE(serialsFound().empty());
    const Listed listed = devicesListed(old->context);
    EXPECT_EQ(listed.fresh, 0);
    EXPECT_EQ(listed.made, 1);  // OpenNI lists the dead node the context holds
    {
      Context fresh;
      XnNodeHandle none = nullptr;
      EXPECT_NE(xnCreateDepthGenerator(fresh.context, &none, nullptr, nullptr), XN_STATUS_OK);
      EXPECT_EQ(none, nullptr);
    }
    EXPECT_TRUE(pollUntil([&] { return threadCount() == threadsBefore; })) << "the dead clock's thread is still there";
    EXPECT_LT(std::chrono::duration<double>(SteadyClock::now() - gone).count(), 4.0) << "the gap checks came too late";
    // The viewer shuts its sensor down and searches from another thread.
    old.reset();
    std::vector<std::string> found;
    std::thread search([&found] {
      const auto until = SteadyClock::now() + std::chrono::seconds(30);
      while (found.empty() && SteadyClock::now() < until) {
        found = serialsFound();
        if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    search.join();
    ASSERT_EQ(found, std::vector<std::string>{ofSoftDevice::kSerial});
    EXPECT_GE(std::chrono::duration<double>(SteadyClock::now() - gone).count(), 3.5);
    Context back;
    XnNodeHandle again = back.make(XN_NODE_TYPE_DEPTH);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(xnStartGenerating(again), XN_STATUS_OK);
    int lastFrame = 0;
    while (xnGetFrameID(again) < 12) {  // three times the frames before the unplug
      ASSERT_EQ(xnWaitAndUpdateData(again), XN_STATUS_OK) << "after frame id " << xnGetFrameID(again);
      const int frame = depthFrameOf(again, false);
      EXPECT_GT(frame, lastFrame);
      lastFrame = frame;
    }
    EXPECT_EQ(xnGetNodeErrorState(again), XN_STATUS_OK);
  }
  EXPECT_TRUE(pollUntil([&] { return threadCount() == threadsBefore; })) << threadCount() << " threads";
}

// In the same context: the nodes made before the unplug stay dead (their waits time out even once
// the device is back); released, new ones stream.
TEST(SoftDevice, TheOldContextStreamsAgainOnceItsDeadNodesAreReleased) {
  LiveDevice live(LiveDevice::Settings{{ofSoftDevice::kUnplugAfterEnv, "3"}, {ofSoftDevice::kReplugAfterEnv, "0.5"}});
  Context c;
  XnNodeHandle depth = nullptr;
  ASSERT_EQ(xnCreateDepthGenerator(c.context, &depth, nullptr, nullptr), XN_STATUS_OK);
  ASSERT_EQ(xnStartGenerating(depth), XN_STATUS_OK);
  ASSERT_TRUE(pollUntil([&] { return xnGetNodeErrorState(depth) == XN_STATUS_DEVICE_NOT_CONNECTED; }));
  ASSERT_TRUE(pollUntil([] { return !serialsFound().empty(); }));
  xnWaitAndUpdateData(depth);  // the last frame, if it was not taken yet
  EXPECT_EQ(xnWaitAndUpdateData(depth), XN_STATUS_WAIT_DATA_TIMEOUT);
  EXPECT_EQ(xnGetNodeErrorState(depth), XN_STATUS_DEVICE_NOT_CONNECTED);
  xnProductionNodeRelease(depth);
  XnNodeHandle again = c.make(XN_NODE_TYPE_DEPTH);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(xnGetNodeErrorState(again), XN_STATUS_OK);
  ASSERT_EQ(xnStartGenerating(again), XN_STATUS_OK);
  ASSERT_EQ(xnWaitAndUpdateData(again), XN_STATUS_OK);
  EXPECT_GT(depthFrameOf(again, false), 0);
}

// Two devices: enumerated in order with their serials; a query needing a device node gets that
// device's generators, each streaming on its own clock; the second device's box is blue. The unplug
// fault applies to each.
TEST(SoftDevice, TwoDevicesEachWithTheirOwnNodes) {
  LiveDevice live(ofSoftDevice::kDevicesEnv, "2");
  EXPECT_EQ(serialsFound(), (std::vector<std::string>{"DV-SOFT-0001", "DV-SOFT-0002"}));
  Context c;
  XnNodeInfoList* list = nullptr;
  ASSERT_EQ(xnEnumerateProductionTrees(c.context, XN_NODE_TYPE_DEVICE, nullptr, &list, nullptr), XN_STATUS_OK);
  std::vector<XnNodeHandle> devices;
  for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list); xnNodeInfoListIteratorIsValid(it);
       it = xnNodeInfoListGetNext(it)) {
    XnNodeHandle device = nullptr;
    ASSERT_EQ(xnCreateProductionTree(c.context, xnNodeInfoListGetCurrent(it), &device), XN_STATUS_OK);
    c.nodes.push_back(device);
    devices.push_back(device);
  }
  xnNodeInfoListFree(list);
  ASSERT_EQ(devices.size(), 2u);
  const scene::Rgb boxes[] = {
      {220, 40, 40},
      {ofSoftDevice::kSecondBoxColour.r, ofSoftDevice::kSecondBoxColour.g, ofSoftDevice::kSecondBoxColour.b}};
  std::vector<XnNodeHandle> depths, images;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(ofSoftDevice::serialOf(i));
    char serial[64] = {0};
    XnUInt32 size = sizeof(serial);
    ASSERT_EQ(xnGetSerialNumber(devices[i], serial, &size), XN_STATUS_OK);
    EXPECT_EQ(serial, ofSoftDevice::serialOf(i));
    XnNodeQuery* query = nullptr;
    ASSERT_EQ(xnNodeQueryAllocate(&query), XN_STATUS_OK);
    xnNodeQueryAddNeededNode(query, xnGetNodeName(devices[i]));
    depths.push_back(c.make(XN_NODE_TYPE_DEPTH, query));
    images.push_back(c.make(XN_NODE_TYPE_IMAGE, query));
    xnNodeQueryFree(query);
    for (XnNodeHandle node : {depths.back(), images.back()}) {
      ASSERT_NE(node, nullptr);
      XnNodeInfoList* needed = xnNodeInfoGetNeededNodes(xnGetNodeInfo(node));
      XnNodeInfoListIterator first = xnNodeInfoListGetFirst(needed);
      ASSERT_TRUE(xnNodeInfoListIteratorIsValid(first));
      EXPECT_STREQ(xnNodeInfoGetInstanceName(xnNodeInfoListGetCurrent(first)), xnGetNodeName(devices[i]));
    }
  }
  EXPECT_NE(depths[0], depths[1]);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(xnSetViewPoint(depths[i], images[i]), XN_STATUS_OK);
    ASSERT_EQ(xnStartGenerating(depths[i]), XN_STATUS_OK);
    ASSERT_EQ(xnStartGenerating(images[i]), XN_STATUS_OK);
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(ofSoftDevice::serialOf(i));
    ASSERT_TRUE(waitForOneTick(c.context, images[i], 640 * 480 * 3, depths[i], 640 * 480 * 2));
    const int frame = depthFrameOf(depths[i], true);
    ASSERT_GT(frame, 0);
    const XnDepthPixel* d = xnGetDepthMap(depths[i]);
    const XnUInt8* px = xnGetImageMap(images[i]);
    int box = 0, wrong = 0;
    for (std::size_t p = 0; p < 640 * 480; ++p) {
      if (d[p] != scene::kBoxDepth) continue;
      ++box;
      wrong += px[3 * p] != boxes[i].r || px[3 * p + 1] != boxes[i].g || px[3 * p + 2] != boxes[i].b;
    }
    EXPECT_GT(box, 0);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(SoftDevice, EachOfTwoDevicesUnplugs) {
  LiveDevice live(LiveDevice::Settings{{ofSoftDevice::kDevicesEnv, "2"}, {ofSoftDevice::kUnplugAfterEnv, "3"}});
  Context c;
  std::vector<XnNodeHandle> depths;
  for (int i = 0; i < 2; ++i) {
    // The generator of each device, by its creation info.
    XnNodeQuery* query = nullptr;
    ASSERT_EQ(xnNodeQueryAllocate(&query), XN_STATUS_OK);
    xnNodeQuerySetCreationInfo(query, ("softdevice/" + ofSoftDevice::serialOf(i)).c_str());
    depths.push_back(c.make(XN_NODE_TYPE_DEPTH, query));
    xnNodeQueryFree(query);
    ASSERT_NE(depths.back(), nullptr);
    ASSERT_EQ(xnStartGenerating(depths.back()), XN_STATUS_OK);
  }
  for (XnNodeHandle depth : depths) {
    EXPECT_TRUE(pollUntil([&] { return xnGetNodeErrorState(depth) == XN_STATUS_DEVICE_NOT_CONNECTED; }));
  }
  EXPECT_TRUE(serialsFound().empty());
}

// OpenNI's own back recorder on the software sensor with its default streams (depth and colour):
// it records what it holds when asked ('d'), exits 0 when told to (Esc), and its file plays.
TEST(SoftDevice, OpenNIsBackRecorderRecordsIt) {
  const char* program = "/usr/bin/Sample-NiBackRecorder";
  if (access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "this build's software sensor is instrumented: a program built without a sanitizer cannot load it";
#endif
  LiveDevice live;
  const std::string dir = sensortest::freshPath("backrecorder");
  std::filesystem::create_directories(dir);
  // A dump asked for before the first frames came holds none: then once more.
  std::string recording;
  ofRecordingContents contents;
  for (int attempt = 0; attempt < 5 && contents.depthFrames == 0; ++attempt) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, keys[0], 0);
    posix_spawn_file_actions_addclose(&actions, keys[1]);
    const std::string log = dir + "/../backrecorder.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = {program, "time", "2", "depth", "image", "outdir", dir};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(keys[0]);
    // Once its device clock runs (a second thread), the frames come.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    pollUntil(
        [&] {
          int n = 0;
          for (const auto& e :
               std::filesystem::directory_iterator(tasks, std::filesystem::directory_options::skip_permission_denied)) {
            (void)e;
            ++n;
          }
          return n >= 2;
        },
        10);
    // (A recorder that already ended cannot read them: the status below says why.)
    void (*was)(int) = signal(SIGPIPE, SIG_IGN);
    const bool told = write(keys[1], "d\x1b", 2) == 2;
    signal(SIGPIPE, was);
    close(keys[1]);
    int status = 0;
    ASSERT_TRUE(pollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; })) << "the back recorder did not end";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; keys written: " << told;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().string());
    ASSERT_EQ(files.size(), 1u);
    recording = files[0];
    std::string why;
    ASSERT_TRUE(ofCheckRecordingFile(recording, &why, &contents)) << why;
  }
  EXPECT_GT(contents.depthFrames, 0u);
  EXPECT_GT(contents.pictureFrames, 0u);
  // OpenNI opens and plays it: depth frames of the software sensor's scene.
  XnContext* context = nullptr;
  ASSERT_EQ(xnInit(&context), XN_STATUS_OK);
  XnNodeHandle player = nullptr;
  ASSERT_EQ(xnContextOpenFileRecordingEx(context, recording.c_str(), &player), XN_STATUS_OK);
  XnNodeHandle depth = nullptr;
  ASSERT_EQ(xnFindExistingRefNodeByType(context, XN_NODE_TYPE_DEPTH, &depth), XN_STATUS_OK);
  ASSERT_EQ(xnWaitOneUpdateAll(context, depth), XN_STATUS_OK);
  XnMapOutputMode mode{};
  xnGetMapOutputMode(depth, &mode);
  EXPECT_TRUE(mode.nXRes == 320 || mode.nXRes == 640) << mode.nXRes;
  EXPECT_GT(depthFrameOf(depth, false), 0);
  xnProductionNodeRelease(depth);
  xnProductionNodeRelease(player);
  xnContextRelease(context);
}
