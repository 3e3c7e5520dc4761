// The sensor layer's other threads run on ofThread like the sensor's own worker: an exception out of
// the recorder's loop or the software device's clock is logged as an error under the thread's name
// and ends that thread alone, and its owner sees a failure it already knows (a failed recording
// that keeps what it wrote, a device that is gone), instead of the whole process ending.
#include <gtest/gtest.h>

#include <XnOpenNI.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "SensorTestEnv.h"
#include "TestLogChannel.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecorder.h"
#include "ofxOpenNIRecording.h"

namespace {

// A recorder whose write throws once `good` frame sets are written.
class ThrowingRecorder : public ofxOpenNIRecorder {
 public:
  explicit ThrowingRecorder(int goodIn) : good(goodIn) {}

 protected:
  bool writeSet(const FrameSet& set, std::string* why) override {
    if (good-- <= 0) throw std::runtime_error("compressor blew up");
    return ofxOpenNIRecorder::writeSet(set, why);
  }

 private:
  int good;  // the recorder's thread's own
};

// Whether a line logged as an error under a thread's name ("Thread <id>") reads `message`.
bool threadError(const ScopedLogCapture& log, const std::string& message) {
  for (const LoggedLine& l : log.lines()) {
    if (l.level == LOG_ERROR && l.module.rfind("Thread ", 0) == 0 && l.message == message) return true;
  }
  return false;
}

TEST(RecorderThread, AnExceptionInItsLoopFailsTheRecordingAndKeepsWhatItWrote) {
  const std::string& source = sensortest::recording(120, true, false);
  const std::string out = sensortest::freshPath("throwing") + ".oni";
  ScopedLogCapture log(LOG_NOTICE);
  auto recorder = std::make_shared<ThrowingRecorder>(3);
  std::string why;
  {
    ofxOpenNI sensor;
    ASSERT_TRUE(sensor.setup(source, "", true));
    ASSERT_TRUE(sensor.addDepthGenerator());
    ASSERT_TRUE(sensor.addImageGenerator());
    sensor.setPlayerRepeat(true);
    sensor.start();
    ASSERT_TRUE(recorder->start(out, false, &why)) << why;
    sensor.setFrameSink(recorder);
    // The viewer polls failed() once a frame; the bound only keeps a broken run from hanging.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!recorder->failed() && std::chrono::steady_clock::now() < until) {
      sensor.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sensor.setFrameSink(nullptr);
    sensor.stop();
  }
  ASSERT_TRUE(recorder->failed()) << "the recorder never noticed its thread had ended";
  EXPECT_FALSE(recorder->stop(&why));
  EXPECT_EQ(why, "the recorder thread failed: compressor blew up");
  EXPECT_TRUE(threadError(log, "threadedFunction ended with an exception: compressor blew up"));
  // The three sets written before the failure make a finished file in the path's place.
  EXPECT_EQ(recorder->framesWritten(), 3u);
  EXPECT_TRUE(recorder->kept());
  EXPECT_TRUE(ofCheckRecordingFile(out, &why)) << why;
}

}  // namespace

#ifdef DV_SOFTDEVICE_DIR
#include "LiveSensor.h"

namespace {

TEST(SoftDeviceThread, AnExceptionInItsClockIsLoggedAndTheDeviceIsGone) {
  livetest::LiveDevice live(ofSoftDevice::kThrowAfterEnv, "5");
  // The device is an OpenNI module with a log of its own: its lines go straight to standard error.
  testing::internal::CaptureStderr();
  XnStatus state = XN_STATUS_OK;
  {
    ofxOpenNI sensor;
    livetest::startLive(sensor);
    // The bound only keeps a broken run from hanging.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (state == XN_STATUS_OK && std::chrono::steady_clock::now() < until) {
      sensor.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      state = xnGetNodeErrorState(sensor.getDepthGenerator());
    }
    sensor.stop();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(state, XN_STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_NE(err.find(":error] threadedFunction ended with an exception: the device clock failed after 5 scene frames"),
            std::string::npos)
      << err;
}

}  // namespace
#endif
