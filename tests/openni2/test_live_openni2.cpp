// The sensor layer on a live OpenNI 2 device: the software sensor's OpenNI 2 driver, loaded from
// the build's private OpenNI 2 folder, with OpenNI 1 given the sensor tests' list (no device). The
// same sensor class as on OpenNI 1: the device found after OpenNI 1's none, its modes, a mode it
// lacks, registration and mirror read off the pictures, depth and colour of one moment, and colour
// and infrared never on together.
#include <gtest/gtest.h>

#include <string>

#include "LiveSensor.h"
#include "ofDeviceList.h"

using namespace livetest;

namespace {

const ofDeviceEntry* openNI2Entry(const ofDeviceListing& listing) {
  for (const ofDeviceEntry& e : listing.entries) {
    if (e.runtime == "OpenNI 2") return &e;
  }
  return nullptr;
}

// OpenNI 1 finds nothing, so the first device is OpenNI 2's: listed with its URI, serial and modes,
// and opened by the sensor with its name, serial and runtime.
TEST(LiveOpenNI2, TheDeviceIsListedAndOpened) {
  const ofDeviceListing listing = ofListDepthDevices(true);
  ASSERT_EQ(listing.entries.size(), 1u);
  const ofDeviceEntry* entry = openNI2Entry(listing);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->uri, "dvsoft://DV-SOFT-0001");
  EXPECT_EQ(entry->serial, "DV-SOFT-0001");
  EXPECT_EQ(ofModesText(entry->depthModes), "640x480@30, 320x240@30, 320x240@60, 640x480@60");
  EXPECT_EQ(ofModesText(entry->infraModes), "640x480@30, 320x240@30");
  std::string why;
  EXPECT_EQ(ofFindDevice(listing, "dvsoft://DV-SOFT-0001", &why), entry) << why;

  for (const std::string choice : {"", "1", "DV-SOFT-0001", "dvsoft://DV-SOFT-0001"}) {
    SCOPED_TRACE("choice '" + choice + "'");
    ofxOpenNI sensor;
    sensor.setDeviceChoice(choice);
    ASSERT_TRUE(sensor.setup(false));
    EXPECT_TRUE(sensor.isDeviceReady());
    EXPECT_EQ(sensor.getDeviceRuntime(), "OpenNI 2");
    EXPECT_EQ(sensor.getDeviceName(), "SoftDevice");
    EXPECT_EQ(sensor.getDeviceSerial(), "DV-SOFT-0001");
    EXPECT_EQ(sensor.getNumDevices(), 1);
    sensor.stop();
  }
  ofxOpenNI sensor;
  sensor.setDeviceChoice("2");
  sensor.setup(false);
  EXPECT_FALSE(sensor.isDeviceReady());
  EXPECT_EQ(sensor.getDeviceRefusal(), "there is no device 2: the devices are 1 to 1");
  sensor.stop();
}

// Each stream at the mode asked for (fps 0: the first of that size), in its buffers too; a mode
// the device lacks leaves the stream off with one line naming the modes it has.
TEST(LiveOpenNI2, EachStreamComesAtItsOwnModeAndAMissingOneIsRefused) {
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
    // Registered depth at any size: the scene laid out on the colour camera's viewpoint.
    EXPECT_TRUE(pumpUntil(sensor, [&] { return depthFrame(sensor.getDepthRawPixels(), {true, false}) > 0; }));
    sensor.stop();
  }
  ofxOpenNI sensor;
  sensor.setRequestedMode(ofxOpenNIStream::Depth, {1024, 768, 30});
  sensor.setup(true);
  EXPECT_FALSE(sensor.addDepthGenerator());
  EXPECT_FALSE(sensor.isDepthOn());
  EXPECT_EQ(sensor.getModeRefusal(),
            "the device has no depth mode 1024x768@30; it has 640x480@30, 320x240@30, 320x240@60, 640x480@60");
  EXPECT_TRUE(sensor.addImageGenerator());  // the other streams still come
  sensor.stop();
}

// Registration and mirror as the pictures show them: every depth frame wholly one scene frame laid
// out as the device's look says, the colour frame taken with it of the same moment (frame sync).
TEST(LiveOpenNI2, RegistrationMirrorAndFramesOfOneMoment) {
  ofxOpenNI sensor;
  startLive(sensor);
  struct Step {
    bool registered, mirrored;
  } steps[] = {{true, false}, {false, false}, {false, true}, {true, true}, {true, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.registered ? "registered" : "unregistered") + (step.mirrored ? ", mirrored" : ""));
    ASSERT_TRUE(step.registered ? sensor.registerDepthToImage() : sensor.unregisterDepth());
    ASSERT_TRUE(sensor.setMirror(step.mirrored));
    EXPECT_EQ(sensor.isDepthRegistered(), step.registered);
    EXPECT_EQ(sensor.isMirrored(), step.mirrored);
    // A few frames for the change to reach the pictures, then every frame must hold it.
    int same = 0, depth = 0, colour = 0;
    ASSERT_TRUE(pumpUntil(sensor,
                          [&] {
                            depth = depthFrame(sensor.getDepthRawPixels(), {step.registered, step.mirrored});
                            colour = colourFrame(sensor.getImagePixels(), step.mirrored);
                            same = depth > 0 && depth == colour ? same + 1 : 0;
                            return same == 5;
                          }))
        << "depth frame " << depth << ", colour frame " << colour;
  }
  sensor.stop();
}

// Colour and infrared share the picture: infrared is refused while colour is on, and comes (the
// scene from the depth camera, of the depth frame's moment) once colour is off; then colour is
// refused until infrared goes.
TEST(LiveOpenNI2, ColourAndInfraredAreNeverOnTogether) {
  ofxOpenNI sensor;
  startLive(sensor, false);
  EXPECT_FALSE(sensor.addInfraGenerator());
  EXPECT_FALSE(sensor.isInfraOn());
  EXPECT_TRUE(sensor.isImageOn());
  ASSERT_TRUE(sensor.removeImageGenerator());
  ASSERT_TRUE(sensor.addInfraGenerator());
  EXPECT_FALSE(sensor.addImageGenerator());
  EXPECT_FALSE(sensor.isImageOn());
  int depth = 0;
  EXPECT_TRUE(pumpUntil(sensor,
                        [&] {
                          depth = depthFrame(sensor.getDepthRawPixels(), {false, false});
                          return depth > 0 && sensor.getFramePicture() == ofxOpenNIStream::Infra &&
                                 isInfraFrame(sensor.getImagePixels(), depth, false);
                        }))
      << "depth frame " << depth;
  ASSERT_TRUE(sensor.removeInfraGenerator());
  EXPECT_TRUE(sensor.addImageGenerator());
  EXPECT_TRUE(pumpUntil(sensor, [&] { return colourFrame(sensor.getImagePixels(), false) > 0; }));
  sensor.stop();
}

}  // namespace
