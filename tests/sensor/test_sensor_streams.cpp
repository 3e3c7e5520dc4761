// Which streams the sensor turns on and how their frames line up: recorded streams that never got a
// frame, set-up from an XML file, depth and picture of the same moment across swaps, frames counted,
// colour in a format that cannot be shown.
#include <gtest/gtest.h>

#include <XnOpenNI.h>

#include <fstream>
#include <string>

#include "MockRecording.h"
#include "SceneChecks.h"
#include "SensorTestEnv.h"
#include "TestLogChannel.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecording.h"

using sensortest::recording;

namespace {

constexpr int kImage = XN_NODE_TYPE_IMAGE;
constexpr int kInfra = XN_NODE_TYPE_IR;

// Depth, colour and infrared recorded, one of the two pictures never given a frame; made once per run.
const std::string& recordingWithoutFramesOf(int nodeType) {
  static std::string made[2];
  std::string& path = made[nodeType == kInfra];
  if (!path.empty()) return path;
  path = sensortest::tempDir() + (nodeType == kInfra ? "/no-infrared-frames.oni" : "/no-colour-frames.oni");
  ofRecordingOptions options;
  options.frames = 12;
  options.image = options.infra = true;
  options.imageWithoutFrames = nodeType == kImage;
  options.infraWithoutFrames = nodeType == kInfra;
  std::string error;
  if (!ofMakeRecording(path, options, &error)) ADD_FAILURE() << "could not make " << path << ": " << error;
  return path;
}

// The frame the picture buffer holds, whichever stream fills it.
int frameOfPicture(ofxOpenNI& sensor, int frames) {
  return sensor.isInfraOn() ? sensortest::frameOfInfra(sensor.getImagePixels(), frames)
                            : sensortest::frameOfColor(sensor.getImagePixels());
}

// Swaps colour for infrared or back, as the viewer's 'i' does.
bool swapPicture(ofxOpenNI& sensor) {
  if (sensor.isImageOn()) return sensor.removeImageGenerator() && sensor.addInfraGenerator();
  return sensor.removeInfraGenerator() && sensor.addImageGenerator();
}

std::string allLines(const ScopedLogCapture& log) {
  std::string all;
  for (const auto& l : log.lines()) all += l.message + "\n";
  return all;
}

}  // namespace

// A recorded stream that never got a frame is left off, and the other picture stream plays; asking
// for the empty one is refused and leaves nothing held that stop or destruction would trip over.
struct FramelessCase {
  int emptyType;  // the picture stream recorded without frames
  bool threaded;
};

class SensorFramelessStream : public ::testing::TestWithParam<FramelessCase> {};

TEST_P(SensorFramelessStream, IsLeftOffAndTheOtherPlays) {
  const FramelessCase c = GetParam();
  const char* emptyName = c.emptyType == kImage ? "XN_NODE_TYPE_IMAGE" : "XN_NODE_TYPE_IR";
  ScopedLogCapture log;
  {
    ofxOpenNI sensor;
    sensor.setUseDepthRawPixels(true);
    ASSERT_TRUE(sensor.setup(recordingWithoutFramesOf(c.emptyType), "", c.threaded)) << allLines(log);
    EXPECT_TRUE(log.channel().contains(
        std::string("Leaving ") + emptyName + " from ONI/XML off: the recording holds no frame of it", LOG_VERBOSE));
    EXPECT_FALSE(sensor.recordingHas(c.emptyType == kImage ? ofxOpenNIStream::Image : ofxOpenNIStream::Infra));
    EXPECT_EQ(sensor.isImageOn(), c.emptyType == kInfra);
    EXPECT_EQ(sensor.isInfraOn(), c.emptyType == kImage);
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_TRUE(sensortest::updateUntilFrame(sensor)) << allLines(log);
      const int f = sensortest::frameOfRaw(sensor.getDepthRawPixels());
      EXPECT_GE(f, 1);
      EXPECT_EQ(frameOfPicture(sensor, 12), f);
    }

    // The viewer's swap: the stream that plays goes, the empty one is refused.
    if (c.emptyType == kInfra) {
      ASSERT_TRUE(sensor.removeImageGenerator());
      EXPECT_FALSE(sensor.addInfraGenerator());
    } else {
      ASSERT_TRUE(sensor.removeInfraGenerator());
      EXPECT_FALSE(sensor.addImageGenerator());
    }
    EXPECT_TRUE(log.channel().contains(std::string("Can't add") + emptyName + " - the recording holds no frame of it",
                                       LOG_ERROR));
    EXPECT_FALSE(sensor.isImageOn());
    EXPECT_FALSE(sensor.isInfraOn());
    // Depth alone still plays; then the other picture stream comes back.
    ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
    ASSERT_TRUE(c.emptyType == kInfra ? sensor.addImageGenerator() : sensor.addInfraGenerator());
    ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
    EXPECT_GE(frameOfPicture(sensor, 12), 1);
    // Stop and destruction release only what is held (AddressSanitizer sees any handle freed twice).
    sensor.stop();
    EXPECT_FALSE(sensor.isContextReady());
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, SensorFramelessStream,
                         ::testing::Values(FramelessCase{kImage, false}, FramelessCase{kImage, true},
                                           FramelessCase{kInfra, false}, FramelessCase{kInfra, true}),
                         [](const auto& info) {
                           return std::string(info.param.emptyType == kImage ? "NoColourFrames" : "NoInfraredFrames") +
                                  (info.param.threaded ? "Threaded" : "Unthreaded");
                         });

