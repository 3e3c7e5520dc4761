// The sensor with no device attached (the module list has no sensor driver): set-up, node
// operations, frames, conversion and stop all report and survive; plus the instance ids, type
// names and the depth palette.
#include <XnOpenNI.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "SceneChecks.h"
#include "SensorTestEnv.h"
#include "TestLogChannel.h"
#include "ofxOpenNI.h"

namespace {

// Messages join their parts without a space, so this tail starts right at "status:" and is
// appended straight to the text before it, as in "Enumerate devicesstatus:Can't create...".
const std::string kNoNode = "status:Can't create any node of the requested type!";

// Keeps the messages logged under one module, in the order they were logged. The tests compare the
// whole list, so an extra, missing or reordered line fails just as a changed text does.
std::vector<std::string> messagesOf(const ScopedLogCapture& log, const std::string& module) {
  std::vector<std::string> out;
  for (const auto& l : log.lines()) {
    if (l.module == module) out.push_back(l.message);
  }
  return out;
}

}  // namespace

// A missing sensor is not a set-up failure: setup returns true with the context ready and the
// device not ready. The failure shows up later, when a generator is added.
TEST(SensorNoDevice, SetupSaysSoAndSucceedsThenEveryAddFailsWithOpenNIStatus) {
  ScopedLogCapture log;
  ofxOpenNI sensor;
  const std::string& name = sensor.getLogName();
  ASSERT_TRUE(sensor.setup(true));
  EXPECT_TRUE(sensor.isContextReady());
  EXPECT_FALSE(sensor.isDeviceReady());
  EXPECT_EQ(sensor.getNumDevices(), 0);

  XnVersion v{};
  // The version is asked of the library at run time, so the expected line holds for whichever
  // OpenNI the test runs against.
  xnGetVersion(&v);
  const std::vector<std::string> expected = {
      "Init context...",
      "Context initilizedstatus:OK",
      "openni driver version: " + std::to_string(v.nMajor) + "." + std::to_string(v.nMinor) + "." +
          std::to_string(v.nMaintenance) + "." + std::to_string(v.nBuild),
      "Init device...",
      "Enumerate devices" + kNoNode,
      "Found0devices connected",
      "No depth sensor connected (no sensor module is installed)",
  };
  EXPECT_EQ(messagesOf(log, name), expected);
  // No sensor is said once, plainly: not as a fault of the runtime.
  for (const auto& l : log.lines()) EXPECT_LT(l.level, LOG_WARNING) << l.message;

  // Holding the add method as a member pointer lets one loop run the same checks on all three
  // stream types.
  struct AddCase {
    const char* type;
    bool (ofxOpenNI::*add)();
  };
  // clang-format off
  const AddCase adds[] = {
      {"XN_NODE_TYPE_DEPTH", &ofxOpenNI::addDepthGenerator},
      {"XN_NODE_TYPE_IMAGE", &ofxOpenNI::addImageGenerator},
      {"XN_NODE_TYPE_IR", &ofxOpenNI::addInfraGenerator},
  };
  // clang-format on
  for (const auto& c : adds) {
    SCOPED_TRACE(c.type);
    // Drops the lines of set-up and of the previous case, because the comparison below expects
    // exactly the two lines of this add.
    log.channel().clear();
    EXPECT_FALSE((sensor.*c.add)());
    const std::vector<std::string> lines = {
        std::string("Adding generator type") + c.type,
        std::string("Creating ") + c.type + " generator" + kNoNode,
    };
    EXPECT_EQ(messagesOf(log, name), lines);
  }
  EXPECT_FALSE(sensor.isDepthOn() || sensor.isImageOn() || sensor.isInfraOn());

  // Removing what is not on warns and changes nothing.
  log.channel().clear();
  // The call reports success though nothing was on, since the stream is off afterwards as asked;
  // the warning is the only sign of it.
  EXPECT_TRUE(sensor.removeImageGenerator());
  EXPECT_TRUE(log.channel().contains("Can't removeXN_NODE_TYPE_IMAGE as it's not on!", LOG_WARNING));

  // Frames, getters and conversions are safe with nothing to read.
  sensor.start();
  // No generator exists, so none of these updates can bring a frame: the sizes, the buffers and
  // the frame count below must stay as they were before the first one.
  for (int i = 0; i < 5; ++i) sensor.update();
  EXPECT_EQ(sensor.getWidth(), 0.0f);
  EXPECT_EQ(sensor.getHeight(), 0.0f);
  EXPECT_FALSE(sensor.getDepthPixels().isAllocated());
  EXPECT_FALSE(sensor.getImagePixels().isAllocated());
  EXPECT_EQ(sensor.getFrameCount(), 0u);
  EXPECT_EQ(sensor.projectiveToWorld({320, 240, 1000}), ofVector3());
  // The output starts out filled with nines, so the zeros checked afterwards prove that the
  // batched call writes each entry even without a depth stream, instead of returning early and
  // leaving old values.
  std::vector<ofVector3> in(4, ofVector3(1, 2, 3)), out(4, ofVector3(9, 9, 9));
  sensor.projectiveToWorld(in.data(), out.data(), in.size());
  for (const auto& p : out) EXPECT_EQ(p, ofVector3());
  EXPECT_FALSE(sensor.registerDepthToImage());
  EXPECT_FALSE(sensor.setPlaybackSpeed(0));
  EXPECT_FALSE(sensor.recordingHas(ofxOpenNIStream::Depth));
}

