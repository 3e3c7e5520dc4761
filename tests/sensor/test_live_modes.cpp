// The sensor layer's choices on a live device (the software sensor): a mode per stream, a mode the
// device lacks, the device chosen by place or serial (every stream made on it), and registration
// and mirror with their results.
#include <gtest/gtest.h>

#include <XnOpenNI.h>

#include <string>

#include "LiveSensor.h"
#include "TestLogChannel.h"
#include "ofDeviceList.h"
#include "ofViewerSensor.h"

using namespace livetest;

namespace {

// Each stream comes at the mode asked for (fps 0: the first of that size), in its buffers too.
TEST(LiveModes, EachStreamComesAtItsOwnMode) {
  LiveDevice live;
  struct {
    ofxOpenNIMode depth, colour;
    ofxOpenNIMode depthGot, colourGot;
  } cases[] = {
      {{320, 240, 30}, {1280, 1024, 15}, {320, 240, 30}, {1280, 1024, 15}},
      {{640, 480, 30}, {320, 240, 0}, {640, 480, 30}, {320, 240, 30}},
      {{320, 240, 60}, {640, 480, 30}, {320, 240, 60}, {640, 480, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ofModeText(c.depth) + " " + ofModeText(c.colour));
    ofxOpenNI sensor;
    sensor.setRequestedMode(ofxOpenNIStream::Depth, c.depth);
    sensor.setRequestedMode(ofxOpenNIStream::Image, c.colour);
    startLive(sensor);
    EXPECT_TRUE(sensor.getModeRefusal().empty()) << sensor.getModeRefusal();
    EXPECT_TRUE(sensor.getStreamMode(ofxOpenNIStream::Depth) == c.depthGot)
        << ofModeText(sensor.getStreamMode(ofxOpenNIStream::Depth));
    EXPECT_TRUE(sensor.getStreamMode(ofxOpenNIStream::Image) == c.colourGot)
        << ofModeText(sensor.getStreamMode(ofxOpenNIStream::Image));
    ASSERT_TRUE(pumpUntil(sensor, [&] {
      return sensor.getDepthRawPixels().getWidth() == int(c.depthGot.width) &&
             sensor.getImagePixels().getWidth() == int(c.colourGot.width);
    }));
    EXPECT_EQ(sensor.getDepthRawPixels().getHeight(), int(c.depthGot.height));
    EXPECT_EQ(sensor.getImagePixels().getHeight(), int(c.colourGot.height));
    EXPECT_TRUE(sensor.isDepthRegistered());
    sensor.stop();
  }
}

// A mode the device does not list: no node, the stream off, one line with the modes it has (the
// ones the device listing gives).
TEST(LiveModes, AModeTheDeviceLacksIsRefusedWithTheModesItHas) {
  LiveDevice live;
  const ofDeviceListing listing = ofListDepthDevices(true);
  ASSERT_EQ(listing.entries.size(), 1u);
  ScopedLogCapture log;
  ofxOpenNI sensor;
  sensor.setRequestedMode(ofxOpenNIStream::Depth, {1024, 768, 30});
  sensor.setRequestedMode(ofxOpenNIStream::Image, {1280, 1024, 60});
  sensor.setup(true);
  EXPECT_FALSE(sensor.addDepthGenerator());
  EXPECT_FALSE(sensor.isDepthOn());
  EXPECT_EQ(sensor.getDepthGenerator(), nullptr);
  EXPECT_EQ(sensor.getModeRefusal(),
            "the device has no depth mode 1024x768@30; it has " + ofModesText(listing.entries[0].depthModes));
  EXPECT_FALSE(sensor.addImageGenerator());
  EXPECT_EQ(sensor.getModeRefusal(),
            "the device has no colour mode 1280x1024@60; it has " + ofModesText(listing.entries[0].colorModes));
  // What the device has still comes on.
  sensor.setRequestedMode(ofxOpenNIStream::Depth, {320, 240, 0});
  EXPECT_TRUE(sensor.addDepthGenerator());
  EXPECT_TRUE(sensor.getStreamMode(ofxOpenNIStream::Depth) == (ofxOpenNIMode{320, 240, 30}));
  sensor.stop();
}

// Two devices: the one chosen (by place or by serial) is opened, and its streams are made on it.
TEST(LiveModes, TheChosenDeviceGivesEveryStream) {
  LiveDevice live(ofSoftDevice::kDevicesEnv, "2");
  struct {
    const char* choice;
    const char* serial;  // empty: refused
    const char* refusal;
  } cases[] = {
      {"2", "DV-SOFT-0002", ""},
      {"DV-SOFT-0001", "DV-SOFT-0001", ""},
      {"", "DV-SOFT-0001", ""},
      {"DV-SOFT-0002", "DV-SOFT-0002", ""},
      {"3", "", "there is no device 3: the devices are 1 to 2"},
      {"DV-SOFT-0009", "", "there is no device with serial 'DV-SOFT-0009': the serials are DV-SOFT-0001, DV-SOFT-0002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    ofxOpenNI sensor;
    sensor.setDeviceChoice(c.choice);
    sensor.setup(true);
    EXPECT_EQ(sensor.getDeviceRefusal(), c.refusal);
    EXPECT_EQ(sensor.getDeviceSerial(), c.serial);
    EXPECT_EQ(sensor.isDeviceReady(), std::string(c.serial) != "");
    if (std::string(c.serial).empty()) {
      sensor.stop();
      continue;
    }
    ASSERT_TRUE(sensor.addDepthGenerator());
    ASSERT_TRUE(sensor.addImageGenerator());
    for (XnNodeHandle node : {sensor.getDepthGenerator(), sensor.getImageGenerator()}) {
      const std::string made = xnNodeInfoGetCreationInfo(xnGetNodeInfo(node));
      EXPECT_NE(made.find(c.serial), std::string::npos) << xnGetNodeName(node) << " made as " << made;
    }
    // Registration works only within one device.
    EXPECT_TRUE(sensor.registerDepthToImage());
    sensor.stop();
  }
}

// Registration and mirror say what came of them: a failure is logged, never silent.
TEST(LiveModes, RegistrationAndMirrorReportTheirResults) {
  LiveDevice live;
  ScopedLogCapture log;
  ofxOpenNI sensor;
  sensor.setup(true);
  sensor.setLogLevel(LOG_VERBOSE);
  ASSERT_TRUE(sensor.addDepthGenerator());
  EXPECT_FALSE(sensor.registerDepthToImage());
  EXPECT_TRUE(log.channel().contains("Can't register depth to image: there is no image generator", LOG_ERROR));
  ASSERT_TRUE(sensor.addImageGenerator());
  EXPECT_FALSE(sensor.isDepthRegistered());
  EXPECT_TRUE(sensor.registerDepthToImage());
  EXPECT_TRUE(sensor.isDepthRegistered());
  EXPECT_TRUE(sensor.unregisterDepth());
  EXPECT_FALSE(sensor.isDepthRegistered());
  EXPECT_TRUE(sensor.unregisterDepth());  // already on its own viewpoint
  EXPECT_TRUE(sensor.setMirror(true));
  EXPECT_TRUE(sensor.isMirrored());
  EXPECT_TRUE(xnIsMirrored(sensor.getDepthGenerator()));
  EXPECT_TRUE(xnIsMirrored(sensor.getImageGenerator()));
  // A stream added later takes the setting too.
  ASSERT_TRUE(sensor.removeImageGenerator());
  ASSERT_TRUE(sensor.addInfraGenerator());
  EXPECT_TRUE(xnIsMirrored(sensor.getInfraGenerator()));
  EXPECT_FALSE(sensor.registerDepthToImage());
  EXPECT_TRUE(sensor.setMirror(false));
  EXPECT_FALSE(xnIsMirrored(sensor.getDepthGenerator()));
  sensor.stop();
}

// The viewer's set-up, called again with the same options, opens the same device at the same
// modes, and the state the user changed comes back on it.
TEST(LiveModes, TheViewersSetUpReopensTheDeviceAndRestoresItsState) {
  LiveDevice live(ofSoftDevice::kDevicesEnv, "2");
  ofViewerOptions options = ofParseViewerCommandLine({"--device", "DV-SOFT-0002", "--depth-mode", "320x240@30",
                                                      "--color-mode", "1280x1024@15", "--ir-mode", "320x240@30"});
  ASSERT_EQ(options.action, ofViewerOptions::RUN) << options.error;
  struct {
    const char* name;
    ofViewerLiveState state;
    bool infraOn, mirrored, registered;
  } cases[] = {
      {"as opened", {}, false, false, true},
      {"mirrored, unregistered", {true, false, false}, false, true, false},
      {"infrared: never registered", {false, true, true}, true, false, false},
      {"infrared, mirrored", {true, true, true}, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ofxOpenNI sensor;
    for (int open = 0; open < 2; ++open) {
      std::string why;
      bool refused = true;
      ASSERT_TRUE(ofSetupViewerSensor(sensor, options, false, &why, &refused)) << why;
      EXPECT_FALSE(refused);
      EXPECT_EQ(sensor.getDeviceSerial(), "DV-SOFT-0002");
      EXPECT_TRUE(sensor.getStreamMode(ofxOpenNIStream::Depth) == (ofxOpenNIMode{320, 240, 30}));
      EXPECT_TRUE(ofRestoreViewerLiveState(sensor, c.state));
      EXPECT_EQ(sensor.isInfraOn(), c.infraOn);
      EXPECT_EQ(sensor.isImageOn(), !c.infraOn);
      const ofxOpenNIStream picture = c.infraOn ? ofxOpenNIStream::Infra : ofxOpenNIStream::Image;
      EXPECT_TRUE(sensor.getStreamMode(picture) ==
                  (c.infraOn ? ofxOpenNIMode{320, 240, 30} : ofxOpenNIMode{1280, 1024, 15}));
      EXPECT_EQ(sensor.isMirrored(), c.mirrored);
      EXPECT_EQ(static_cast<bool>(xnIsMirrored(sensor.getDepthGenerator())), c.mirrored);
      EXPECT_EQ(sensor.isDepthRegistered(), c.registered);
      sensor.stop();
    }
  }
}

}  // namespace
