// Looking for a live device again (the software sensor): the search in a context of its own, the
// open device's serial, the searching thread, a reopened sensor brought back to the set-up it had,
// and the viewer's watch across an unplug and the device's return. Run on OpenNI 1's module, and
// again on the OpenNI 2 driver (DV_TEST_RUNTIME=openni2, see LiveSensor.h).
#include <gtest/gtest.h>

#include <XnOpenNI.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LiveSensor.h"
#include "TestLogChannel.h"
#include "ofDeviceSearch.h"
#include "ofDeviceWatch.h"
#include "ofRecordControls.h"
#include "ofScreenMessages.h"
#include "ofUtils.h"
#include "ofViewerOptions.h"
#include "ofViewerSensor.h"

using namespace livetest;

namespace {

// Threads of this process now.
int threadCount() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.exists() ? 1 : 0;
  return n;
}

// Waits (a bound against hanging, not a speed check) until done holds.
bool waitUntil(const std::function<bool()>& done, double seconds = 30) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// What differs between the runtimes the device comes through.
struct Runtime {
  std::string deviceName;  // as the sensor and the search name the device
  bool records;            // whether the sensor records from its devices
};
const Runtime& runtime() {
  static const Runtime r =
      onOpenNI2() ? Runtime{ofSoftDevice::kDeviceName, false} : Runtime{ofSoftDevice::kProductName, true};
  return r;
}

}  // namespace

TEST(DeviceSearch, FindsTheSoftwareSensorWithItsSerialAndNothingWithoutIt) {
  // (OpenNI 2's driver is loaded for the whole run: there its device is never without.)
  if (!onOpenNI2()) {
    const ofDeviceSearchResult none = ofSearchDevices();  // the sensor tests' modules: no device
    EXPECT_EQ(none.failure, "");
    EXPECT_TRUE(none.devices.empty());
  }
  LiveDevice live;
  const ofDeviceSearchResult found = ofSearchDevices();
  EXPECT_EQ(found.failure, "");
  ASSERT_EQ(found.devices.size(), 1u);
  EXPECT_EQ(found.devices[0].serial, ofSoftDevice::kSerial);
  EXPECT_EQ(found.devices[0].name, runtime().deviceName);
}

// A device unplugged under a sensor is not found from the moment the sensor knows it went (OpenNI 2
// still lists a device in error until its driver tells of the disconnection), and is found again,
// with its serial, once it is back.
TEST(DeviceSearch, AnUnpluggedDeviceIsNotFoundUntilItIsBack) {
  LiveDevice live(LiveDevice::Settings{{ofSoftDevice::kUnplugAfterEnv, "10"}, {ofSoftDevice::kReplugAfterEnv, "1.5"}});
  ofxOpenNI sensor;
  startLive(sensor);
  ASSERT_TRUE(waitUntil([&] {
    sensor.update();
    return sensor.isDeviceGone();
  }));
  EXPECT_TRUE(ofSearchDevices().devices.empty());
  std::vector<ofFoundDevice> found;
  EXPECT_TRUE(waitUntil([&] {
    found = ofSearchDevices().devices;
    return !found.empty();
  }));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].serial, ofSoftDevice::kSerial);
  sensor.stop();
}

// Sensors started and stopped again (a new frame thread each time) and searches on threads of their
// own, with other threads coming and going between them: OpenNI 2 checks every thread it has seen
// whenever a new one calls it, and one of them that has ended would crash it there.
TEST(DeviceSearch, SensorsAndSearchesOnThreadsThatComeAndGo) {
  LiveDevice live;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      ofxOpenNI sensor;
      startLive(sensor);
      const uint64_t frames = sensor.getFrameCount();
      EXPECT_TRUE(pumpUntil(sensor, [&] { return sensor.getFrameCount() >= frames + 2; }));
      ofDeviceSearcher searcher;
      searcher.begin(ofSoftDevice::kSerial, runtime().deviceName, 20);
      ofFoundDevice found;
      EXPECT_TRUE(waitUntil([&] { return searcher.found(&found); }));
      EXPECT_EQ(found.serial, ofSoftDevice::kSerial);
      searcher.end();
      sensor.stop();
    }
    // Threads at once, so that each has a stack of its own, given back when they end.
    std::vector<std::thread> others;
    for (int i = 0; i < 24; ++i) others.emplace_back([] {});
    for (std::thread& t : others) t.join();
  }
}