// Follows the instance counter and the shutting-down flag through stop and the destructor. Both
// write to standard output, so their lines are captured from there and not from the log channel.
TEST(SensorNoDevice, StopWritesItsLinesInOrderAndTheCounterGivesTheIdBack) {
  ScopedLogCapture log;
  // Lives on the heap so that the test decides when the destructor runs and can capture its lines
  // separately.
  auto* first = new ofxOpenNI();
  ofxOpenNI second;
  EXPECT_EQ(second.getInstanceID(), first->getInstanceID() + 1);
  EXPECT_EQ(first->getLogName(), "ofxOpenNIDevice[" + std::to_string(first->getInstanceID()) + "]");
  ASSERT_TRUE(first->setup(true));
  first->start();

  ::testing::internal::CaptureStdout();
  first->stop();
  first->stop();  // the first stop cleared the flag; no context now, so this returns early
  const std::string n = first->getLogName();
  const std::vector<std::string> expected = {
      n + ": stop called",
      n + ": trying to lock",
      n + ": trying to stop thread",
      n + ": releasing all nodes",
      n + ": releasing context",
      n + ": releasing depth texture & pixels",
      n + ": releasing image texture & pixels",
      n + ": full stopped",
      n + ": stop called",
  };
  // The list ends with a lone "stop called": the second call finds no context and goes no further.
  // The released nodes name no player or generator, because none was on.
  EXPECT_EQ(sensortest::consoleLines(::testing::internal::GetCapturedStdout()), expected);
  EXPECT_FALSE(first->isContextReady());

  // A full stop gives its id back to the counter: the next instance takes the second's id again.
  ofxOpenNI third;
  // If first had id 5 and second 6, the next would be 7; the full stop of first takes one off the
  // counter, so third gets 6. Two living sensors can therefore share an id, and ids must not be
  // used as unique keys.
  EXPECT_EQ(third.getInstanceID(), second.getInstanceID());

  ::testing::internal::CaptureStdout();
  delete first;  // the second stop left the shutting-down flag set
  EXPECT_EQ(sensortest::consoleLines(::testing::internal::GetCapturedStdout()),
            (std::vector<std::string>{n + ": destructor called", n + ": ...already shut down"}));
  ::testing::internal::CaptureStdout();
  // Copied out because the sensor is already gone when its destructor's lines are compared.
  std::string onceName;
  {
    ofxOpenNI once;
    onceName = once.getLogName();
    once.setup(false);
    // The lines of this stop are captured and thrown away, then a new capture begins, so that only
    // what the destructor prints is compared.
    once.stop();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
  }  // after one stop the destructor runs stop again, which ends at once: no context
  EXPECT_EQ(sensortest::consoleLines(::testing::internal::GetCapturedStdout()),
            (std::vector<std::string>{onceName + ": destructor called", onceName + ": stop called"}));
}

