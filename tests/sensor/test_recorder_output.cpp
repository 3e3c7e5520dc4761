// Where the recorder writes: a temporary file beside the path it was given, which takes the path's
// name at stop only when it holds frames. Until then, and for good when no frame came, whatever
// was at the path stays byte for byte; no temporary file is left either way; and a path that is
// not a regular file (a device, a FIFO) is refused before anything is opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "SensorTestEnv.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecorder.h"
#include "ofxOpenNIRecording.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names in folder other than the recordings the sensor tests share.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

const std::string kOld = "an earlier file of the user's\n";

TEST(RecorderOutput, ReplacesThePathOnlyWithARecordingThatHoldsFrames) {
  const fs::path folder = sensortest::freshPath("recorder-output");
  fs::create_directories(folder);
  const std::string out = (folder / "take.oni").string();
  struct Case {
    const char* name;
    int frames;  // frames shown while recording
  };
  for (const Case& c : {Case{"no frame came", 0}, Case{"frames came", 10}}) {
    SCOPED_TRACE(c.name);
    std::ofstream(out, std::ios::binary) << kOld;
    auto recorder = std::make_shared<ofxOpenNIRecorder>();
    std::string why;
    {
      ofxOpenNI sensor;
      ASSERT_TRUE(sensor.setup(sensortest::recording(30, true, false), "", true));
      ASSERT_TRUE(sensor.addDepthGenerator());
      ASSERT_TRUE(sensor.addImageGenerator());
      sensor.start();
      ASSERT_TRUE(recorder->start(out, false, &why)) << why;
      // The recording goes to a file of its own beside the path, named like a recording.
      const std::vector<std::string> during = namesIn(folder);
      ASSERT_EQ(during.size(), 2u);
      const std::string temp = during[0] == "take.oni" ? during[1] : during[0];
      EXPECT_EQ(fs::path(temp).extension(), ".oni") << temp;
      if (c.frames > 0) {
        sensor.setFrameSink(recorder);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (recorder->framesWritten() < static_cast<uint64_t>(c.frames) &&
               std::chrono::steady_clock::now() < until) {
          sensor.update();
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        sensor.setFrameSink(nullptr);
      }
      EXPECT_EQ(readFile(out), kOld) << "the path changed while recording";
      EXPECT_TRUE(recorder->stop(&why)) << why;
      sensor.stop();
    }
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"take.oni"}) << "a temporary file was left";
    if (c.frames == 0) {
      EXPECT_FALSE(recorder->kept());
      EXPECT_EQ(readFile(out), kOld);
    } else {
      EXPECT_TRUE(recorder->kept());
      EXPECT_GE(recorder->framesWritten(), static_cast<uint64_t>(c.frames));
      EXPECT_TRUE(ofCheckRecordingFile(out, &why)) << why;
      EXPECT_TRUE(ofProbeRecording(out, 2, 10, &why)) << why;
    }
  }
  fs::remove_all(folder);
}

TEST(RecorderOutput, RefusesWhatIsNotARegularFile) {
  const fs::path folder = sensortest::freshPath("recorder-fifo");
  fs::create_directories(folder);
  const std::string fifo = (folder / "pipe.oni").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    ofxOpenNIRecorder recorder;
    std::string why;
    EXPECT_FALSE(recorder.start(path, false, &why));  // a FIFO without a reader: no blocking open
    EXPECT_NE(why.find("is not a regular file"), std::string::npos) << why;
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "the path was replaced";
  }
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"pipe.oni"});
  fs::remove_all(folder);
}

}  // namespace