// The serial of the device a sensor has open, while a search opens the same device in a context
// of its own beside it; none without a device.
TEST(DeviceSearch, TellsTheOpenDevicesSerial) {
  if (!onOpenNI2()) {
    ofxOpenNI none;
    none.setup(true);
    EXPECT_EQ(none.getDeviceSerial(), "");
    none.stop();
  }
  LiveDevice live;
  ofxOpenNI sensor;
  startLive(sensor);
  EXPECT_EQ(sensor.getDeviceSerial(), ofSoftDevice::kSerial);
  EXPECT_EQ(ofSearchDevices().devices.size(), 1u);
  // The sensor streams on beside the search's context.
  const uint64_t before = sensor.getFrameCount();
  EXPECT_TRUE(pumpUntil(sensor, [&] { return sensor.getFrameCount() >= before + 3; }));
  sensor.stop();
}

// The thread finds the device it looks for and ends; looking for another serial, it searches again
// and again without taking the device there (while a sensor streams from it), and its end joins
// it: no thread is left.
TEST(DeviceSearch, TheSearcherFindsOnlyTheDeviceItLooksForAndLeavesNoThread) {
  LiveDevice live;
  const int threads = threadCount();
  {
    ofDeviceSearcher searcher;
    searcher.begin(ofSoftDevice::kSerial, runtime().deviceName, 20);
    ofFoundDevice found;
    ASSERT_TRUE(waitUntil([&] { return searcher.found(&found); }));
    EXPECT_EQ(found.serial, ofSoftDevice::kSerial);
    EXPECT_EQ(searcher.searches(), 1);
    searcher.end();

    // Meanwhile a sensor streams from the device the searches open and let go of.
    ofxOpenNI sensor;
    startLive(sensor);
    searcher.begin("DV-OTHER-0009", "another device", 20);
    const uint64_t frames = sensor.getFrameCount();
    EXPECT_TRUE(pumpUntil(sensor, [&] { return searcher.searches() >= 3 && sensor.getFrameCount() >= frames + 5; }));
    EXPECT_FALSE(searcher.found());
    searcher.end();
    sensor.stop();
    EXPECT_FALSE(searcher.found());
    // Begun again with a long period, it is between searches when ended: the end wakes it.
    searcher.begin("DV-OTHER-0009", "another device", 600000);
    ASSERT_TRUE(waitUntil([&] { return searcher.searches() >= 1; }));
    searcher.end();
  }
  EXPECT_TRUE(waitUntil([&] { return threadCount() == threads; }))
      << threadCount() << " threads, " << threads << " before";
}