// Without a context, stop ends early and leaves the shutting-down flag set, so the next stop
// answers "already shut down". A full stop clears the flag, which is why the second stop in the
// test above prints a different line.
TEST(SensorNoDevice, StopBeforeSetupAndAddBeforeSetup) {
  ScopedLogCapture log;
  ofxOpenNI sensor;
  const std::string n = sensor.getLogName();
  EXPECT_FALSE(sensor.addImageGenerator());
  EXPECT_TRUE(log.channel().contains("Context is not setup - please call ofxOpenNI::setup() first", LOG_ERROR));

  ::testing::internal::CaptureStdout();
  sensor.stop();
  sensor.stop();
  EXPECT_EQ(sensortest::consoleLines(::testing::internal::GetCapturedStdout()),
            (std::vector<std::string>{n + ": stop called", n + ": stop called", n + ": ...already shut down"}));
}

TEST(SensorNoDevice, ADestroyedSensorWhoseWorkerRunsJoinsItFirst) {
  ScopedLogCapture log(LOG_NOTICE);
  // What the worker is doing when the sensor goes depends on timing, so a single pass would prove
  // little; each round destroys a freshly started one.
  for (int i = 0; i < 20; ++i) {
    ofxOpenNI sensor;
    ASSERT_TRUE(sensor.setup(true));
    sensor.start();
    // No stop: the destructor must stop and join the worker before the members go.
  }
  // A worker whose context never came up has nothing to stop, and is joined all the same.
  ofxOpenNI bare;
  // The XML file is never created, so setup fails, yet start still launches the worker. The
  // destructor at the end of the test has to join it with no context to release.
  EXPECT_FALSE(bare.setup("", sensortest::freshPath("absent") + ".xml", true));
  bare.start();
  EXPECT_TRUE(bare.isThreadRunning());
}

