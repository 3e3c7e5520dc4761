// A recording checked once: ofVetRecording runs the guard and the probe (the helper program
// depthviewer-probe), and the sensor opens a file it accepted, unchanged since, without running
// them again. Without the helper a file is never opened untried: the refusal names the helper.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "SensorTestEnv.h"
#include "TestLogChannel.h"
#include "ofxOpenNI.h"
#include "ofxOpenNIRecording.h"

namespace {

// Points the probe at a program that does not exist for its scope.
struct MissingProbeProgram {
  const std::string path = sensortest::tempDir() + "/nowhere/depthviewer-probe";
  MissingProbeProgram() { ofSetRecordingProbeProgram(path); }
  ~MissingProbeProgram() { ofSetRecordingProbeProgram(""); }
};

// A copy of a recording of the scene of its own (its stamp is its own).
std::string copyOfScene(const std::string& stem) {
  const std::string path = sensortest::freshPath(stem) + ".oni";
  std::filesystem::copy_file(sensortest::recording(3, true, false), path);
  return path;
}

// Plays path unthreaded; "" when it plays, else why not.
std::string playFailure(const std::string& path) {
  ofxOpenNI sensor;
  if (sensor.setup(path, "", false) && sensor.isPlaying()) return "";
  return sensor.getPlayerFailure().empty() ? "not playing" : sensor.getPlayerFailure();
}

}  // namespace

TEST(RecordingVet, TheHelperProgramIsTheOneBesideThisProgram) {
  const std::string program = ofRecordingProbeProgram();
  EXPECT_EQ(std::filesystem::path(program).filename(), "depthviewer-probe");
  EXPECT_EQ(access(program.c_str(), X_OK), 0) << program;
}

TEST(RecordingVet, VerdictsWithTheirReasons) {
  const std::string good = copyOfScene("vet-good");
  const std::string empty = sensortest::freshPath("vet-empty") + ".oni";
  std::ofstream(empty).close();
  std::string why;
  ofRecordingContents contents;
  EXPECT_EQ(ofVetRecording(good, &why, &contents), ofRecordingVerdict::Accepted) << why;
  EXPECT_EQ(contents.depthFrames, 3u);
  EXPECT_TRUE(ofRecordingVetted(good));
  EXPECT_EQ(ofVetRecording(empty, &why), ofRecordingVerdict::Malformed);
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(ofRecordingVetted(empty));
  {
    MissingProbeProgram missing;
    const std::string other = copyOfScene("vet-untried");
    why.clear();
    EXPECT_EQ(ofVetRecording(other, &why), ofRecordingVerdict::Untried);
    EXPECT_NE(why.find("the helper program '" + missing.path + "' is missing"), std::string::npos) << why;
    EXPECT_FALSE(ofRecordingVetted(other));
  }
}

TEST(RecordingVet, TheSensorTrustsAVettedUnchangedFileAndNeverOpensAnUntriedOne) {
  const std::string vetted = copyOfScene("vet-trusted");
  const std::string untried = copyOfScene("vet-never-tried");
  std::string why;
  ASSERT_EQ(ofVetRecording(vetted, &why), ofRecordingVerdict::Accepted) << why;
  MissingProbeProgram missing;
  // The vetted file plays: the sensor does not try it again (it could not: no helper).
  ScopedLogCapture log;
  EXPECT_EQ(playFailure(vetted), "");
  // A file nobody tried is refused, and the reason names the helper.
  const std::string refused = playFailure(untried);
  EXPECT_NE(refused.find("the helper program '" + missing.path + "' is missing"), std::string::npos) << refused;
  EXPECT_TRUE(log.channel().contains("Refusing " + untried + ": " + refused, LOG_WARNING));
  // The vetted file changed since (its modification time at least): tried again, so refused here.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, vetted.c_str(), times, 0), 0);
  EXPECT_FALSE(ofRecordingVetted(vetted));
  EXPECT_NE(playFailure(vetted).find("depthviewer-probe"), std::string::npos);
}
