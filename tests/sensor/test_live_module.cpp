// The software depth sensor as OpenNI itself presents it: enumeration and identity, modes,
// real-time frames and OpenNI's waits, colour/infrared exclusion, and the fault settings.
#include <gtest/gtest.h>

#include <XnOpenNI.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "LiveSensor.h"
#include "ofDeviceList.h"

using namespace livetest;

namespace {

// Takes any getter of this signature, so name, vendor and serial number share one buffer routine.
// A failed call yields a text that makes the comparison fail readably.
std::string text(XnStatus (*get)(XnNodeHandle, XnChar*, XnUInt32*), XnNodeHandle node) {
  char buffer[128] = {0};
  // Tells the getter how much room the buffer has, its closing zero included.
  XnUInt32 size = sizeof(buffer);
  if (get(node, buffer, &size) != XN_STATUS_OK) return "(failed)";
  return buffer;
}

}  // namespace

TEST(LiveModule, EnumeratesOneIdentifiedDevice) {
  // Declared ahead of the Context, so it is destroyed only after the nodes and the context have
  // been released. The other tests keep the same order.
  LiveDevice live;
  const ofDeviceListing listing = ofListDepthDevices();
  // Fatal, because the next check indexes the first device.
  ASSERT_EQ(listing.devices.size(), 1u) << listing.failure;
  EXPECT_EQ(listing.devices[0], std::string(ofSoftDevice::kVendor) + " " + ofSoftDevice::kDeviceName +
                                    " 1.0.0.0 at softdevice/" + ofSoftDevice::kSerial);

  Context c;
  XnNodeHandle device = c.make(XN_NODE_TYPE_DEVICE);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(xnIsCapabilitySupported(device, XN_CAPABILITY_DEVICE_IDENTIFICATION));
  EXPECT_EQ(text(xnGetDeviceName, device), ofSoftDevice::kProductName);
  EXPECT_EQ(text(xnGetVendorSpecificData, device), ofSoftDevice::kVendor);
  EXPECT_EQ(text(xnGetSerialNumber, device), ofSoftDevice::kSerial);
  EXPECT_EQ(xnGetNodeErrorState(device), XN_STATUS_OK);
}

TEST(LiveModule, OffersTheModesOfTheDevice) {
  LiveDevice live;
  Context c;
  struct Row {
    XnProductionNodeType type;
    std::vector<std::array<XnUInt32, 3>> modes;
    XnUInt32 bytesPerPixel;
  };
  const Row rows[] = {
      {XN_NODE_TYPE_DEPTH, {{640, 480, 30}, {320, 240, 30}, {320, 240, 60}, {640, 480, 60}}, 2},
      {XN_NODE_TYPE_IMAGE, {{640, 480, 30}, {320, 240, 30}, {320, 240, 60}, {1280, 1024, 15}, {1280, 1024, 30}}, 3},
      {XN_NODE_TYPE_IR, {{640, 480, 30}, {320, 240, 30}}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ofxOpenNI::nodeTypeName(row.type));
    XnNodeHandle node = c.make(row.type);
    ASSERT_NE(node, nullptr);
    XnMapOutputMode modes[8];
    XnUInt32 count = 8;
    ASSERT_EQ(xnGetSupportedMapOutputModes(node, modes, &count), XN_STATUS_OK);
    ASSERT_EQ(count, row.modes.size());
    for (XnUInt32 i = 0; i < count; ++i) {
      EXPECT_EQ(modes[i].nXRes, row.modes[i][0]);
      EXPECT_EQ(modes[i].nYRes, row.modes[i][1]);
      EXPECT_EQ(modes[i].nFPS, row.modes[i][2]);
      EXPECT_EQ(xnSetMapOutputMode(node, &modes[i]), XN_STATUS_OK);
    }
    for (XnMapOutputMode odd : {XnMapOutputMode{800, 600, 30}, XnMapOutputMode{640, 480, 15}}) {
      EXPECT_NE(xnSetMapOutputMode(node, &odd), XN_STATUS_OK);
    }
    if (row.type != XN_NODE_TYPE_IMAGE) {
      XnMapOutputMode sxga{1280, 1024, 15};
      EXPECT_NE(xnSetMapOutputMode(node, &sxga), XN_STATUS_OK);
    }
    EXPECT_EQ(xnGetBytesPerPixel(node), row.bytesPerPixel);
  }
  XnNodeHandle depth = c.nodes[0];
  EXPECT_EQ(xnGetDeviceMaxDepth(depth), 10000);
  XnFieldOfView fov{};
  ASSERT_EQ(xnGetDepthFieldOfView(depth, &fov), XN_STATUS_OK);
  EXPECT_DOUBLE_EQ(fov.fHFOV, scene::kHorizontalFov);
  EXPECT_DOUBLE_EQ(fov.fVFOV, scene::kVerticalFov);
  EXPECT_EQ(xnGetPixelFormat(c.nodes[1]), XN_PIXEL_FORMAT_RGB24);
}