// Set-up can fail at two stages, each with its own error: while the context is built from the XML,
// or afterwards, when the context is up but the file gave it no nodes.
TEST(SensorNoDevice, BadXmlSetUpFilesFailSetup) {
  const std::string missing = sensortest::freshPath("missing") + ".xml";
  const std::string malformed = sensortest::freshPath("malformed") + ".xml";
  const std::string noNodes = sensortest::freshPath("nonodes") + ".xml";
  const std::string unknownNode = sensortest::freshPath("unknown") + ".xml";
  // Cut off in the middle of an attribute, so it cannot be parsed. The next file is well-formed
  // but lists no nodes, and the last asks for a depth node that no installed module can create.
  std::ofstream(malformed) << "<OpenNI><ProductionNodes><Node type=";
  std::ofstream(noNodes) << "<OpenNI><ProductionNodes></ProductionNodes></OpenNI>\n";
  std::ofstream(unknownNode) << "<OpenNI><ProductionNodes><Node type=\"Depth\"/></ProductionNodes></OpenNI>\n";
  struct XmlCase {
    const char* name;
    std::string path;
    const char* error;
  };
  const XmlCase cases[] = {
      {"missing file", missing, "Context could not be initialized"},
      {"malformed", malformed, "Context could not be initialized"},
      {"node that can't be created", unknownNode, "Context could not be initialized"},
      {"no nodes", noNodes, "XML Device could not be initialized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps an error logged by an earlier one from satisfying the
    // checks.
    ScopedLogCapture log;
    ofxOpenNI sensor;
    EXPECT_FALSE(sensor.setup("", c.path, false));
    EXPECT_TRUE(log.channel().contains(c.error, LOG_ERROR));
    bool loggedPath = false;
    for (const auto& l : log.lines()) {
      // rfind with position 0 is a prefix test: the path must be logged, while the status text
      // after it differs from case to case and is left open.
      loggedPath |= l.message.rfind("Context initilized from XML: " + c.path + "status:", 0) == 0;
    }
    EXPECT_TRUE(loggedPath);
  }
}

// Runs one step past both ends of the named types: -1 has a name of its own, while 0 and 18 fall
// back to the unknown name.
TEST(SensorNames, NodeTypeNames) {
  const std::pair<int, const char*> names[] = {
      {-1, "XN_NODE_TYPE_INVALID"},
      {0, "UNKNOWN_NODE_TYPE"},
      {1, "XN_NODE_TYPE_DEVICE"},
      {2, "XN_NODE_TYPE_DEPTH"},
      {3, "XN_NODE_TYPE_IMAGE"},
      {4, "XN_NODE_TYPE_AUDIO"},
      {5, "XN_NODE_TYPE_IR"},
      {6, "XN_NODE_TYPE_USER"},
      {7, "XN_NODE_TYPE_RECORDER"},
      {8, "XN_NODE_TYPE_PLAYER"},
      {9, "XN_NODE_TYPE_GESTURE"},
      {10, "XN_NODE_TYPE_SCENE"},
      {11, "XN_NODE_TYPE_HANDS"},
      {12, "XN_NODE_TYPE_CODEC"},
      {13, "XN_NODE_TYPE_PRODUCTION_NODE"},
      {14, "XN_NODE_TYPE_GENERATOR"},
      {15, "XN_NODE_TYPE_MAP_GENERATOR"},
      {16, "XN_NODE_TYPE_SCRIPT"},
      {17, "XN_NODE_TYPE_FIRST_EXTENSION"},
      {18, "UNKNOWN_NODE_TYPE"},
  };
  for (const auto& n : names) EXPECT_EQ(ofxOpenNI::nodeTypeName(n.first), n.second) << n.first;
}

// Pins the palette colours and the mapping from a depth sample to an entry. Entries 0 and 255 are
// both black, so samples clamped to the last entry get the same colour as no reading.
TEST(SensorPalette, EntriesAndIndices) {
  const auto& p = ofxOpenNI::depthPalette();
  struct Entry {
    int n;
    int r, g, b;
  };
  // clang-format off
  const Entry entries[] = {
      {0, 0, 0, 0},
      {1, 125, 0, 255},
      {29, 2, 0, 255},
      {30, 0, 2, 255},
      {38, 0, 38, 255},
      {76, 0, 209, 255},
      {86, 0, 255, 255},
      {87, 0, 255, 255},
      {141, 0, 255, 0},
      {142, 0, 255, 0},
      {200, 255, 252, 0},
      {254, 255, 6, 0},
      {255, 0, 0, 0},
  };
  // clang-format on
  for (const auto& e : entries) {
    SCOPED_TRACE(e.n);
    EXPECT_EQ(int(p[e.n][0]), e.r);
    EXPECT_EQ(int(p[e.n][1]), e.g);
    EXPECT_EQ(int(p[e.n][2]), e.b);
  }
  struct Index {
    const char* name;
    uint16_t sample;
    int maxDepth;
    int index;
  };
  // The divisor is max depth / 256 in whole numbers, at least 1. For 10000 it is 39: 390 / 39 =
  // 10, 9983 / 39 = 255, and 9984 / 39 = 256 is clamped to 255. For 200 it would be 0, so 1 is
  // used and sample 100 stays 100; for 0, sample 300 is clamped to 255.
  const Index indices[] = {
      {"no reading", 0, 10000, 0},
      {"divisor 39", 390, 10000, 10},
      {"middle", 5000, 10000, 128},
      {"last full step", 9983, 10000, 255},
      {"beyond the palette clamps to the last entry", 9984, 10000, 255},
      {"largest sample", 65535, 10000, 255},
      {"max depth under 256 does not divide by zero", 100, 200, 100},
      {"zero max depth", 300, 0, 255},
  };
  for (const auto& c : indices) EXPECT_EQ(ofxOpenNI::paletteIndex(c.sample, c.maxDepth), c.index) << c.name;
}