// Set-up from an XML file that opens a recording: the nodes it made are found and play.
TEST(SensorXmlSetup, FindsTheNodesOfTheRecordingItOpens) {
  const std::string oni = recording(6, true, false);
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"recording only", "<Recording file=\"" + oni + "\"/>"},
      {"recording and its nodes", "<Recording file=\"" + oni + "\"/>\n<Node type=\"Depth\"/>\n<Node type=\"Image\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xml = sensortest::freshPath("setup") + ".xml";
    std::ofstream(xml) << "<OpenNI>\n<ProductionNodes>\n" << c.body << "\n</ProductionNodes>\n</OpenNI>\n";
    ScopedLogCapture log;
    ofxOpenNI sensor;
    sensor.setUseDepthRawPixels(true);
    ASSERT_TRUE(sensor.setup("", xml, false)) << allLines(log);
    EXPECT_FALSE(log.channel().contains("XML Device could not be initialized", LOG_ERROR));
    EXPECT_TRUE(sensor.isDepthOn());
    EXPECT_TRUE(sensor.isImageOn());
    ASSERT_TRUE(sensortest::updateUntilFrame(sensor)) << allLines(log);
    const int f = sensortest::frameOfRaw(sensor.getDepthRawPixels());
    EXPECT_GE(f, 1);
    EXPECT_EQ(sensortest::diffColor(sensor.getImagePixels(), f), "");
  }
}

// Every frame taken holds depth and picture of the same recorded frame, from the start and after
// any number of colour/infrared swaps, threaded or not.
TEST(SensorFrameSync, DepthAndPictureOfTheSameFrameAcrossSwaps) {
  const int frames = 20;
  const std::string& path = recording(frames, true, true);
  for (bool threaded : {false, true}) {
    for (int swaps : {0, 1, 2, 7}) {
      SCOPED_TRACE(std::string(threaded ? "threaded" : "unthreaded") + ", swaps " + std::to_string(swaps));
      ofxOpenNI sensor;
      sensor.setUseDepthRawPixels(true);
      ASSERT_TRUE(sensor.setup(path, "", threaded));
      for (int s = 0; s < swaps; ++s) {
        ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
        ASSERT_TRUE(swapPicture(sensor));
      }
      for (int taken = 0; taken < 8; ++taken) {
        ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
        const int depthFrame = sensortest::frameOfRaw(sensor.getDepthRawPixels());
        ASSERT_GE(depthFrame, 1);
        EXPECT_EQ(frameOfPicture(sensor, frames), depthFrame) << "frame taken " << taken;
      }
    }
  }
}

// getFrameCount counts the frames update() took, not the cycles.
TEST(SensorFrameCount, CountsFramesTakenNotUpdates) {
  {
    ScopedLogCapture log;
    ofxOpenNI sensor;
    EXPECT_FALSE(sensor.setup(sensortest::freshPath("missing") + ".oni", "", false));
    for (int i = 0; i < 3; ++i) sensor.update();
    EXPECT_EQ(sensor.getFrameCount(), 0u);
  }
  ofxOpenNI sensor;
  ASSERT_TRUE(sensor.setup(recording(6, true, false), "", false));
  for (uint64_t taken = 1; taken <= 4; ++taken) {
    ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
    EXPECT_EQ(sensor.getFrameCount(), taken);
  }
}

// A colour stream in a format the viewer cannot show: said once, never silently.
TEST(SensorColourFormat, AFormatThatCannotBeShownIsLoggedOnce) {
  const std::string path = sensortest::freshPath("grey-colour") + ".oni";
  mockrec::Stream depth, grey;
  grey.type = XN_NODE_TYPE_IMAGE;
  grey.format = XN_PIXEL_FORMAT_GRAYSCALE_8_BIT;
  std::string error;
  ASSERT_TRUE(mockrec::write(path, {depth, grey}, 6, &error)) << error;
  ScopedLogCapture log;
  ofxOpenNI sensor;
  ASSERT_TRUE(sensor.setup(path, "", false)) << allLines(log);
  ASSERT_TRUE(sensor.isImageOn());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(sensortest::updateUntilFrame(sensor));
  int warnings = 0;
  for (const auto& l : log.lines()) {
    warnings +=
        l.message == "colour frames in pixel format 3 cannot be shown (only RGB24 can): the picture stays as it is";
  }
  EXPECT_EQ(warnings, 1) << allLines(log);
}