namespace {

// Sets an environment variable for its lifetime. On OpenNI 2 (see LiveDevice) the run has it
// already: it is checked.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name(name) {
    if (onOpenNI2()) {
      const char* now = std::getenv(name);
      EXPECT_EQ(now != nullptr ? std::string(now) : "", value) << name << ": not this run's setting";
    } else {
      setenv(name, value, 1);
    }
  }
  ~ScopedEnv() {
    if (!onOpenNI2()) unsetenv(name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name;
};

bool logged(const ScopedLogCapture& log, const std::string& part) {
  for (const auto& line : log.lines()) {
    if (line.message.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// The viewer's watch over a device unplugged while it records infrared, mirrored, and plugged back
// a second later: the recording ends with a file that plays, a standing message names the device
// while it is looked for, and once it is back the sensor streams again as it did (infrared,
// mirrored, depth from its own viewpoint) and the message is gone. (An OpenNI 2 device is not
// recorded from: there the same without the recording.)
TEST(DeviceWatch, AnUnplugEndsTheRecordingAndTheDeviceComesBackAsItWas) {
  LiveDevice live(ofSoftDevice::kUnplugAfterEnv, "20");
  ScopedEnv replug(ofSoftDevice::kReplugAfterEnv, "1");
  ScopedEnv session(ofSoftDevice::kSessionEnv, "DeviceWatch.AnUnplugEndsTheRecording");
  char folder[] = "/tmp/dv-device-watch-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/across.oni";
  {
    ScopedLogCapture log;
    ofxOpenNI sensor;
    ofRecordControls controls(sensor);
    ofScreenMessages messages;
    // What the user turned on with the keys: infrared, mirrored (so depth from its own viewpoint).
    ofViewerLiveState userState;
    userState.infrared = true;
    userState.mirror = true;
    ofDeviceWatch watch(sensor, controls, messages, userState);
    const ofViewerOptions options;
    sensor.setUseDepthRawPixels(true);
    std::string why;
    ASSERT_TRUE(ofSetupViewerSensor(sensor, options, false, &why)) << why;
    controls.setup(options);
    watch.setup(options);
    ASSERT_TRUE(ofRestoreViewerLiveState(sensor, userState));
    const Look look{false, true};
    ASSERT_TRUE(pumpUntil(sensor, [&] { return depthFrame(sensor.getDepthRawPixels(), look) > 0; }));
    if (runtime().records) {
      ASSERT_TRUE(controls.startRecording(path));
    }
    // The viewer's turn: the sensor, then the watch, the controls and the messages.
    auto turn = [&] {
      sensor.update();
      watch.update();
      controls.update();
      messages.update(ofElapsedMillis());
    };
    ASSERT_TRUE(waitUntil([&] {
      turn();
      return watch.isLooking();
    }));
    EXPECT_FALSE(controls.isRecording());
    const std::string standing = messages.standing(ofDeviceWatch::kTopic);
    EXPECT_NE(standing.find(ofSoftDevice::kSerial), std::string::npos) << standing;
    EXPECT_NE(standing.find("looking for it again"), std::string::npos) << standing;
    ASSERT_TRUE(waitUntil([&] {
      turn();
      return !watch.isLooking();
    }));
    EXPECT_EQ(messages.standing(ofDeviceWatch::kTopic), "");
    EXPECT_GE(watch.lastReopenMs(), 0);
    int frame = 0;
    EXPECT_TRUE(pumpUntil(sensor, [&] {
      watch.update();
      frame = depthFrame(sensor.getDepthRawPixels(), look);
      return frame > 0 && isInfraFrame(sensor.getImagePixels(), frame, true);
    }));
    EXPECT_TRUE(sensor.isInfraOn() && sensor.isMirrored() && !sensor.isDepthRegistered());
    watch.exit();
    sensor.stop();
    if (runtime().records) {
      EXPECT_TRUE(logged(log, "recording ended: the device stopped delivering; " + path + " is finished"));
    }
    EXPECT_TRUE(logged(log, runtime().deviceName + " (" + ofSoftDevice::kSerial + ") is back"));
  }
  if (runtime().records) {
    // The recording across the unplug plays.
    ofxOpenNI player;
    player.setup(path, "", false);
    EXPECT_TRUE(player.isPlaying()) << player.getPlayerFailure();
    EXPECT_GT(player.getPlaybackFrameCount(), 0u);
    player.stop();
  }
  std::filesystem::remove_all(folder);
}

// Two devices, the one open unplugged: while it is away the search finds the other one and leaves
// it, and the sensor is opened again on the one that went.
TEST(DeviceWatch, AnotherDeviceIsNotTakenForTheOneThatWent) {
  LiveDevice live(ofSoftDevice::kDevicesEnv, "2");
  ScopedEnv unplug(ofSoftDevice::kUnplugAfterEnv, "15");
  ScopedEnv replug(ofSoftDevice::kReplugAfterEnv, "2");
  ScopedEnv session(ofSoftDevice::kSessionEnv, "DeviceWatch.AnotherDeviceIsNotTaken");
  ScopedLogCapture log;
  ofxOpenNI sensor;
  ofRecordControls controls(sensor);
  ofScreenMessages messages;
  const ofViewerLiveState userState;
  ofDeviceWatch watch(sensor, controls, messages, userState);
  const ofViewerOptions options;
  std::string why;
  ASSERT_TRUE(ofSetupViewerSensor(sensor, options, false, &why)) << why;
  ASSERT_EQ(sensor.getDeviceSerial(), ofSoftDevice::serialOf(0));
  watch.setup(options);
  auto turn = [&] {
    sensor.update();
    watch.update();
  };
  ASSERT_TRUE(waitUntil([&] {
    turn();
    return watch.isLooking();
  }));
  ASSERT_TRUE(waitUntil([&] {
    turn();
    return !watch.isLooking();
  }));
  EXPECT_EQ(sensor.getDeviceSerial(), ofSoftDevice::serialOf(0));
  const uint64_t frames = sensor.getFrameCount();
  EXPECT_TRUE(pumpUntil(sensor, [&] { return sensor.getFrameCount() >= frames + 3; }));
  watch.exit();
  sensor.stop();
  const std::string name = runtime().deviceName;
  EXPECT_TRUE(logged(log, "found " + name + " (" + ofSoftDevice::serialOf(1) + "), not " + name + " (" +
                              ofSoftDevice::serialOf(0) + "): still looking"));
  // The other device was never taken for the one that went.
  EXPECT_FALSE(logged(log, "could not be opened again"));
}