// OpenNI's waits block until the device thread delivers the next frame; ids and timestamps grow,
// and depth and colour of one tick carry the same timestamp and scene.
TEST(LiveModule, WaitsDeliverRealTimeFramesOfOneMoment) {
  LiveDevice live;
  Context c;
  XnNodeHandle depth = c.make(XN_NODE_TYPE_DEPTH);
  XnNodeHandle image = c.make(XN_NODE_TYPE_IMAGE);
  // Set before the streams start, so that depth is drawn from the colour viewpoint from the first
  // frame on, as the comparison with Look{} below expects.
  ASSERT_EQ(xnSetViewPoint(depth, image), XN_STATUS_OK);
  ASSERT_EQ(xnStartGenerating(depth), XN_STATUS_OK);
  ASSERT_EQ(xnStartGenerating(image), XN_STATUS_OK);
  XnUInt32 lastId = 0;
  XnUInt64 lastStamp = 0;
  int lastFrame = 0;
  for (int i = 0; i < 8; ++i) {
    // Waits for new depth only; colour is refreshed if it has something new, and may still be at
    // an older tick.
    ASSERT_EQ(xnWaitOneUpdateAll(c.context, depth), XN_STATUS_OK);
    const XnUInt32 id = xnGetFrameID(depth);
    const XnUInt64 stamp = xnGetTimestamp(depth);
    // Greater, not exactly one more: a slow machine may miss a frame between two waits.
    EXPECT_GT(id, lastId);
    EXPECT_GT(stamp, lastStamp);
    ofPixels16 raw;
    raw.allocate(640, 480, 1);
    // Copied out because the map belongs to the node and its contents may change with the next
    // update.
    std::copy_n(xnGetDepthMap(depth), 640 * 480, raw.getPixels());
    const int frame = depthFrame(raw, Look{});
    EXPECT_GT(frame, lastFrame);
    // Colour is compared only when both nodes show the same tick; with different timestamps,
    // different scene frames would be no error.
    if (xnGetTimestamp(image) == stamp) {
      ofPixels rgb;
      rgb.allocate(640, 480, 3);
      std::copy_n(xnGetImageMap(image), 640 * 480 * 3, rgb.getPixels());
      EXPECT_EQ(colourFrame(rgb, false), frame);
    }
    lastId = id;
    lastStamp = stamp;
    lastFrame = frame;
  }
  // A 30 fps device: eight frames span at least seven periods of 1/30 s.
  EXPECT_GE(lastStamp, 7u * 33333u - 1000u);
}

TEST(LiveModule, ColourAndInfraredNeverGenerateTogether) {
  LiveDevice live;
  Context c;
  XnNodeHandle image = c.make(XN_NODE_TYPE_IMAGE);
  XnNodeHandle infra = c.make(XN_NODE_TYPE_IR);
  ASSERT_EQ(xnStartGenerating(image), XN_STATUS_OK);
  // The refusal must also leave the node idle, hence the check that it isn't generating.
  EXPECT_EQ(xnStartGenerating(infra), XN_STATUS_INVALID_OPERATION);
  EXPECT_FALSE(xnIsGenerating(infra));
  // Stopping the one stream is enough to let the other start; neither node has to be released.
  xnStopGenerating(image);
  EXPECT_EQ(xnStartGenerating(infra), XN_STATUS_OK);
  EXPECT_EQ(xnStartGenerating(image), XN_STATUS_INVALID_OPERATION);
  // The refused start of colour must not have disturbed infrared, so a frame still has to arrive.
  EXPECT_EQ(xnWaitAndUpdateData(infra), XN_STATUS_OK);
  EXPECT_GT(xnGetFrameID(infra), 0u);
}

