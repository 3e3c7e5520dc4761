// Entry point of the sensor tests: a private OpenNI module list, one real window, then every test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

#include "SensorTestEnv.h"
#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"

namespace sensortest {

namespace {
// Holds the run's folder in a function-local static, which main fills through the returned
// reference before RUN_ALL_TESTS. Until then it is empty, so paths must be asked for inside tests,
// not in static initialisers.
std::string& dirStorage() {
  static std::string dir;
  return dir;
}
}  // namespace

const std::string& tempDir() { return dirStorage(); }

// One counter serves every stem: "a" then "b" gives a-1 and b-2.
std::string freshPath(const std::string& stem) {
  static int counter = 0;
  return tempDir() + "/" + stem + "-" + std::to_string(++counter);
}

// Looks the four arguments up in a map that lives as long as the process. The returned reference
// stays valid because std::map never moves its elements when others are inserted.
const std::string& recording(int frames, bool image, bool infra, bool compressed) {
  static std::map<std::tuple<int, bool, bool, bool>, std::string> made;
  auto key = std::make_tuple(frames, image, infra, compressed);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  std::string path = tempDir() + "/scene-" + std::to_string(frames) + (image ? "-rgb" : "") + (infra ? "-ir" : "") +
                     (compressed ? "-z" : "") + ".oni";
  ofRecordingOptions options;
  options.frames = frames;
  options.image = image;
  options.infra = infra;
  options.compressed = compressed;
  std::string error;
  if (!ofMakeRecording(path, options, &error)) {
    // Marks the running test failed but does not leave the function: the path is still stored, so
    // later calls with the same key return it without another attempt.
    ADD_FAILURE() << "could not make " << path << ": " << error;
  }
  return made.emplace(key, path).first->second;
}

std::string oni2Recording(const std::string& streams, int frames, bool lossy) {
#ifdef DV_ONI2_MAKER
  static std::map<std::tuple<std::string, int, bool>, std::string> made;
  const auto key = std::make_tuple(streams, frames, lossy);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  std::string stem = "oni2-" + streams + "-" + std::to_string(frames) + (lossy ? "-lossy" : "");
  // Only the file name changes, "depth+color" to "depth-color"; the command below still gets
  // streams with its plus sign.
  for (char& c : stem) c = c == '+' ? '-' : c;
  const std::string path = freshPath(stem) + ".oni";
  // The library path is set for this one command, leaving the test process's own environment
  // alone. The quote opened after the optional --lossy closes behind the path.
  const std::string command = std::string("LD_LIBRARY_PATH='") + DV_OPENNI2_DIR + "' '" + DV_ONI2_MAKER +
                              "' --frames " + std::to_string(frames) + " --streams " + streams +
                              (lossy ? " --lossy '" : " '") + path + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not make " << path << ": " << command;
  return made.emplace(key, path).first->second;
#else
  (void)streams;
  (void)frames;
  (void)lossy;
  return "";
#endif
}

}  // namespace sensortest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "sensor_tests: no DISPLAY; run under Xvfb (scripts/xvfb-env.sh)\n");
    return 1;
  }
  // A writable array, because mkdtemp replaces the X's in place; from then on pattern is the real
  // folder name.
  char pattern[] = "/tmp/dv-sensor-tests-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  sensortest::dirStorage() = pattern;
  if (!ofUseOpenNIModules(pattern, false)) {
    std::fprintf(stderr, "sensor_tests: cannot write the OpenNI module list\n");
    return 1;
  }
  static ofAppGlutWindow window;
  ofSetupWindow(&window, 1024, 768, WINDOW_MODE_WINDOW);
  const int result = RUN_ALL_TESTS();
  // With an error_code remove_all reports a failed removal instead of throwing, so the tests'
  // result is still returned.
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return result;
}
