// OpenNI 1's live device through the sensor layer's device interface, on the software sensor: the
// modes its streams list, a stream started at a mode, frames of one moment, and OpenNI 1's own
// recorder fed from its reads.
#include <gtest/gtest.h>

#include <XnOpenNI.h>

#include <fstream>
#include <memory>
#include <string>

#include "LiveSensor.h"
#include "SensorTestEnv.h"
#include "ofDeviceList.h"
#include "ofOpenNI1Device.h"
#include "ofxOpenNIRecording.h"

using namespace livetest;

namespace {

// The software sensor's device opened in a context of its own, as the sensor opens it.
struct OpenedDevice {
  Context context;
  std::unique_ptr<ofOpenNI1Device> device;
  OpenedDevice() {
    XnNodeHandle node = context.make(XN_NODE_TYPE_DEVICE);
    if (node != nullptr) device = std::make_unique<ofOpenNI1Device>(context.context, node, 1, "soft", "", "test");
  }
  ~OpenedDevice() { device.reset(); }  // before the context's nodes go
};

// Reads up to `reads` moments (a bound against hanging), converting each; stops when `done` says so.
template <typename Done>
void readMoments(ofLiveDevice& device, int reads, Done done) {
  ofDepthColours colours;
  for (int i = 0; i < reads; ++i) {
    ofFrameSet set;
    bool depth = false, picture = false;
    ofxOpenNIStream which = ofxOpenNIStream::None;
    const bool read = device.readFrames(2000, [&](const ofLiveFrames& frames) {
      depth = frames.hasDepth;
      picture = frames.hasPicture;
      which = frames.pictureStream;
      if (frames.hasDepth) ofConvertDepthFrame(frames.depth, 10000, colours, true, set, false);
      if (frames.hasPicture) ofConvertColourFrame(frames.picture, set);
    });
    if (read && done(set, depth, picture, which)) return;
  }
}

TEST(OpenNI1Device, ListsModesStartsStreamsAtAModeAndReadsOneMoment) {
  if (onOpenNI2()) GTEST_SKIP() << "OpenNI 1's device";
  LiveDevice live;
  const ofDeviceListing listing = ofListDepthDevices(true);
  ASSERT_EQ(listing.entries.size(), 1u);
  OpenedDevice opened;
  ASSERT_TRUE(opened.device);
  ofLiveDevice& device = *opened.device;
  EXPECT_STREQ(device.runtime(), "OpenNI 1");

  // Listed while off, as the listing has them.
  EXPECT_EQ(ofModesText(device.modes(ofxOpenNIStream::Depth)), ofModesText(listing.entries[0].depthModes));
  EXPECT_EQ(ofModesText(device.modes(ofxOpenNIStream::Image)), ofModesText(listing.entries[0].colorModes));
  EXPECT_FALSE(device.isOn(ofxOpenNIStream::Depth));
  EXPECT_EQ(device.mode(ofxOpenNIStream::Depth), (ofxOpenNIMode{0, 0, 0}));
  EXPECT_FALSE(device.readFrames(0, [](const ofLiveFrames&) {})) << "nothing is on";

  // A mode it lacks: refused with the ones it has, the stream stays off.
  std::string why;
  EXPECT_FALSE(device.start(ofxOpenNIStream::Image, {1024, 768, 30}, &why));
  EXPECT_EQ(why, "the device has no colour mode 1024x768@30; it has " + ofModesText(listing.entries[0].colorModes));
  EXPECT_FALSE(device.isOn(ofxOpenNIStream::Image));

  // Depth alone at a smaller mode (fps 0: the first of that size).
  ofxOpenNIMode first;
  ASSERT_TRUE(ofMatchMode({320, 240, 0}, listing.entries[0].depthModes, &first));
  ASSERT_TRUE(device.start(ofxOpenNIStream::Depth, {320, 240, 0}, &why)) << why;
  EXPECT_EQ(device.mode(ofxOpenNIStream::Depth), first);
  EXPECT_GT(device.maxDepth(), 0);
  int small = 0;
  readMoments(device, 30, [&](const ofFrameSet& set, bool depth, bool picture, ofxOpenNIStream) {
    EXPECT_TRUE(depth);
    EXPECT_FALSE(picture);
    small = depthFrame(set.depthRaw, Look{false, false});
    return set.width == 320 && small > 0;
  });
  EXPECT_GT(small, 0) << "no depth frame of the scene at 320x240";
  device.stop(ofxOpenNIStream::Depth);
  EXPECT_FALSE(device.isOn(ofxOpenNIStream::Depth));
  EXPECT_EQ(device.maxDepth(), 0);

  // Depth and colour, registered: every read is one moment of both.
  ASSERT_TRUE(device.start(ofxOpenNIStream::Depth, {640, 480, 30}, &why)) << why;
  ASSERT_TRUE(device.start(ofxOpenNIStream::Image, {640, 480, 30}, &why)) << why;
  ASSERT_TRUE(device.setRegistration(true, &why)) << why;
  EXPECT_TRUE(device.isRegistered());
  int moments = 0, last = 0;
  readMoments(device, 200, [&](const ofFrameSet& set, bool depth, bool picture, ofxOpenNIStream which) {
    EXPECT_TRUE(depth && picture);
    EXPECT_EQ(which, ofxOpenNIStream::Image);
    const int d = depthFrame(set.depthRaw, Look{});
    const int c = colourFrame(set.image, false);
    // The first frames may come before the registration took hold.
    if (d == 0 && moments == 0) return false;
    EXPECT_EQ(d, c) << "depth and colour of different moments";
    EXPECT_GT(d, last);
    last = d;
    return ++moments == 8;
  });
  EXPECT_EQ(moments, 8);
  ASSERT_TRUE(device.setRegistration(false, &why)) << why;
  EXPECT_FALSE(device.isRegistered());
  EXPECT_EQ(device.goneReason(), "");
}

TEST(OpenNI1Device, RecordsItsStreamsThroughOpenNI1sRecorder) {
  if (onOpenNI2()) GTEST_SKIP() << "OpenNI 1's device";
  LiveDevice live;
  OpenedDevice opened;
  ASSERT_TRUE(opened.device);
  ofLiveDevice& device = *opened.device;
  std::string why;
  EXPECT_EQ(device.record(sensortest::freshPath("none") + ".oni", nullptr, &why), nullptr);
  EXPECT_EQ(why, "no stream is on");
  ASSERT_TRUE(device.start(ofxOpenNIStream::Depth, {640, 480, 30}, &why)) << why;
  ASSERT_TRUE(device.start(ofxOpenNIStream::Image, {640, 480, 30}, &why)) << why;

  const std::string file = sensortest::freshPath("openni1-device") + ".oni";
  uint64_t hookDepth = 0;
  std::shared_ptr<ofLiveRecording> recording = device.record(
      file,
      [&](ofxOpenNIStream stream, uint64_t frames) {
        if (stream == ofxOpenNIStream::Depth) hookDepth = frames;
      },
      &why);
  ASSERT_NE(recording, nullptr) << why;
  EXPECT_TRUE(recording->holds(ofxOpenNIStream::Depth));
  EXPECT_TRUE(recording->holds(ofxOpenNIStream::Image));
  EXPECT_FALSE(recording->holds(ofxOpenNIStream::Infra));
  EXPECT_EQ(recording->fps(ofxOpenNIStream::Depth), 30u);
  EXPECT_EQ(device.record(file + "2", nullptr, &why), nullptr);
  EXPECT_EQ(why, "a recording is under way");

  readMoments(device, 100, [&](const ofFrameSet&, bool, bool, ofxOpenNIStream) {
    return recording->frames(ofxOpenNIStream::Depth) == 10;
  });
  EXPECT_EQ(recording->frames(ofxOpenNIStream::Depth), 10u);
  EXPECT_EQ(recording->frames(ofxOpenNIStream::Image), 10u);
  EXPECT_EQ(hookDepth, 10u);
  recording->finish();
  EXPECT_EQ(recording->endedBy(), "");
  // Finished: later reads are not recorded.
  readMoments(device, 3, [](const ofFrameSet&, bool, bool, ofxOpenNIStream) { return false; });
  EXPECT_EQ(recording->frames(ofxOpenNIStream::Depth), 10u);

  ofRecordingContents contents;
  ASSERT_TRUE(ofCheckRecordingFile(file, &why, &contents)) << why;
  EXPECT_EQ(contents.runtime, ofRecordingRuntime::OpenNI1);
  EXPECT_EQ(contents.depthFrames, 10u);
  EXPECT_EQ(contents.pictureFrames, 10u);
}

// A set-up XML file that makes live nodes: the device takes them over, and they work as the ones the
// sensor adds itself (frames, a stream removed and added again, the stop).
TEST(OpenNI1Device, TakesOverTheLiveNodesASetUpFileMakes) {
  if (onOpenNI2()) GTEST_SKIP() << "OpenNI 1's device";
  LiveDevice live;
  const std::string xml = sensortest::freshPath("live-setup") + ".xml";
  std::ofstream(xml) << "<OpenNI>\n<ProductionNodes>\n<Node type=\"Depth\"/>\n<Node type=\"Image\"/>\n"
                        "</ProductionNodes>\n</OpenNI>\n";
  ofxOpenNI sensor;
  sensor.setUseDepthRawPixels(true);
  ASSERT_TRUE(sensor.setup("", xml, true));
  sensor.start();
  EXPECT_TRUE(sensor.isDepthOn());
  EXPECT_TRUE(sensor.isImageOn());
  EXPECT_EQ(sensor.getDeviceRuntime(), "OpenNI 1");
  EXPECT_NE(sensor.getDepthGenerator(), nullptr);
  EXPECT_NE(sensor.getImageGenerator(), nullptr);
  EXPECT_TRUE(pumpUntil(sensor, [&] {
    return depthFrame(sensor.getDepthRawPixels(), Look{false, false}) > 0;
  })) << "no depth frame from the file's depth node";
  ASSERT_TRUE(sensor.registerDepthToImage());
  EXPECT_TRUE(sensor.isDepthRegistered());
  ASSERT_TRUE(sensor.removeImageGenerator());
  EXPECT_EQ(sensor.getImageGenerator(), nullptr);
  ASSERT_TRUE(sensor.addInfraGenerator());
  EXPECT_TRUE(pumpUntil(sensor, [&] { return sensor.getFramePicture() == ofxOpenNIStream::Infra; }));
  sensor.stop();
  EXPECT_FALSE(sensor.isDepthOn() || sensor.isInfraOn());
}

}  // namespace