// After N frames the device stops: a wait runs into OpenNI's timeout, and the nodes' error state
// says the device is gone (the context's: that several nodes are, the depth node and its device).
TEST(LiveModule, AnUnpluggedDeviceTimesOutAndSaysSo) {
  LiveDevice live(ofSoftDevice::kUnplugAfterEnv, "3");
  Context c;
  XnNodeHandle depth = c.make(XN_NODE_TYPE_DEPTH);
  ASSERT_EQ(xnStartGenerating(depth), XN_STATUS_OK);
  XnStatus status = XN_STATUS_OK;
  int frames = 0;
  while (frames < 10 && (status = xnWaitAndUpdateData(depth)) == XN_STATUS_OK) ++frames;
  EXPECT_EQ(status, XN_STATUS_WAIT_DATA_TIMEOUT);
  EXPECT_EQ(xnGetFrameID(depth), 3u);
  EXPECT_LE(frames, 3);
  EXPECT_EQ(xnGetNodeErrorState(depth), XN_STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(xnGetGlobalErrorState(c.context), XN_STATUS_MULTIPLE_NODES_ERROR);
}

// The first frame comes after the configured delay (timestamps count from the start); jitter
// makes the frames come at irregular times, while their timestamps stay those of the device's
// schedule: whole periods of its clock.
TEST(LiveModule, FirstFrameDelayAndJitterShowInTheTimestamps) {
  {
    LiveDevice live(ofSoftDevice::kFirstFrameDelayEnv, "0.5");
    Context c;
    XnNodeHandle depth = c.make(XN_NODE_TYPE_DEPTH);
    ASSERT_EQ(xnStartGenerating(depth), XN_STATUS_OK);
    XnUInt64 stamp = 0;
    EXPECT_FALSE(xnIsNewDataAvailable(depth, &stamp));
    ASSERT_EQ(xnWaitAndUpdateData(depth), XN_STATUS_OK);
    // (A slow waker may find a later frame than the first: none comes earlier than the delay.)
    EXPECT_GE(xnGetTimestamp(depth), 500000u);
    // 0.5 s and then whole 30 fps periods.
    const XnUInt64 afterDelay = xnGetTimestamp(depth) - 500000u;
    const XnUInt64 periods = (afterDelay * 30 + 500000) / 1000000;
    EXPECT_EQ(afterDelay, periods * 1000000 / 30);
  }
  {
    LiveDevice live(ofSoftDevice::kJitterEnv, "12");
    Context c;
    XnNodeHandle depth = c.make(XN_NODE_TYPE_DEPTH);
    ASSERT_EQ(xnStartGenerating(depth), XN_STATUS_OK);
    std::vector<double> arrivals;  // ms between frames as they come
    std::vector<XnUInt64> stamps;
    XnUInt32 lastId = 0;
    auto last = std::chrono::steady_clock::now();
    while (stamps.size() < 16 && xnWaitAndUpdateData(depth) == XN_STATUS_OK) {
      const auto now = std::chrono::steady_clock::now();
      if (lastId != 0 && xnGetFrameID(depth) == lastId + 1) {
        arrivals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      }
      last = now;
      lastId = xnGetFrameID(depth);
      stamps.push_back(xnGetTimestamp(depth));
    }
    ASSERT_EQ(stamps.size(), 16u);
    for (std::size_t i = 0; i < stamps.size(); ++i) {
      // Tick n of a 30 fps stream is stamped floor(n * 1000000 / 30) us.
      const XnUInt64 n = (stamps[i] * 30 + 500000) / 1000000;
      EXPECT_EQ(stamps[i], n * 1000000 / 30) << "frame " << i;
      if (i > 0) {
        EXPECT_GT(stamps[i], stamps[i - 1]);
      }
    }
    ASSERT_GE(arrivals.size(), 8u);
    // Ticks come up to 12 ms late, independently: the frames' arrivals spread over several ms.
    EXPECT_GT(*std::max_element(arrivals.begin(), arrivals.end()) - *std::min_element(arrivals.begin(), arrivals.end()),
              3.0);
  }
}
